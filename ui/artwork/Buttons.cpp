// The four-cell button strips: normal, hover, pressed, disabled.
#include "ui/artwork/Art.h"

#include <QPainterPath>

namespace art {

namespace {

using namespace skin;

// Primary buttons are filled with the accent colour and carry white ink; secondary ones are white
// panels with dark ink.
enum class Style { Primary, Secondary };

// The three colours a face is painted with: body fill, one-pixel outline, and label or glyph ink.
struct Colors {
    QColor fill;
    QColor border;
    QColor ink;
};

// Picks by style first, then by face. Primary ink is white in every face, only dropping to alpha
// 230 when disabled.
Colors ButtonColors(Style style, Face face)
{
    if (style == Style::Primary) {
        switch (face) {
        case Face::Normal: return {Rgb(color::kAccent), Rgb(color::kAccentPressed, 120), Rgb(0xFFFFFF)};
        case Face::Hover: return {Rgb(color::kAccentHover), Rgb(color::kAccent), Rgb(0xFFFFFF)};
        case Face::Pressed: return {Rgb(color::kAccentPressed), Rgb(0x1B3F78), Rgb(0xFFFFFF)};
        // Disabled primary uses one pale blue for both fill and border, so the outline merges into
        // the body.
        case Face::Disabled: return {Rgb(0xB7C7E0), Rgb(0xB7C7E0), Rgb(0xFFFFFF, 230)};
        }
    }
    // Any style other than Primary falls through to the secondary palette; hover and pressed
    // darken the ink to the pressed accent.
    switch (face) {
    case Face::Normal: return {Rgb(color::kPanel), Rgb(0xC4CDD8), Rgb(color::kInk)};
    case Face::Hover: return {Rgb(color::kAccentSoft), Rgb(color::kAccent, 160), Rgb(color::kAccentPressed)};
    case Face::Pressed: return {Rgb(0xCFDDF5), Rgb(color::kAccent), Rgb(color::kAccentPressed)};
    case Face::Disabled: return {Rgb(color::kPanelAlt), Rgb(color::kLine), Rgb(color::kInkFaint)};
    }
    // Reached only for a face value neither switch names; it returns three default-constructed
    // colours.
    return {};
}

// A rounded push button with a label, an icon or both (icon left of the label).
void PushButton(Writer& w, const QString& name, Size cell, Style style, const QString& label,
                std::optional<Glyph> glyph = std::nullopt, qreal radius = 6)
{
    // SaveStrip calls the lambda with a cell rectangle and a face and the lambda paints that cell;
    // the captured arguments are copies.
    w.SaveStrip(name, cell, [=](QPainter& p, const QRectF& r, Face face) {
        const Colors c = ButtonColors(style, face);
        // Inset by half a pixel so the one-pixel border lands on whole pixels instead of
        // straddling two.
        const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
        if (face == Face::Normal && style == Style::Secondary) {
            // A soft drop line under the resting button.
            FillRounded(p, body.translated(0, 1), radius, Rgb(0x000000, 14));
        }
        FillRounded(p, body, radius, c.fill, c.border);
        // Pressed cells draw their content half a pixel lower, giving a pushed-in look.
        const qreal shift = face == Face::Pressed ? 0.5 : 0.0;
        const QFont font = Font(kFontPixelSize, QFont::DemiBold);
        // Icon-only: the glyph is a centred square 10 pixels smaller than the cell's shorter side,
        // e.g. 28 in a 38-pixel-high cell.
        if (glyph && label.isEmpty()) {
            const qreal size = std::min(r.width(), r.height()) - 10;
            DrawGlyph(p, *glyph, QRectF(r.center().x() - size / 2, r.center().y() - size / 2 + shift, size, size), c.ink, 1.8);
        } else if (glyph) {
            // Icon plus label: a 16-pixel icon, a 6-pixel gap and the measured label are centred
            // as one row. A 60-pixel label gives a total of 82, so the row starts 41 left of
            // centre.
            const qreal icon = 16;
            const qreal textWidth = QFontMetricsF(font).horizontalAdvance(label);
            const qreal total = icon + 6 + textWidth;
            const qreal x = r.center().x() - total / 2;
            DrawGlyph(p, *glyph, QRectF(x, r.center().y() - icon / 2 + shift, icon, icon), c.ink, 1.8);
            // The text box gets 2 pixels beyond the measured advance and is left-aligned, so the
            // label starts right after the gap.
            Text(p, QRectF(x + icon + 6, r.top() + shift, textWidth + 2, r.height()), label, font, c.ink,
                 Qt::AlignLeft | Qt::AlignVCenter);
        } else {
            // Label only: the font comes from FittingFont, given the cell width less 8 pixels, the
            // skin pixel size and DemiBold. The message window's buttons pass an empty label and
            // get a blank face.
            Text(p, r.translated(0, shift), label, FittingFont(label, r.width() - 8, kFontPixelSize, QFont::DemiBold), c.ink);
        }
    });
}

// Buttons that sit on the dark title band: menus and the window buttons.
void BandButton(Writer& w, const QString& name, Size cell, const QString& label, std::optional<Glyph> glyph,
                bool danger = false)
{
    w.SaveStrip(name, cell, [=](QPainter& p, const QRectF& r, Face face) {
        // Resting band buttons paint no body, only ink at alpha 225 over the band.
        QColor fill = Qt::transparent;
        QColor ink = Rgb(color::kHeaderInk, 225);
        switch (face) {
        case Face::Normal: break;
        case Face::Hover:
            // danger switches hover and pressed to red fills; in MakeButtons only the close button
            // passes true.
            fill = danger ? Rgb(color::kDanger) : Rgb(color::kHeaderHover);
            ink = Rgb(color::kHeaderInk);
            break;
        case Face::Pressed:
            fill = danger ? Rgb(0xB23636) : Rgb(color::kHeaderPressed);
            ink = Rgb(color::kHeaderInk);
            break;
        case Face::Disabled: ink = Rgb(color::kHeaderInkSoft, 110); break;
        }
        // Transparent fills are skipped, so normal and disabled cells show only ink.
        if (fill.alpha() > 0)
            FillRounded(p, glyph ? r : r.adjusted(2, 5, -2, -5), 5, fill);
        if (glyph) {
            // Window-button glyphs are a fixed 14 pixels, centred, whatever the cell size.
            const qreal size = 14;
            DrawGlyph(p, *glyph, QRectF(r.center().x() - size / 2, r.center().y() - size / 2, size, size), ink, 1.5);
        } else {
            // Text menus use Medium weight at the skin pixel size with Text's default alignment.
            Text(p, r, label, Font(kFontPixelSize, QFont::Medium), ink);
        }
    });
}

// The main window's toolbar: an icon over a label.
void ToolbarButton(Writer& w, const QString& name, const QString& label, Glyph glyph)
{
    w.SaveStrip(name, kToolbarButton, [=](QPainter& p, const QRectF& r, Face face) {
        QColor ink = Rgb(color::kInk);
        QColor iconInk = Rgb(color::kAccent);
        QColor fill = Qt::transparent;
        QColor border = Qt::transparent;
        // Only hover and pressed get a body; disabled just fades both inks.
        switch (face) {
        case Face::Normal: break;
        case Face::Hover:
            fill = Rgb(color::kAccentSoft);
            border = Rgb(color::kAccent, 70);
            break;
        case Face::Pressed:
            fill = Rgb(0xCFDDF5);
            border = Rgb(color::kAccent, 140);
            ink = Rgb(color::kAccentPressed);
            iconInk = Rgb(color::kAccentPressed);
            break;
        case Face::Disabled:
            ink = Rgb(color::kInkFaint);
            iconInk = Rgb(color::kInkFaint);
            break;
        }
        // The hover and pressed body is inset 2.5 sideways and 1.5 vertically; the half pixel
        // keeps the border sharp.
        const QRectF body = r.adjusted(2.5, 1.5, -2.5, -1.5);
        if (fill.alpha() > 0)
            FillRounded(p, body, 8, fill, border);
        const qreal shift = face == Face::Pressed ? 0.5 : 0.0;
        // The icon is 24 pixels square, centred horizontally, its top at y 7 (7.5 when pressed).
        // The label sits in a 16-pixel row from y 34 at 12.5 pixels.
        DrawGlyph(p, glyph, QRectF(r.center().x() - 12, 7 + shift, 24, 24), iconInk, 1.9);
        Text(p, QRectF(r.left(), 34 + shift, r.width(), 16), label, Font(12.5, QFont::Medium), ink);
    });
}

// Round transport buttons under the preview.
void TransportButton(Writer& w, const QString& name, Glyph glyph, bool primary)
{
    w.SaveStrip(name, kTransportButton, [=](QPainter& p, const QRectF& r, Face face) {
        // Transport buttons reuse the push-button palettes; in MakeButtons only play and pause are
        // primary.
        const Colors c = ButtonColors(primary ? Style::Primary : Style::Secondary, face);
        const QRectF body = r.adjusted(1.5, 1.5, -1.5, -1.5);
        // Only the resting face gets the drop shadow, an ellipse one pixel down at alpha 16 drawn
        // before the body.
        if (face == Face::Normal) {
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(Rgb(0x000000, 16));
            p.drawEllipse(body.translated(0, 1));
            p.restore();
        }
        // save and restore keep the ellipse's pen and brush from staying set on the painter for
        // the glyph that follows.
        p.save();
        p.setPen(QPen(c.border, 1));
        p.setBrush(c.fill);
        p.drawEllipse(body);
        p.restore();
        const qreal size = 18;
        // The play triangle is moved one pixel right, since its visual weight sits left of its
        // box's centre.
        const qreal nudge = glyph == Glyph::Play ? 1.0 : 0.0;
        DrawGlyph(p, glyph, QRectF(r.center().x() - size / 2 + nudge, r.center().y() - size / 2, size, size), c.ink, 1.7);
    });
}

// Page tabs of the preferences and the clip editor; the pressed cell is the page shown.
void TabButton(Writer& w, const QString& name, Size cell, const QString& label)
{
    w.SaveStrip(name, cell, [=](QPainter& p, const QRectF& r, Face face) {
        // Normal tabs have soft ink and no body; hover adds a soft accent fill inset 1 pixel
        // sideways and 2 vertically.
        QColor ink = Rgb(color::kInkSoft);
        QFont font = Font(kFontPixelSize, QFont::Medium);
        switch (face) {
        case Face::Normal: break;
        case Face::Hover:
            FillRounded(p, r.adjusted(1, 2, -1, -2), 6, Rgb(color::kAccentSoft));
            ink = Rgb(color::kInk);
            break;
        case Face::Pressed:
            // The pressed cell marks the page shown: a white panel with a line border and a
            // 2.5-pixel accent bar, 12 pixels in from each side and ending half a pixel above the
            // bottom edge.
            FillRounded(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 6, Rgb(color::kPanel), Rgb(color::kLine));
            p.fillRect(QRectF(r.left() + 12, r.bottom() - 3, r.width() - 24, 2.5), Rgb(color::kAccent));
            ink = Rgb(color::kAccent);
            // The shown page's label also turns accent-coloured and DemiBold.
            font = Font(kFontPixelSize, QFont::DemiBold);
            break;
        case Face::Disabled: ink = Rgb(color::kInkFaint); break;
        }
        // Dropping the bottom pixel moves the label's centre half a pixel up, away from the accent
        // bar.
        Text(p, r.adjusted(0, 0, 0, -1), label, font, ink);
    });
}

// The big Start button of the main window.
void StartButton(Writer& w)
{
    w.SaveStrip(QStringLiteral("star.png"), kStartButton, [=](QPainter& p, const QRectF& r, Face face) {
        const Colors c = ButtonColors(Style::Primary, face);
        // The bottom inset is one pixel larger than the others, leaving room for the shadow drawn
        // 2 pixels below the body.
        const QRectF body = r.adjusted(2, 2, -2, -3);
        // Disabled gets no shadow; pressed gets a fainter one (alpha 20 instead of 50).
        if (face != Face::Disabled)
            FillRounded(p, body.translated(0, 2), 12, Rgb(0x1E3F7A, face == Face::Pressed ? 20 : 50));
        QLinearGradient g(body.topLeft(), body.bottomLeft());
        // A vertical gradient from lighter(108) of the face's fill at the top to darker(105) at
        // the bottom.
        g.setColorAt(0, c.fill.lighter(108));
        g.setColorAt(1, c.fill.darker(105));
        p.save();
        p.setPen(QPen(c.border, 1));
        p.setBrush(g);
        p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.restore();
        const qreal shift = face == Face::Pressed ? 1.0 : 0.0;
        // A circle holding the convert arrows, then the label.
        const QRectF badge(r.center().x() - 20, body.top() + 14 + shift, 40, 40);
        p.save();
        p.setPen(Qt::NoPen);
        // The badge is translucent white, a little stronger (alpha 60) when disabled than
        // otherwise (46).
        p.setBrush(QColor(255, 255, 255, face == Face::Disabled ? 60 : 46));
        p.drawEllipse(badge);
        p.restore();
        // Inset 5 pixels inside the 40-pixel badge, so the arrows fill a 30-pixel square.
        DrawGlyph(p, Glyph::Convert, badge.adjusted(5, 5, -5, -5), c.ink, 2.4);
        // The label's 24-pixel row starts 4 pixels below the badge, so it moves down with the
        // badge when pressed.
        Text(p, QRectF(body.left(), badge.bottom() + 4, body.width(), 24), QStringLiteral("Start"),
             Font(17, QFont::Bold), c.ink);
    });
}

// Check boxes: none (empty), unchecked, partly checked, checked.
void CheckStates(Writer& w)
{
    // Reuses the four face cells as check states. Casting the face to int gives 0 to 3, which map
    // to none, unchecked, partly checked and checked.
    w.SaveStrip(QStringLiteral("checkstates.png"), kCheckCell, [](QPainter& p, const QRectF& r, Face face) {
        const QRectF box = r.adjusted(1.5, 1.5, -1.5, -1.5);
        switch (static_cast<int>(face)) {
        case 0:
            break;
        case 1:
            FillRounded(p, box, 3, Rgb(color::kPanel), Rgb(0x8C99A8), 1.2);
            break;
        case 2:
            FillRounded(p, box, 3, Rgb(color::kPanel), Rgb(color::kAccent), 1.2);
            // Partly checked: an accent bar inset 3.5 pixels sideways and 5.5 vertically inside
            // the accent-bordered box.
            FillRounded(p, box.adjusted(3.5, 5.5, -3.5, -5.5), 1, Rgb(color::kAccent));
            break;
        case 3:
            FillRounded(p, box, 3, Rgb(color::kAccent));
            // Checked: a solid accent box with a white check inset one pixel.
            DrawGlyph(p, Glyph::Check, box.adjusted(1, 1, -1, -1), Rgb(0xFFFFFF), 1.8);
            break;
        }
    });
}

} // namespace

// Each call writes one picture under the file name given; cell sizes come from the skin layout
// constants.
void MakeButtons(Writer& w)
{
    // Title band.
    BandButton(w, QStringLiteral("min.png"), kWindowButton, {}, Glyph::Minimize);
    // The only strip with the red danger hover and pressed faces.
    BandButton(w, QStringLiteral("close.png"), kWindowButton, {}, Glyph::Close, true);
    using namespace main_window;
    // Menu strips take their size from the main window's menu rectangles; they pass text and no
    // glyph, so they get the inset pill.
    BandButton(w, QStringLiteral("file.png"), {kFileMenu.width, kFileMenu.height}, QStringLiteral("File"), std::nullopt);
    BandButton(w, QStringLiteral("edit.png"), {kEditMenu.width, kEditMenu.height}, QStringLiteral("Edit"), std::nullopt);
    BandButton(w, QStringLiteral("clip.png"), {kClipMenu.width, kClipMenu.height}, QStringLiteral("Clip"), std::nullopt);
    BandButton(w, QStringLiteral("option.png"), {kOptionMenu.width, kOptionMenu.height}, QStringLiteral("Option"), std::nullopt);
    BandButton(w, QStringLiteral("help.png"), {kHelpMenu.width, kHelpMenu.height}, QStringLiteral("Help"), std::nullopt);

    // Main window toolbar and transport.
    ToolbarButton(w, QStringLiteral("addfile.png"), QStringLiteral("Add File"), Glyph::DiscAdd);
    ToolbarButton(w, QStringLiteral("effect.png"), QStringLiteral("Effect"), Glyph::Sliders);
    ToolbarButton(w, QStringLiteral("crop.png"), QStringLiteral("Crop"), Glyph::Crop);
    ToolbarButton(w, QStringLiteral("trim.png"), QStringLiteral("Trim"), Glyph::Scissors);
    ToolbarButton(w, QStringLiteral("Preferences.png"), QStringLiteral("Preferences"), Glyph::Gear);
    TransportButton(w, QStringLiteral("back.png"), Glyph::SkipBack, false);
    TransportButton(w, QStringLiteral("play.png"), Glyph::Play, true);
    TransportButton(w, QStringLiteral("pause.png"), Glyph::Pause, true);
    TransportButton(w, QStringLiteral("stop.png"), Glyph::Stop, false);
    TransportButton(w, QStringLiteral("next.png"), Glyph::SkipForward, false);
    TransportButton(w, QStringLiteral("snap.png"), Glyph::Camera, false);
    TransportButton(w, QStringLiteral("open.png"), Glyph::FolderOpen, false);
    TransportButton(w, QStringLiteral("nextframe.png"), Glyph::GoToMark, false);
    TransportButton(w, QStringLiteral("makein.png"), Glyph::MarkIn, false);
    TransportButton(w, QStringLiteral("makeout.png"), Glyph::MarkOut, false);
    TransportButton(w, QStringLiteral("frameback.png"), Glyph::FrameBack, false);
    TransportButton(w, QStringLiteral("framenext.png"), Glyph::FrameForward, false);
    PushButton(w, QStringLiteral("settings.png"), kSettingsSize, Style::Secondary, QStringLiteral("Settings"), Glyph::Sliders);
    PushButton(w, QStringLiteral("browse.png"), kBrowseSize, Style::Secondary, QStringLiteral("Browse..."), Glyph::Folder);
    PushButton(w, QStringLiteral("openfolder.png"), kOpenFolderSize, Style::Secondary, QStringLiteral("Open Folder"), Glyph::FolderOpen);
    StartButton(w);
    PushButton(w, QStringLiteral("addqueue.png"), kAddToQueueSize, Style::Secondary, QStringLiteral("Add to Queue"));

    // Dialog buttons.
    PushButton(w, QStringLiteral("ok2.png"), kDialogButton, Style::Primary, QStringLiteral("OK"));
    PushButton(w, QStringLiteral("cancel.png"), kDialogButton, Style::Secondary, QStringLiteral("Cancel"));
    PushButton(w, QStringLiteral("reset.png"), kDialogButton, Style::Secondary, QStringLiteral("Reset"));
    // The message window's buttons: it writes their labels.
    PushButton(w, QStringLiteral("msgbutton1.png"), message_box::kButton, Style::Primary, QString());
    PushButton(w, QStringLiteral("msgbutton2.png"), message_box::kButton, Style::Secondary, QString());
    PushButton(w, QStringLiteral("applyall.png"), editor::kApplyAllButton, Style::Secondary,
               QStringLiteral("Apply to all checked titles"));
    PushButton(w, QStringLiteral("ok.png"), kSmallButton, Style::Secondary, QStringLiteral("Set"));
    PushButton(w, QStringLiteral("here_start.png"), editor::kHereButton, Style::Secondary, QStringLiteral("Start here"), Glyph::MarkIn);
    PushButton(w, QStringLiteral("here_end.png"), editor::kHereButton, Style::Secondary, QStringLiteral("End here"), Glyph::MarkOut);
    PushButton(w, QStringLiteral("auto.png"), kDialogButton, Style::Secondary, QStringLiteral("Auto"), Glyph::Crop);
    PushButton(w, QStringLiteral("default.png"), kWideDialogButton, Style::Secondary, QStringLiteral("Default"));
    PushButton(w, QStringLiteral("save as.png"), kWideDialogButton, Style::Secondary, QStringLiteral("Save as..."));
    PushButton(w, QStringLiteral("delete.png"), kDialogButton, Style::Secondary, QStringLiteral("Del"));
    PushButton(w, QStringLiteral("Pause2.png"), kWideDialogButton, Style::Secondary, QStringLiteral("Pause"), Glyph::Pause);
    PushButton(w, QStringLiteral("continue2.png"), kWideDialogButton, Style::Primary, QStringLiteral("Continue"), Glyph::Play);
    PushButton(w, QStringLiteral("Cancel.png"), kWideDialogButton, Style::Secondary, QStringLiteral("Cancel"), Glyph::Close);
    // Icon-only buttons pass an empty label, which takes PushButton's glyph-only branch.
    PushButton(w, QStringLiteral("browse2.png"), kIconButton, Style::Secondary, {}, Glyph::Folder);
    PushButton(w, QStringLiteral("open2.png"), kIconButton, Style::Secondary, {}, Glyph::External);

    // The queue window.
    PushButton(w, QStringLiteral("queueup.png"), kDialogButton, Style::Secondary, QStringLiteral("Move Up"));
    PushButton(w, QStringLiteral("queuedown.png"), kDialogButton, Style::Secondary, QStringLiteral("Move Down"));
    PushButton(w, QStringLiteral("queueremove.png"), kDialogButton, Style::Secondary, QStringLiteral("Remove"));
    PushButton(w, QStringLiteral("queueretry.png"), kDialogButton, Style::Secondary, QStringLiteral("Retry"));
    // The queue window's Start is its one primary button.
    PushButton(w, QStringLiteral("queuestart.png"), kWideDialogButton, Style::Primary, QStringLiteral("Start"), Glyph::Play);

    // Page tabs.
    TabButton(w, QStringLiteral("general.png"), preferences::kTab, QStringLiteral("General"));
    TabButton(w, QStringLiteral("options.png"), preferences::kTab, QStringLiteral("Options"));
    TabButton(w, QStringLiteral("trim2.png"), editor::kTab, QStringLiteral("Trim"));
    TabButton(w, QStringLiteral("crop2.png"), editor::kTab, QStringLiteral("Crop"));
    TabButton(w, QStringLiteral("effect2.png"), editor::kTab, QStringLiteral("Effect"));

    // The check box strip is not a button, but it shares the four-cell strip form.
    CheckStates(w);
}

} // namespace art
