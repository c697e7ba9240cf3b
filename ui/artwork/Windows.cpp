// Window backgrounds, the preferences' page pictures, the main window's placeholders, the
// splash picture and the program icon.
#include "ui/artwork/Art.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <utility>
#include <vector>

namespace art {

namespace {

using namespace skin;

// Grows the rectangle by `by` on every side: by 2 turns a 100x50 area at (10,10) into 104x54 at
// (8,8).
QRectF Around(const Rect& r, qreal by)
{
    return R(r).adjusted(-by, -by, by, by);
}

void Hairline(QPainter& p, qreal x1, qreal y, qreal x2, const QColor& color = Rgb(color::kLine))
{
    // A 1-px-tall strip from x1 to x2. With x2 smaller than x1 the width is negative.
    p.fillRect(QRectF(x1, y, x2 - x1, 1), color);
}

// A round badge of one colour with a white glyph (the message windows).
void Badge(QPainter& p, const QRectF& r, const QColor& fill, Glyph glyph)
{
    // save and restore keep the badge's pen and brush from reaching whatever is drawn next.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(r);
    p.restore();
    // The glyph is inset 10 px on each side, so a 44x44 badge carries a 24x24 glyph.
    DrawGlyph(p, glyph, r.adjusted(10, 10, -10, -10), Rgb(0xFFFFFF), 2.6);
}

void MainWindow(Writer& w)
{
    using namespace main_window;
    w.Save(QStringLiteral("skin"), QStringLiteral("maindlg.png"), kSize, [](QPainter& p, const QRectF& r) {
        WindowFrame(p, r);
        // Toolbar band.
        const QRectF band = R(kToolbarBand);
        // The gradient runs from the band's top to its bottom edge, so it shades vertically only.
        QLinearGradient toolbar(band.topLeft(), band.bottomLeft());
        toolbar.setColorAt(0, Rgb(0xFFFFFF));
        toolbar.setColorAt(1, Rgb(0xF7F9FB));
        p.fillRect(band, toolbar);
        // The line sits on the band's last pixel row and spans the whole window width.
        Hairline(p, 0, band.bottom() - 1, r.width());
        // Preview well and the list's panel.
        VideoWell(p, Around(kVideo, 2));
        FillRounded(p, Around(kList, 2), 6, Rgb(color::kPanel), Rgb(color::kLine));
        // A quiet divider between the title buttons and the picture buttons.
        p.fillRect(QRectF(kNext.x + kTransportButton.width + 12.5, kBack.y + 6, 1, kTransportButton.height - 12),
                   Rgb(color::kLine));
        // The panel with the track lists, the profile and the output folder.
        Panel(p, R(kLowerPanel));
        const qreal left = kLowerPanel.x + 10;
        const qreal right = kLowerPanel.x + kLowerPanel.width - 10;
        // Each line lies midway between one control's bottom and the next one's top: a list ending
        // at 300 above a selector at 310 puts it at y=305.
        Hairline(p, left, (kAudioList.y + kAudioList.height + kProfileSelector.y) / 2.0, right, Rgb(0xE6EBF0));
        Hairline(p, left, (kProfileSelector.y + kProfileSelector.height + kOutputBox.y) / 2.0, right, Rgb(0xE6EBF0));
    });

    w.Save(QStringLiteral("skin"), QStringLiteral("video.bmp"), kVideoPlaceholder, [](QPainter& p, const QRectF& r) {
        // A radius of 0.7 of the width lets the lighter centre fade out before the corners.
        QRadialGradient g(r.center(), r.width() * 0.7);
        g.setColorAt(0, Rgb(0x1D2631));
        g.setColorAt(1, Rgb(color::kVideoWell));
        p.fillRect(r, g);
        // The 52x52 badge is centred horizontally, with its centre 12 px above the picture's
        // centre so the two text lines fit below it.
        const QRectF badge(r.center().x() - 26, r.center().y() - 38, 52, 52);
        p.save();
        p.setPen(QPen(Rgb(0xFFFFFF, 70), 2));
        p.setBrush(Rgb(0xFFFFFF, 16));
        p.drawEllipse(badge);
        p.restore();
        // The insets are 15 left and 13 right, which places the play glyph's box 1 px right of the
        // badge's centre.
        DrawGlyph(p, Glyph::Play, badge.adjusted(15, 14, -13, -14), Rgb(0xFFFFFF, 150), 2);
        // The caption lines start 10 and 30 px below the badge.
        Text(p, QRectF(r.left(), badge.bottom() + 10, r.width(), 20), QStringLiteral("Preview"),
             Font(kFontPixelSize, QFont::Medium), Rgb(0xFFFFFF, 150));
        Text(p, QRectF(r.left(), badge.bottom() + 30, r.width(), 18), QStringLiteral("Select a title and press Play"),
             Font(12), Rgb(0xFFFFFF, 100));
    });

    w.Save(QStringLiteral("skin"), QStringLiteral("getting started.bmp"), kGettingStarted, [](QPainter& p, const QRectF& r) {
        p.fillRect(r, Rgb(color::kPanel));
        Text(p, QRectF(28, 22, r.width() - 56, 26), QStringLiteral("Getting started"), Font(18, QFont::DemiBold),
             Rgb(color::kInk), Qt::AlignLeft | Qt::AlignVCenter);
        Text(p, QRectF(28, 48, r.width() - 56, 20), QStringLiteral("Convert the titles of a DVD in three steps."),
             Font(kFontPixelSize), Rgb(color::kInkSoft), Qt::AlignLeft | Qt::AlignVCenter);
        const struct {
            const char* head;
            const char* line;
            Glyph glyph;
        } steps[] = {
            {"Add a disc", "Add File: a DVD drive, a VIDEO_TS folder or an ISO image.", Glyph::DiscAdd},
            {"Choose what you get", "Pick a profile and the folder for the files.", Glyph::Film},
            {"Start", "Every checked title becomes a file of its own.", Glyph::Convert},
        };
        // Steps are 48 px apart, so their badges sit at y = 86, 134 and 182. Each heading is drawn
        // 1 px above its badge top and each description 17 px below it.
        qreal y = 86;
        int n = 1;
        for (const auto& step : steps) {
            const QRectF badge(28, y, 34, 34);
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(Rgb(color::kAccentSoft));
            p.drawEllipse(badge);
            p.restore();
            DrawGlyph(p, step.glyph, badge.adjusted(8, 8, -8, -8), Rgb(color::kAccent), 1.8);
            // n numbers the steps from 1, giving headings such as "1.  Add a disc".
            Text(p, QRectF(76, y - 1, r.width() - 100, 18),
                 QString::number(n) + QStringLiteral(".  ") + QString::fromUtf8(step.head),
                 Font(kFontPixelSize, QFont::DemiBold), Rgb(color::kInk), Qt::AlignLeft | Qt::AlignVCenter);
            Text(p, QRectF(76, y + 17, r.width() - 100, 18), QString::fromUtf8(step.line), Font(12.5),
                 Rgb(color::kInkSoft), Qt::AlignLeft | Qt::AlignVCenter);
            y += 48;
            ++n;
        }
    });
}

void ConversionWindow(Writer& w)
{
    using namespace conversion;
    w.Save(QStringLiteral("skin"), QStringLiteral("convertingbk.png"), kSize, [](QPainter& p, const QRectF& r) {
        WindowFrame(p, r);
        VideoWell(p, Around(kPreview, 2));
        // The panel starts 8 px below the preview well and ends 10 px below the open-folder check.
        const qreal top = kPreview.y + kPreview.height + 8;
        const QRectF panel(12, top, r.width() - 24, kOpenFolderCheck.y + kOpenFolderCheck.height + 10 - top);
        Panel(p, panel);
        // The line is drawn 7 px above the shutdown check and inset 12 px from each side of the
        // panel.
        Hairline(p, panel.left() + 12, kShutdownCheck.y - 7, panel.right() - 12, Rgb(0xE6EBF0));
    });
}

void SettingsDialog(Writer& w)
{
    using namespace settings;
    w.Save(QStringLiteral("skin"), QStringLiteral("setdlgbk.png"), kSize, [](QPainter& p, const QRectF& r) {
        WindowFrame(p, r);
        const struct {
            Rect group;
            Glyph glyph;
        } groups[] = {{kVideoGroup, Glyph::Film}, {kAudioGroup, Glyph::Note}, {kPictureGroup, Glyph::Crop},
                      {kHelpGroup, Glyph::Info}};
        for (const auto& g : groups) {
            Panel(p, R(g.group), kGroupHeaderHeight);
            // Each group's glyph is 16x16, 30 px in from the group's right edge and 7 px below its
            // top.
            DrawGlyph(p, g.glyph, QRectF(g.group.x + g.group.width - 30, g.group.y + 7, 16, 16), Rgb(color::kInkFaint), 1.6);
        }
    });
    // With the Encoding group (constant quality and speed) under the Picture group.
    w.Save(QStringLiteral("skin"), QStringLiteral("setdlgbk-quality.png"), kEncodingSize, [](QPainter& p, const QRectF& r) {
        WindowFrame(p, r);
        // The help group is copied and moved down by kEncodingShift to make room for the Encoding
        // group. kHelpGroup itself stays as it is for the other picture.
        Rect help = kHelpGroup;
        help.y += kEncodingShift;
        const struct {
            Rect group;
            Glyph glyph;
        } groups[] = {{kVideoGroup, Glyph::Film}, {kAudioGroup, Glyph::Note}, {kPictureGroup, Glyph::Crop},
                      {kEncodingGroup, Glyph::Sliders}, {help, Glyph::Info}};
        for (const auto& g : groups) {
            Panel(p, R(g.group), kGroupHeaderHeight);
            DrawGlyph(p, g.glyph, QRectF(g.group.x + g.group.width - 30, g.group.y + 7, 16, 16), Rgb(color::kInkFaint), 1.6);
        }
    });
}

void PreferencesDialog(Writer& w)
{
    using namespace preferences;
    w.Save(QStringLiteral("skin"), QStringLiteral("ProferencesDlg.png"), kSize, [](QPainter& p, const QRectF& r) {
        WindowFrame(p, r);
        Hairline(p, 20, kPage.y - 1, r.width() - 20);
    });
    // A page: one panel, a hairline where a group of rows ends, and the caption column tinted.
    auto page = [&](const QString& name, std::initializer_list<int> groupEnds) {
        // The rows are copied into a vector so the drawing lambda holds them by value, whenever
        // Save runs it.
        std::vector<int> ends(groupEnds);
        w.Save(QStringLiteral("skin"), name, kPageSize, [ends](QPainter& p, const QRectF& r) {
            Panel(p, r);
            // A row index becomes a y by multiplying: with kRowHeight 30, row 3 draws at y=90,
            // inset 14 px from each side.
            for (int row : ends)
                Hairline(p, r.left() + 14, row * kRowHeight, r.right() - 14, Rgb(0xE6EBF0));
        });
    };
    page(QStringLiteral("generalbk.png"), {kGeneralGroupEnds[0], kGeneralGroupEnds[1]});
    page(QStringLiteral("optionsbk.png"), {kOptionsGroupEnds[0]});
}

void ClipEditor(Writer& w)
{
    using namespace editor;
    w.Save(QStringLiteral("skin"), QStringLiteral("cropbk.png"), kSize, [](QPainter& p, const QRectF& r) {
        WindowFrame(p, r);
        // The source and result wells are drawn straight on their areas, with no margin.
        VideoWell(p, R(kSourceArea));
        VideoWell(p, R(kPreviewArea));
        // Each well's label sits 10 px in from its left edge and 6 px down from its top.
        Text(p, QRectF(kSourceArea.x + 10, kSourceArea.y + 6, 120, 16), QStringLiteral("Source"), Font(11.5, QFont::Medium),
             Rgb(0xFFFFFF, 120), Qt::AlignLeft | Qt::AlignVCenter);
        Text(p, QRectF(kPreviewArea.x + 10, kPreviewArea.y + 6, 120, 16), QStringLiteral("Result"), Font(11.5, QFont::Medium),
             Rgb(0xFFFFFF, 120), Qt::AlignLeft | Qt::AlignVCenter);
        Panel(p, R(kPageArea));
        // The note glyph is drawn 24 px left of the volume slider.
        DrawGlyph(p, Glyph::Note, QRectF(kVolumeSlider.x - 24, kVolumeSlider.y + 1, 16, 16), Rgb(color::kInkSoft), 1.6);
    });
}

void SecondaryWindows(Writer& w)
{
    w.Save(QStringLiteral("skin"), QStringLiteral("converterok_bg.png"), message::kSize, [](QPainter& p, const QRectF& r) {
        WindowFrame(p, r);
        // The title is inset 16 px on both sides and centred vertically in the title band.
        Text(p, QRectF(16, 0, r.width() - 32, kTitleBandHeight), QStringLiteral("Conversion"),
             Font(kTitlePixelSize, QFont::DemiBold), Rgb(color::kHeaderInk), Qt::AlignLeft | Qt::AlignVCenter);
        Badge(p, QRectF(24, 58, 44, 44), Rgb(color::kSuccess), Glyph::Check);
        // The text column starts at 84 px, which is 16 px right of the badge ending at 68.
        Text(p, QRectF(84, 56, r.width() - 100, 24), QStringLiteral("Conversion completed"), Font(16, QFont::DemiBold),
             Rgb(color::kInk), Qt::AlignLeft | Qt::AlignVCenter);
        Text(p, QRectF(84, 80, r.width() - 100, 40),
             QStringLiteral("All checked titles were converted.\nThe files are in your output folder."),
             Font(12.5), Rgb(color::kInkSoft), Qt::AlignLeft | Qt::AlignTop);
    });

    // The completion message of a run with failures, with losses only, or of a queue that went
    // well: the window writes the headline, the counts and the list of the titles.
    struct ListForm {
        QString name;
        uint32_t tint;
        Glyph glyph;
    };
    for (const ListForm& form : {ListForm{QStringLiteral("converterfail_bg.png"), color::kDanger, Glyph::Warning},
                                 ListForm{QStringLiteral("converterloss_bg.png"), color::kWarning, Glyph::Warning},
                                 ListForm{QStringLiteral("converterlist_bg.png"), color::kSuccess, Glyph::Check}}) {
        // Colour and glyph are copied out so each lambda captures plain values of its own.
        const uint32_t tint = form.tint;
        const Glyph glyph = form.glyph;
        w.Save(QStringLiteral("skin"), form.name, message_failed::kSize, [tint, glyph](QPainter& p, const QRectF& r) {
            using namespace message_failed;
            WindowFrame(p, r);
            Text(p, QRectF(16, 0, r.width() - 32, kTitleBandHeight), QStringLiteral("Conversion"),
                 Font(kTitlePixelSize, QFont::DemiBold), Rgb(color::kHeaderInk), Qt::AlignLeft | Qt::AlignVCenter);
            Badge(p, R(kBadge), Rgb(tint), glyph);
            // The panel extends 8 px beyond the list horizontally and 6 px vertically.
            Panel(p, R(kList).adjusted(-8, -6, 8, 6), 0, 6);
        });
    }

    // Every other message; the window writes the text.
    w.Save(QStringLiteral("skin"), QStringLiteral("messagebox.png"), message_box::kSize, [](QPainter& p, const QRectF& r) {
        WindowFrame(p, r);
        Text(p, QRectF(16, 0, r.width() - 32, kTitleBandHeight), QStringLiteral("ZaDeroza"),
             Font(kTitlePixelSize, QFont::DemiBold), Rgb(color::kHeaderInk), Qt::AlignLeft | Qt::AlignVCenter);
        Badge(p, R(message_box::kBadge), Rgb(color::kAccent), Glyph::Info);
    });

    // The queue; the window draws the list of jobs in the panel.
    w.Save(QStringLiteral("skin"), QStringLiteral("queuebk.png"), queue_window::kSize, [](QPainter& p, const QRectF& r) {
        WindowFrame(p, r);
        Text(p, QRectF(16, 0, r.width() - 32, kTitleBandHeight), QStringLiteral("Queue"),
             Font(kTitlePixelSize, QFont::DemiBold), Rgb(color::kHeaderInk), Qt::AlignLeft | Qt::AlignVCenter);
        // Here the panel grows only 1 px around the list.
        Panel(p, R(queue_window::kList).adjusted(-1, -1, 1, 1), 0, 6);
    });

    // The name prompt of a profile of one's own; the window writes its title and texts.
    w.Save(QStringLiteral("skin"), QStringLiteral("namedlg.png"), name_prompt::kSize, [](QPainter& p, const QRectF& r) {
        WindowFrame(p, r);
        Badge(p, R(name_prompt::kBadge), Rgb(0xB0487A), Glyph::Sliders);
    });

    // The countdown before a shut-down; the window writes the seconds left.
    w.Save(QStringLiteral("skin"), QStringLiteral("shutdownbk.png"), countdown::kSize, [](QPainter& p, const QRectF& r) {
        using namespace countdown;
        WindowFrame(p, r);
        Text(p, QRectF(16, 0, r.width() - 32, kTitleBandHeight), QStringLiteral("Shut Down"),
             Font(kTitlePixelSize, QFont::DemiBold), Rgb(color::kHeaderInk), Qt::AlignLeft | Qt::AlignVCenter);
        Badge(p, R(kBadge), Rgb(color::kHeader), Glyph::Power);
    });

    w.Save(QStringLiteral("skin"), QStringLiteral("aboutdlg.png"), about::kSize, [](QPainter& p, const QRectF& r) {
        WindowFrame(p, r);
        // The 88x88 mark is at left, with the text column starting 20 px to its right at 144.
        ProgramMark(p, QRectF(36, 58, 88, 88));
        Text(p, QRectF(144, 62, r.width() - 170, 30), QStringLiteral("ZaDeroza DVD Ripper"), Font(21, QFont::DemiBold),
             Rgb(color::kInk), Qt::AlignLeft | Qt::AlignVCenter);
        Text(p, QRectF(144, 92, r.width() - 170, 18), QStringLiteral("Version 3.01"), Font(kFontPixelSize, QFont::Medium),
             Rgb(color::kAccent), Qt::AlignLeft | Qt::AlignVCenter);
        Text(p, QRectF(144, 118, r.width() - 176, 60),
             QStringLiteral("Converts the titles of a DVD into video and audio files for computers, phones, "
                            "players and game consoles."),
             Font(12.5), Rgb(color::kInkSoft), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
        Hairline(p, 36, 214, r.width() - 36);
        // The line is placed at the OK button's y, so it shares a row with that button.
        Text(p, QRectF(36, about::kOk.y, 280, 30), QStringLiteral("Free software for Linux desktops."),
             Font(12), Rgb(color::kInkFaint), Qt::AlignLeft | Qt::AlignVCenter);
    });

    w.Save(QStringLiteral("skin"), QStringLiteral("propertiesbk.png"), properties::kSize, [](QPainter& p, const QRectF& r) {
        using namespace properties;
        WindowFrame(p, r);
        for (const Rect& group : {kVideoGroup, kAudioGroup}) {
            Panel(p, R(group), kGroupHeaderHeight);
            // Up to three separators per group. With y=10, height 120, header 30 and row 26, the
            // rows give 68, 94 and 120, and all three lie above the 122 limit.
            for (int row = 1; row < 4; ++row) {
                const qreal y = group.y + kGroupHeaderHeight + row * kRowHeight + 2;
                // A separator is drawn only when it sits at least 8 px above the group's bottom.
                if (y < group.y + group.height - 8)
                    Hairline(p, group.x + 14, y, group.x + group.width - 14, Rgb(0xEEF1F4));
            }
        }
        // Here the glyphs sit 32 px in from the right and 9 px down.
        DrawGlyph(p, Glyph::Film, QRectF(kVideoGroup.x + kVideoGroup.width - 32, kVideoGroup.y + 9, 16, 16), Rgb(color::kInkFaint), 1.6);
        DrawGlyph(p, Glyph::Note, QRectF(kAudioGroup.x + kAudioGroup.width - 32, kAudioGroup.y + 9, 16, 16), Rgb(color::kInkFaint), 1.6);
    });
}

void Splash(Writer& w)
{
    using namespace splash;
    w.Save(QStringLiteral("skin"), QStringLiteral("starup.jpg"), kSize, [](QPainter& p, const QRectF& r) {
        // The gradient covers only the body above kFooterTop; the footer is filled separately
        // below it.
        QLinearGradient body(0, 0, 0, kFooterTop);
        body.setColorAt(0, Rgb(0xFFFFFF));
        body.setColorAt(1, Rgb(0xE9EEF5));
        p.fillRect(QRectF(0, 0, r.width(), kFooterTop), body);
        // A large faint disc to the right, behind the text.
        p.save();
        p.setPen(QPen(Rgb(color::kAccent, 22), 26));
        p.setBrush(Qt::NoBrush);
        // The disc's centre is 40 px inside the right edge with a 120 px radius, so most of its 26
        // px ring falls outside the picture.
        p.drawEllipse(QPointF(r.width() - 40, 70), 120, 120);
        p.restore();
        ProgramMark(p, QRectF(40, 44, 112, 112));
        Text(p, QRectF(172, 56, r.width() - 190, 44), QStringLiteral("ZaDeroza"), Font(38, QFont::Bold),
             Rgb(color::kInk), Qt::AlignLeft | Qt::AlignVCenter);
        Text(p, QRectF(174, 100, r.width() - 190, 26), QStringLiteral("DVD Ripper"), Font(20, QFont::Medium),
             Rgb(color::kAccent), Qt::AlignLeft | Qt::AlignVCenter);
        Text(p, QRectF(174, 130, r.width() - 190, 20), QStringLiteral("Titles to files, for every screen."),
             Font(kFontPixelSize), Rgb(color::kInkSoft), Qt::AlignLeft | Qt::AlignVCenter);
        // The footer band the version line is written on.
        p.fillRect(QRectF(0, kFooterTop, r.width(), r.height() - kFooterTop), Rgb(color::kHeader));
        // Drawn after the footer band, so the 2-px accent line lies over the band's top edge.
        p.fillRect(QRectF(0, kFooterTop, r.width(), 2), Rgb(color::kAccent));
    });

    w.Save(QStringLiteral("skin"), QStringLiteral("zaderoza.png"), {kIconSize, kIconSize}, [](QPainter& p, const QRectF& r) {
        // The same mark fills the whole square, here at kIconSize.
        ProgramMark(p, r);
    });
    // The program's icon in the desktop's icon theme sizes (installed under share/icons/hicolor).
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        // Both %1 take the same size, giving folders such as icons/hicolor/48x48/apps.
        w.Save(QStringLiteral("icons/hicolor/%1x%1/apps").arg(size), QStringLiteral("zaderoza.png"), {size, size},
               [](QPainter& p, const QRectF& r) { ProgramMark(p, r); });
    }
}

} // namespace

void MakeWindows(Writer& w)
{
    // Each helper draws only through w, and any failed write is left to w to record.
    MainWindow(w);
    ConversionWindow(w);
    SettingsDialog(w);
    PreferencesDialog(w);
    ClipEditor(w);
    SecondaryWindows(w);
    Splash(w);
}

} // namespace art
