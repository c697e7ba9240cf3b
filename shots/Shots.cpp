// zaderoza-shots DIR [DISC]: renders every window and control of the program offscreen into DIR, each
// as NAME.png (100%) and NAME@2x.png (200%). Controls are shown in each of their states on the
// surface they sit on; windows at exactly their background picture's size. A reviewer sees
// the program here without a desktop.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QEnterEvent>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "app/CSplashWnd.h"
#include "app/Startup.h"
#include "profiles/AppPaths.h"
#include "profiles/ProfileCatalogue.h"
#include "ui/BeautyCombobox.h"
#include "ui/CColumnTreeCtrl.h"
#include "ui/CHyperLink.h"
#include "ui/CMyButton.h"
#include "ui/CMyCheckBox.h"
#include "ui/CMyProgressCtrl.h"
#include "ui/CMySelectCtrl.h"
#include "ui/CMySliderCtrl.h"
#include "ui/CMyStatic.h"
#include "ui/CNameDlg.h"
#include "ui/CSkinDialog.h"
#include "ui/CStartPane.h"
#include "ui/SecondaryWindows.h"
#include "ui/SkinPictureView.h"
#include "ui/SkinFiles.h"
#include "ui/model/SkinLayout.h"

#ifdef ZDR_SHOTS_CONVERSION
#include <QComboBox>
#include <QEventLoop>
#include <QTimer>

#include <cmath>

#include "convert/ConversionRun.h"
#include "profiles/ProfileList.h"
#include "ui/CConverDlg.h"
#include "ui/CCountdownDlg.h"
#include "ui/CPreferencesDlg.h"
#include "ui/CQueueDlg.h"
#include "ui/CSettingsDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/media/VideoSurfaceWidget.h"
#endif

#ifdef ZDR_EDITOR_SHOTS
// editor/EditorShots.cpp: the clip editor on each page.
void ShootEditor(const SkinFiles& skin, const std::function<void(QWidget*, const QString&)>& shot);
#endif
// TextSubtitleShots.cpp: subtitles read into text (what the build has of it).
void ShootTextSubtitles(const SkinFiles& skin, const std::function<void(QWidget*, const QString&, bool)>& shot);

#ifdef ZDR_SHOTS_MAIN_WINDOW
#include <QMenu>
#include <QTest>

#include "app/CZaDerozaDlg.h"
#include "app/PreviewPane.h"
#include "filters/RegisterDecoders.h"
#include "graph/AudioOutput.h"
#include "graph/FilterRegistry.h"
#include "ui/media/VideoSurfaceWidget.h"
#endif

namespace {

using namespace skin;

// Writes every picture into one folder and keeps the tally. Shot renders a widget at both scales
// and hands each image to Save. Save counts the files written and records the paths that failed,
// so main can list them at the end and exit with 1 instead of stopping at the first error.
class Shooter {
public:
    // The folder is used as given; main has already created it with mkpath before the Shooter
    // exists.
    explicit Shooter(QString dir) : m_dir(std::move(dir)) {}

    // Renders the widget (with its children) at 1x and 2x. The window background is drawn only
    // when `background` is set; otherwise what the widget leaves unpainted stays transparent.
    void Shot(QWidget* widget, const QString& name, bool background = false)
    {
        // Polishing applies the style and palette before the first render. Processing pending
        // events lets posted updates and layout requests settle, so the 1x picture and the 2x
        // picture taken right after it show the same state.
        widget->ensurePolished();
        QCoreApplication::processEvents();
        // Each pass makes an image of the widget's logical size times the scale and sets that
        // device pixel ratio, so the widget paints in its own coordinates. A 200x120 stage gives a
        // 200x120 file and a 400x240 file.
        for (int scale = 1; scale <= 2; ++scale) {
            QImage image(widget->size() * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            // Starting from fully transparent pixels in a premultiplied ARGB image is what lets
            // unpainted areas stay see-through when no background is drawn.
            image.fill(Qt::transparent);
            // Children are always drawn, and the window background only when asked. That is how a
            // Stage's autofilled colour gets into its picture, while panes and windows passed
            // without the flag keep their unpainted parts transparent.
            QWidget::RenderFlags flags = QWidget::DrawChildren;
            if (background)
                flags |= QWidget::DrawWindowBackground;
            // An empty QRegion renders the whole widget, placed at the image's origin.
            widget->render(&image, QPoint(), QRegion(), flags);
            Save(image, name, scale);
        }
    }

    void Save(const QImage& image, const QString& name, int scale)
    {
        const QString path = m_dir + QLatin1Char('/') + name + (scale == 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
        if (image.save(path))
            ++m_written;
        else
            m_failed << path;
    }

    // Counts files, not shots: each call of Shot adds two when both saves succeed, and the splash
    // adds two through Save directly.
    int Written() const { return m_written; }
    const QStringList& Failed() const { return m_failed; }

private:
    QString m_dir;
    int m_written = 0;
    // Full paths of the images that could not be saved, in the order they were tried.
    QStringList m_failed;
};

// A plain surface of one colour for controls to sit on.
std::unique_ptr<QWidget> Stage(const QSize& size, uint32_t colour)
{
    // The stage is never mapped to a screen even when shown. Its autofilled Window colour is what
    // DrawWindowBackground paints behind the controls. Controls created with the stage as parent
    // are deleted with it when the unique_ptr goes out of scope.
    auto stage = std::make_unique<QWidget>();
    stage->setAttribute(Qt::WA_DontShowOnScreen);
    QPalette palette = stage->palette();
    palette.setColor(QPalette::Window, SkinColor(colour));
    stage->setPalette(palette);
    stage->setAutoFillBackground(true);
    stage->resize(size);
    return stage;
}

// Sends a synthetic enter event at local (2, 2), with the global point mapped from it. sendEvent
// delivers it at once, so whatever the control does on enter has already happened when the shot is
// taken.
void Hover(QWidget* widget)
{
    const QPointF at(2, 2);
    QEnterEvent enter(at, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &enter);
}

// A button in its four states: normal, hover, pressed, disabled; a fifth latched when asked.
void ButtonStates(Shooter& shoot, const SkinFiles& skin, const QString& picture, const QString& name,
                  uint32_t surface, bool latched = false)
{
    // The picture is a strip of four equal frames side by side, so a cell is a quarter of its
    // width. The max(1, ...) keeps the size positive when the picture does not load and reports
    // zero.
    SkinPicture strip;
    strip.Load(skin.Path(picture));
    const QSize cell(std::max(1, strip.Width() / 4), std::max(1, strip.Height()));
    const int states = latched ? 5 : 4;
    // Each button gets a 12-pixel gap before it, and the stage a 12-pixel margin. For a 320x30
    // strip the cell is 80x30, so four states need a 380x54 stage and five need 472x54.
    auto stage = Stage(QSize(12 + states * (cell.width() + 12), cell.height() + 24), surface);
    for (int state = 0; state < states; ++state) {
        // Every state is a separate button on the same stage, placed by SetImage. With 80-pixel
        // cells the third button sits at x = 12 + 2 * 92 = 196.
        auto* button = new CMyButton(name, stage.get());
        button->SetImage(skin.Path(picture), 12 + state * (cell.width() + 12), 12);
        // State 0 is left untouched as the normal look; state 4 occurs only when latched was asked
        // for.
        switch (state) {
        case 1: Hover(button); break;
        case 2: button->setDown(true); break;
        case 3: button->setEnabled(false); break;
        case 4: button->SetLatched(true); break;
        default: break;
        }
    }
    // The file name drops the last four characters, the extension, and turns spaces into dashes:
    // "save as.png" becomes "button-save-as".
    QString file = picture;
    file.chop(4);
    shoot.Shot(stage.get(), QStringLiteral("button-") + file.replace(QLatin1Char(' '), QLatin1Char('-')), true);
}

// Shoots every skin button from one table, each on the surface colour given for it, then one
// button whose picture does not exist.
void Buttons(Shooter& shoot, const SkinFiles& skin)
{
    // Each row holds the picture file, the button's label, the surface colour of its stage, and
    // whether a fifth, latched state is shown.
    const struct {
        const char* picture;
        const char* name;
        uint32_t surface;
        bool latched;
    } buttons[] = {
        {"min.png", "Minimize", color::kHeader, false},       {"close.png", "Close", color::kHeader, false},
        {"file.png", "File", color::kHeader, false},          {"edit.png", "Edit", color::kHeader, false},
        {"clip.png", "Clip", color::kHeader, false},          {"option.png", "Option", color::kHeader, false},
        {"help.png", "Help", color::kHeader, false},          {"addfile.png", "Add File", color::kPanel, false},
        {"effect.png", "Effect", color::kPanel, false},       {"crop.png", "Crop", color::kPanel, false},
        {"trim.png", "Trim", color::kPanel, false},           {"Preferences.png", "Preferences", color::kPanel, false},
        {"back.png", "Previous title", color::kSurface, false}, {"play.png", "Play", color::kSurface, false},
        {"pause.png", "Pause", color::kSurface, false},       {"stop.png", "Stop", color::kSurface, false},
        {"next.png", "Next title", color::kSurface, false},   {"snap.png", "Snapshot", color::kSurface, false},
        {"open.png", "Open snapshot folder", color::kSurface, false},
        {"settings.png", "Settings", color::kPanel, false},   {"browse.png", "Browse...", color::kPanel, false},
        {"openfolder.png", "Open Folder", color::kPanel, false}, {"star.png", "Start", color::kSurface, false},
        {"ok2.png", "OK", color::kSurface, false},            {"cancel.png", "Cancel", color::kSurface, false},
        {"reset.png", "Reset", color::kSurface, false},       {"ok.png", "Set", color::kPanel, false},
        {"default.png", "Default", color::kSurface, false},   {"save as.png", "Save as...", color::kSurface, false},
        {"delete.png", "Del", color::kSurface, false},        {"Pause2.png", "Pause", color::kSurface, false},
        {"continue2.png", "Continue", color::kSurface, false}, {"Cancel.png", "Cancel", color::kSurface, false},
        {"browse2.png", "Browse", color::kPanel, false},      {"open2.png", "Open", color::kPanel, false},
        {"nextframe.png", "Go to selection start", color::kSurface, false},
        {"makein.png", "Mark in", color::kSurface, false},    {"makeout.png", "Mark out", color::kSurface, false},
        {"frameback.png", "One frame back", color::kSurface, false},
        {"framenext.png", "One frame forward", color::kSurface, false},
        {"here_start.png", "Start here", color::kPanel, false}, {"here_end.png", "End here", color::kPanel, false},
        {"auto.png", "Auto", color::kPanel, false},
        {"general.png", "General", color::kSurface, true},    {"options.png", "Options", color::kSurface, true},
        {"trim2.png", "Trim", color::kSurface, true},         {"crop2.png", "Crop", color::kSurface, true},
        {"effect2.png", "Effect", color::kSurface, true},
    };
    // One call per row, each with its own stage and so its own pair of files.
    for (const auto& b : buttons)
        ButtonStates(shoot, skin, QString::fromLatin1(b.picture), QString::fromLatin1(b.name), b.surface, b.latched);

    // A button whose picture is missing: it draws nothing (the stage stays empty) but clicks.
    auto stage = Stage(QSize(80, 48), color::kSurface);
    // Unlike the table's buttons, this one gets its geometry by hand, 56x24 at (12, 12), before it
    // is given a picture that is not there.
    auto* missing = new CMyButton(QStringLiteral("Missing"), stage.get());
    missing->setGeometry(12, 12, 56, 24);
    missing->SetImage(skin.Path(QStringLiteral("no such picture.png")), 12, 12);
    shoot.Shot(stage.get(), QStringLiteral("button-missing-picture"), true);
}

void Sliders(Shooter& shoot, const SkinFiles& skin)
{
    // Each slider sits on a stage 24 pixels larger than its track picture and is moved 12 pixels
    // in. The set callback puts range, mode, selection and position in place before the shot.
    auto slider = [&](const QString& name, const QString& track, const QString& fill, const QString& thumb,
                      const std::function<void(CMySliderCtrl&)>& set) {
        SkinPicture t;
        t.Load(skin.Path(track));
        // The stage size comes from the track alone: a 400x20 track gives a 424x44 stage.
        auto stage = Stage(QSize(t.Width() + 24, t.Height() + 24), color::kSurface);
        auto* control = new CMySliderCtrl(1033, stage.get());
        control->move(12, 12);
        control->SetImage(skin.Path(track), skin.Path(fill), skin.Path(thumb));
        set(*control);
        shoot.Shot(stage.get(), name, true);
    };
    const QString track = QStringLiteral("sliderbk_main1.png"), fill = QStringLiteral("sliderbk_main2.png"),
                  thumb = QStringLiteral("thumb.png");
    // Only the range is set, so the thumb shows the slider's initial value.
    slider(QStringLiteral("slider-seek-start"), track, fill, thumb, [](CMySliderCtrl& s) { s.SetRange(0, 1000); });
    slider(QStringLiteral("slider-seek-mode1-at-350"), track, fill, thumb, [](CMySliderCtrl& s) {
        s.SetRange(0, 1000);
        s.SetValue(350);
    });
    // In SliderModel::kIndependent mode the shot sets the selection and the thumb separately with
    // SetSelection and SetPos instead of one value through SetValue. Here that is 200 to 700, with
    // the thumb at 450 of 1000.
    slider(QStringLiteral("slider-seek-mode2-selection-200-700-thumb-450"), track, fill, thumb, [](CMySliderCtrl& s) {
        s.SetRange(0, 1000);
        s.SetMode(SliderModel::kIndependent);
        s.SetSelection(200, 700);
        s.SetPos(450);
    });
    slider(QStringLiteral("slider-seek-end"), track, fill, thumb, [](CMySliderCtrl& s) {
        s.SetRange(0, 1000);
        s.SetValue(1000);
    });
    slider(QStringLiteral("slider-editor-position-selection"), QStringLiteral("sliderbk_crop1.png"),
           QStringLiteral("sliderbk_crop2.png"), thumb, [](CMySliderCtrl& s) {
               s.SetRange(0, 1000);
               s.SetMode(SliderModel::kIndependent);
               s.SetSelection(120, 640);
               s.SetPos(300);
           });
    slider(QStringLiteral("slider-volume-256-of-512"), QStringLiteral("sliderbk1.png"), QStringLiteral("sliderbk2.png"),
           thumb, [](CMySliderCtrl& s) {
               s.SetRange(0, 512);
               s.SetValue(256);
           });
    // The effect slider uses the same picture as track and fill, a thumb of its own, and sits
    // halfway at 128 of 256.
    slider(QStringLiteral("slider-effect-brightness-128-of-256"), QStringLiteral("bg2-2.png"), QStringLiteral("bg2-2.png"),
           QStringLiteral("kuang-2.png"), [](CMySliderCtrl& s) {
               s.SetRange(0, 256);
               s.SetMode(SliderModel::kIndependent);
               s.SetPos(128);
           });

    // The range selector under the editor's position slider.
    auto stage = Stage(QSize(editor::kRangeSelector.width + 24, 60), color::kSurface);
    auto* position = new CMySliderCtrl(1033, stage.get());
    // The slider is offset 9 pixels to the right of the selector's left edge, which sits at x =
    // 12.
    position->move(12 + 9, 12);
    position->SetImage(skin.Path(QStringLiteral("sliderbk_crop1.png")), skin.Path(QStringLiteral("sliderbk_crop2.png")),
                       skin.Path(thumb));
    position->SetRange(0, 1000);
    position->SetMode(SliderModel::kIndependent);
    position->SetSelection(250, 700);
    position->SetPos(400);
    auto* range = new CMySelectCtrl(stage.get());
    // The selector takes its height from kMarker, not from the editor layout's range selector.
    range->setGeometry(12, 12 + 20, editor::kRangeSelector.width, kMarker.height);
    range->SetImage(skin.Path(QStringLiteral("select.png")));
    // The marker fractions 0.25 and 0.7 are the slider's selection, 250 to 700, divided by its
    // range of 1000, so both controls show the same span.
    range->SetMarkers(0.25, 0.7);
    shoot.Shot(stage.get(), QStringLiteral("range-selector-25-70"), true);
}

void Progress(Shooter& shoot, const SkinFiles& skin)
{
    // Four bars 28 pixels apart on a 470x128 stage: 4 * 28 + 16 = 128.
    auto stage = Stage(QSize(470, 4 * 28 + 16), color::kPanel);
    const int values[] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        auto* bar = new CMyProgressCtrl(stage.get());
        bar->setGeometry(12, 12 + i * 28, 446, 16);
        // The bars alternate tiles by parity: the first and third use progress1.png, the second
        // and fourth progress2.png.
        bar->SetImage(skin.Path(i % 2 ? QStringLiteral("progress2.png") : QStringLiteral("progress1.png")));
        // A range of 0 to 3 with values 0 to 3 gives 0, 33, 67 and 100 percent, the steps in the
        // file name.
        bar->setRange(0, 3);
        bar->setValue(values[i]);
    }
    shoot.Shot(stage.get(), QStringLiteral("progress-0-33-67-100"), true);
}

void CheckBoxes(Shooter& shoot, const SkinFiles& skin)
{
    auto stage = Stage(QSize(200, 4 * 26 + 16), color::kPanel);
    // Box states by index: 0 unchecked, 1 checked, 2 unchecked and hovered, 3 checked and
    // disabled. Only the last is disabled, because setEnabled gets i < 3.
    for (int i = 0; i < 4; ++i) {
        auto* box = new CMyCheckBox(QStringLiteral("Merge into one file"), stage.get());
        box->setGeometry(12, 12 + i * 26, 176, 20);
        box->SetImage(skin.Path(QStringLiteral("checkstates.png")));
        box->setChecked(i % 2 == 1);
        if (i == 2)
            Hover(box);
        box->setEnabled(i < 3);
    }
    shoot.Shot(stage.get(), QStringLiteral("checkbox-unchecked-checked-hover-disabled"), true);
}

// Fills a profile selector with its face picture, the pane's four edge bitmaps and the whole
// catalogue from PaneCategories. Every picture is looked up through the skin's pane path.
void FillSelector(BeautyCombobox& selector, const SkinFiles& skin)
{
    selector.SetFace(skin.PanePath(QStringLiteral("button.bmp")));
    selector.SetPaneBitmaps(skin.PanePath(QStringLiteral("Bottom.bmp")), skin.PanePath(QStringLiteral("Bottom_L.bmp")),
                            skin.PanePath(QStringLiteral("Bottom_R.bmp")), skin.PanePath(QStringLiteral("Bottom_B.bmp")));
    // All categories are added in a first pass and the entries in a second, so each AddItem names
    // a category that has already been added.
    for (const CatalogueCategory& category : PaneCategories())
        selector.AddCategory(category.number, QString::fromUtf8(category.name),
                             skin.PanePath(QString::fromUtf8(category.titlePicture)));
    for (const CatalogueCategory& category : PaneCategories()) {
        for (const CatalogueEntry& entry : category.entries)
            selector.AddItem(category.number, entry.commandId, QString::fromUtf8(entry.text),
                             skin.PanePath(QString::fromUtf8(entry.picture)));
    }
}

// Shoots the closed selector on a panel-coloured stage. Then it shoots the selector's pane on its
// own: on two pages of the first category shown, and on another category.
void Selector(Shooter& shoot, const SkinFiles& skin)
{
    auto stage = Stage(QSize(main_window::kProfileSelector.width + 24, main_window::kProfileSelector.height + 24), color::kPanel);
    auto* selector = new BeautyCombobox(stage.get());
    selector->setGeometry(12, 12, main_window::kProfileSelector.width, main_window::kProfileSelector.height);
    FillSelector(*selector, skin);
    // The category and command numbers come from the catalogue; the file name records which entry
    // the shot expects.
    selector->Select(1, 32806);
    shoot.Shot(stage.get(), QStringLiteral("selector-h264"), true);

    CStartPane* pane = selector->Pane();
    // The pane is sized from PaneModel's fixed width and the model's current height. It is shot
    // without a background, so anything it leaves unpainted is transparent.
    pane->resize(PaneModel::kWidth, pane->Model().Height());
    shoot.Shot(pane, QStringLiteral("pane-general-video-page1"));
    // NextPage is followed by PrevPage back to the first page before ShowCategory switches
    // category, so the third shot does not start from page two.
    pane->Model().NextPage();
    shoot.Shot(pane, QStringLiteral("pane-general-video-page2"));
    pane->Model().PrevPage();
    pane->Model().ShowCategory(13);
    shoot.Shot(pane, QStringLiteral("pane-ps3"));
}

void ColumnTreeShots(Shooter& shoot, const SkinFiles& skin)
{
    // Gives a tree its check pictures, four columns and the same sample disc. The disc has a root
    // with four titles and three chapters under the third title. One chapter is unchecked, so its
    // title is partly checked, and the fourth title is unchecked. The root and the third title are
    // expanded, and the first title is selected.
    auto fill = [&](CColumnTreeCtrl& tree) {
        tree.SetCheckImages(skin.Path(QStringLiteral("checkstates.png")));
        tree.Initialize();
        // Widths for this typeface: "Title_01" with its check box under the root needs ~150.
        tree.InsertColumn(0, QStringLiteral("Source file"), 0, 150);
        tree.InsertColumn(1, QStringLiteral("Original Length"), 0, 100);
        tree.InsertColumn(2, QStringLiteral("Trimmed Length"), 0, 100);
        tree.InsertColumn(3, QStringLiteral("Output Format"), 0, 104);
        ColumnTreeNode* root = tree.InsertItem(nullptr, QStringLiteral("VIDEO_TS"), kChecked);
        const char* lengths[] = {"01:52:07", "00:03:10", "00:21:44", "00:00:48"};
        ColumnTreeNode* titles[4];
        for (int t = 0; t < 4; ++t) {
            // Numbers are padded to two digits with zeros, so t = 0 gives "Title_01".
            const QString name = QStringLiteral("Title_%1").arg(t + 1, 2, 10, QLatin1Char('0'));
            titles[t] = tree.InsertItem(root, name, kChecked);
            tree.SetItemText(titles[t], 1, QString::fromLatin1(lengths[t]));
            tree.SetItemText(titles[t], 2, QString::fromLatin1(lengths[t]));
            tree.SetItemText(titles[t], 3, name + QStringLiteral(".mp4"));
        }
        for (int c = 0; c < 3; ++c) {
            const QString name = QStringLiteral("Chapter_03_%1").arg(c + 1, 2, 10, QLatin1Char('0'));
            ColumnTreeNode* chapter = tree.InsertItem(titles[2], name, kChecked);
            // The chapter lengths run 00:07:10, 00:07:11 and 00:07:12, with c appended as the last
            // digit.
            tree.SetItemText(chapter, 1, QStringLiteral("00:07:1%1").arg(c));
            tree.SetItemText(chapter, 2, QStringLiteral("00:07:1%1").arg(c));
            tree.SetItemText(chapter, 3, name + QStringLiteral(".mp4"));
        }
        // Every item is inserted checked, so a single toggle unchecks it: first the second chapter
        // of Title_03, then Title_04 itself.
        tree.Model()->ToggleCheck(titles[2]->children[1].get());   // partly checked title
        tree.Model()->ToggleCheck(titles[3]);                       // unchecked title
        tree.Expand(root);
        tree.Expand(titles[2]);
        tree.Select(titles[0]);
    };
    auto stage = Stage(QSize(main_window::kList.width + 24, main_window::kList.height + 24), color::kPanel);
    auto* tree = new CColumnTreeCtrl(stage.get());
    tree->setGeometry(12, 12, main_window::kList.width, main_window::kList.height);
    fill(*tree);
    // The stage is shown before shooting, and WA_DontShowOnScreen keeps it off any screen.
    stage->show();
    shoot.Shot(stage.get(), QStringLiteral("column-tree-checked-unchecked-partly"), true);

    auto narrow = Stage(QSize(300 + 24, 180 + 24), color::kPanel);
    auto* small = new CColumnTreeCtrl(narrow.get());
    small->setGeometry(12, 12, 300, 180);
    fill(*small);
    narrow->show();
    // Pending events run after showing, so the scroll bar's maximum reflects the laid-out columns
    // before the value is set to it.
    QCoreApplication::processEvents();
    small->Tree()->horizontalScrollBar()->setValue(small->Tree()->horizontalScrollBar()->maximum());
    shoot.Shot(narrow.get(), QStringLiteral("column-tree-narrow-scrolled-to-end"), true);
}

// Shoots the standalone windows from sample data: the about window, the properties of a video
// source and of an audio-only source, the completion message, and the splash picture.
void Windows(Shooter& shoot, const SkinFiles& skin)
{
    SiteSettings site;
    // The help address is only handed to the window; nothing in this function opens it.
    CAboutDlg about(skin, &site, QUrl::fromLocalFile(QStringLiteral("/usr/share/zaderoza/help.html")));
    shoot.Shot(&about, QStringLiteral("window-about"));

    // A source with 720x480 video and 6 audio channels at 48000 Hz, with its bit rates filled in
    // too.
    MediaInformation info;
    info.hasVideo = true;
    info.width = 720;
    info.height = 480;
    info.videoBitRate = 6500000;
    info.frameDuration = 333667;
    info.hasAudio = true;
    info.audioBitRate = 192000;
    info.sampleRate = 48000;
    info.channels = 6;
    CProperties properties(skin, info);
    shoot.Shot(&properties, QStringLiteral("window-properties"));

    // Fields left unset keep their defaults; hasVideo is not set for this source.
    MediaInformation audioOnly;
    audioOnly.hasAudio = true;
    audioOnly.audioBitRate = 128000;
    audioOnly.sampleRate = 44100;
    audioOnly.channels = 2;
    CProperties audio(skin, audioOnly);
    shoot.Shot(&audio, QStringLiteral("window-properties-audio-only"));

    CMsgDlg message(skin);
    shoot.Shot(&message, QStringLiteral("window-conversion-completed"));

    CSplashWnd splash(skin.Path(QString::fromLatin1(startup::kSplashPicture)));
    // The splash is composed only if Create succeeds. Otherwise no splash files are written and
    // nothing is reported.
    if (splash.Create()) {
        splash.DrawText(splash::kNotice.x, splash::kNotice.y, QString::fromUtf8(startup::kNotice), Qt::black);
        splash.DrawText(splash::kVersion.x, splash::kVersion.y, QString::fromLatin1(startup::kVersion), QColor(255, 255, 0));
        shoot.Save(splash.Composed(1.0), QStringLiteral("window-splash"), 1);
        shoot.Save(splash.Composed(2.0), QStringLiteral("window-splash"), 2);
        splash.Destroy();
    }
}

// The backgrounds of the windows the next parts of the program build, with their pictures at
// their places: how the artwork fits together.
void SkinLayouts(Shooter& shoot, const SkinFiles& skin)
{
    // Adds a button labelled with its own picture file name; SetImage puts it at the layout point.
    auto place = [&](QWidget* parent, const QString& picture, const Point& at) {
        auto* button = new CMyButton(picture, parent);
        button->SetImage(skin.Path(picture), at.x, at.y);
    };
    // Only the rectangle's top-left corner is used here; the width and height of r are ignored.
    auto image = [&](QWidget* parent, const QString& picture, const Rect& r) {
        auto* view = new SkinPictureView(parent);
        view->move(r.x, r.y);
        view->SetPicture(skin.Path(picture));
    };
    {
        using namespace main_window;
        // Each block builds a window on the stack with its controls parented to it, so they are
        // deleted with the window at the end of the block.
        CSkinDialog window(skin);
        window.SetBackground(QStringLiteral("maindlg.png"));
        window.AddTitle(QStringLiteral("ZaDeroza DVD Ripper"), QRect(kTitleText.x, kTitleText.y, kTitleText.width, kTitleText.height));
        // The menu buttons take their position from the top-left corner of their menu rectangles;
        // the rest use layout points directly.
        for (const auto& [picture, at] : std::initializer_list<std::pair<const char*, Point>>{
                 {"addfile.png", kAddFile}, {"effect.png", kEffect}, {"crop.png", kCrop}, {"trim.png", kTrim},
                 {"Preferences.png", kPreferences}, {"back.png", kBack}, {"play.png", kPlay}, {"stop.png", kStop},
                 {"next.png", kNext}, {"snap.png", kSnap}, {"open.png", kOpen}, {"settings.png", kSettings},
                 {"browse.png", kBrowse}, {"openfolder.png", kOpenFolder}, {"star.png", kStart}, {"min.png", kMin},
                 {"close.png", kClose}, {"file.png", {kFileMenu.x, kFileMenu.y}}, {"edit.png", {kEditMenu.x, kEditMenu.y}},
                 {"clip.png", {kClipMenu.x, kClipMenu.y}}, {"option.png", {kOptionMenu.x, kOptionMenu.y}},
                 {"help.png", {kHelpMenu.x, kHelpMenu.y}}})
            place(&window, QString::fromLatin1(picture), at);
        // The video area and the list area show their placeholder pictures at the positions of
        // kVideo and kList.
        image(&window, QStringLiteral("video.bmp"), kVideo);
        image(&window, QStringLiteral("getting started.bmp"), kList);
        // The seek slider is left at the start, 0 of 1000.
        auto* seek = new CMySliderCtrl(1033, &window);
        seek->move(kSeekSlider.x, kSeekSlider.y);
        seek->SetImage(skin.Path(QStringLiteral("sliderbk_main1.png")), skin.Path(QStringLiteral("sliderbk_main2.png")),
                       skin.Path(QStringLiteral("thumb.png")));
        seek->SetRange(0, 1000);
        seek->SetValue(0);
        // The four labels take their full rectangles from the layout.
        for (const auto& [text, r] : std::initializer_list<std::pair<const char*, Rect>>{
                 {"Audio Track:", kAudioLabel}, {"SubTitle:", kSubtitleLabel}, {"Profile:", kProfileLabel}, {"Output:", kOutputLabel}})
            window.AddText(QString::fromLatin1(text), QRect(r.x, r.y, r.width, r.height), true);
        // The main window's selector is filled from the same catalogue as the stand-alone selector
        // shot, but a different entry is selected.
        auto* selector = new BeautyCombobox(&window);
        selector->setGeometry(kProfileSelector.x, kProfileSelector.y, kProfileSelector.width, kProfileSelector.height);
        FillSelector(*selector, skin);
        selector->Select(1, 32801);
        auto* merge = new CMyCheckBox(QStringLiteral("Merge into one file"), &window);
        // The merge box is given the skin font at 12 before its picture and geometry.
        merge->setFont(SkinFont(12));
        merge->SetImage(skin.Path(QStringLiteral("checkstates.png")));
        merge->setGeometry(kMergeCheck.x, kMergeCheck.y, kMergeCheck.width, kMergeCheck.height);
        shoot.Shot(&window, QStringLiteral("skin-main-window"));
    }
    {
        using namespace conversion;
        CSkinDialog window(skin);
        window.SetBackground(QStringLiteral("convertingbk.png"));
        window.AddTitle(QStringLiteral("Converting"), QRect(kTitleText.x, kTitleText.y, kTitleText.width, kTitleText.height));
        place(&window, QStringLiteral("close.png"), kClose);
        place(&window, QStringLiteral("Pause2.png"), kPause);
        place(&window, QStringLiteral("Cancel.png"), kCancel);
        // Three check boxes, each with its rectangle and checked state; only the shutdown box is
        // unchecked.
        for (const auto& [text, r, checked] : std::initializer_list<std::tuple<const char*, Rect, bool>>{
                 {"Show Preview", kShowPreview, true},
                 {"Shut down computer when conversion completed", kShutdownCheck, false},
                 {"Open output folder when conversion completed", kOpenFolderCheck, true}}) {
            auto* box = new CMyCheckBox(QString::fromLatin1(text), &window);
            box->SetImage(skin.Path(QStringLiteral("checkstates.png")));
            box->setGeometry(r.x, r.y, r.width, r.height);
            box->setChecked(checked);
        }
        // The values 642 and 214 of 1000 show the current entry at 64.2% and the total at 21.4%.
        for (const auto& [r, tile, value] : std::initializer_list<std::tuple<Rect, const char*, int>>{
                 {kEntryProgress, "progress1.png", 642}, {kTotalProgress, "progress2.png", 214}}) {
            auto* bar = new CMyProgressCtrl(&window);
            bar->setGeometry(r.x, r.y, r.width, r.height);
            bar->SetImage(skin.Path(QString::fromLatin1(tile)));
            bar->setRange(0, 1000);
            bar->setValue(value);
        }
        // The texts are fixed samples, not computed from the bars.
        window.AddText(QStringLiteral("Converted length of the current file:  00:14:03/00:21:52"),
                       QRect(kConvertedLength.x, kConvertedLength.y, kConvertedLength.width, kConvertedLength.height), true);
        window.AddText(QStringLiteral("Elapsed time:  00:02:41"), QRect(kElapsed.x, kElapsed.y, kElapsed.width, kElapsed.height), true);
        window.AddText(QStringLiteral("Remaining time:  00:01:30"), QRect(kRemaining.x, kRemaining.y, kRemaining.width, kRemaining.height), true);
        shoot.Shot(&window, QStringLiteral("skin-conversion-window"));
    }
    {
        using namespace settings;
        CSkinDialog window(skin);
        window.SetBackground(QStringLiteral("setdlgbk.png"));
        window.AddTitle(QStringLiteral("Settings"), QRect(kTitleText.x, kTitleText.y, kTitleText.width, kTitleText.height));
        // The settings dialog gets only its title and four buttons on its background.
        place(&window, QStringLiteral("close.png"), kClose);
        place(&window, QStringLiteral("default.png"), kDefault);
        place(&window, QStringLiteral("ok2.png"), kOk);
        place(&window, QStringLiteral("cancel.png"), kCancel);
        shoot.Shot(&window, QStringLiteral("skin-settings-dialog"));
    }
    {
        using namespace preferences;
        CSkinDialog window(skin);
        window.SetBackground(QStringLiteral("ProferencesDlg.png"));
        window.AddTitle(QStringLiteral("Preferences"), QRect(kTitleText.x, kTitleText.y, kTitleText.width, kTitleText.height));
        place(&window, QStringLiteral("close.png"), kClose);
        place(&window, QStringLiteral("ok2.png"), kOk);
        place(&window, QStringLiteral("cancel.png"), kCancel);
        auto* general = new CMyButton(QStringLiteral("General"), &window);
        general->SetImage(skin.Path(QStringLiteral("general.png")), kGeneralTab.x, kGeneralTab.y);
        // The General tab is latched as the chosen page, while Options is placed like any other
        // button.
        general->SetLatched(true);
        place(&window, QStringLiteral("options.png"), kOptionsTab);
        // The page picture's rectangle combines kPage's position with kPageSize, but the image
        // lambda uses only the position.
        image(&window, QStringLiteral("generalbk.png"), {kPage.x, kPage.y, kPageSize.width, kPageSize.height});
        shoot.Shot(&window, QStringLiteral("skin-preferences-dialog"));
    }
    {
        using namespace editor;
        CSkinDialog window(skin);
        window.SetBackground(QStringLiteral("cropbk.png"));
        window.AddTitle(QStringLiteral("Trim"), QRect(kTitleText.x, kTitleText.y, kTitleText.width, kTitleText.height));
        place(&window, QStringLiteral("min.png"), kMin);
        place(&window, QStringLiteral("close.png"), kClose);
        auto* trim = new CMyButton(QStringLiteral("Trim"), &window);
        trim->SetImage(skin.Path(QStringLiteral("trim2.png")), kTrimTab.x, kTrimTab.y);
        // Trim is the latched tab; Crop and Effect are placed unlatched beside it.
        trim->SetLatched(true);
        place(&window, QStringLiteral("crop2.png"), kCropTab);
        place(&window, QStringLiteral("effect2.png"), kEffectTab);
        place(&window, QStringLiteral("play.png"), kPlay);
        place(&window, QStringLiteral("frameback.png"), kFrameBack);
        place(&window, QStringLiteral("framenext.png"), kFrameForward);
        place(&window, QStringLiteral("nextframe.png"), kNextFrame);
        place(&window, QStringLiteral("makein.png"), kMarkIn);
        place(&window, QStringLiteral("makeout.png"), kMarkOut);
        place(&window, QStringLiteral("reset.png"), kReset);
        place(&window, QStringLiteral("ok2.png"), kOk);
        place(&window, QStringLiteral("cancel.png"), kCancel);
        auto* position = new CMySliderCtrl(1033, &window);
        position->move(kPositionSlider.x, kPositionSlider.y);
        position->SetImage(skin.Path(QStringLiteral("sliderbk_crop1.png")), skin.Path(QStringLiteral("sliderbk_crop2.png")),
                           skin.Path(QStringLiteral("thumb.png")));
        position->SetRange(0, 1000);
        position->SetMode(SliderModel::kIndependent);
        // The slider's selection of 150 to 800 of 1000 and the selector's markers of 0.15 and 0.8
        // show the same span.
        position->SetSelection(150, 800);
        position->SetPos(420);
        auto* range = new CMySelectCtrl(&window);
        range->setGeometry(kRangeSelector.x, kRangeSelector.y, kRangeSelector.width, kRangeSelector.height);
        range->SetImage(skin.Path(QStringLiteral("select.png")));
        range->SetMarkers(0.15, 0.8);
        // The volume slider sits halfway, 256 of 512.
        auto* volume = new CMySliderCtrl(1114, &window);
        volume->move(kVolumeSlider.x, kVolumeSlider.y);
        volume->SetImage(skin.Path(QStringLiteral("sliderbk1.png")), skin.Path(QStringLiteral("sliderbk2.png")),
                         skin.Path(QStringLiteral("thumb.png")));
        volume->SetRange(0, 512);
        volume->SetValue(256);
        // AddText returns the label it creates, so its colour can be changed afterwards.
        auto* time = window.AddText(QStringLiteral("00:12:30/01:52:07"), QRect(kTimeText.x, kTimeText.y, kTimeText.width, kTimeText.height));
        time->SetTextColor(QColor(73, 73, 73));
        shoot.Shot(&window, QStringLiteral("skin-clip-editor"));
    }
}

#ifdef ZDR_SHOTS_CONVERSION
// A pipeline that converts nothing: the shot sets how far the entry in turn has got and ends it.
class ShotPipeline : public IEntryPipeline {
public:
    // The stub's methods report success or nothing without touching a file or a disc; only the
    // members below carry state the shot drives.
    bool OpenOutput(const std::string&, const FormatProfile&, int, EncoderRational) override { return true; }
    bool CloseOutput() override { return true; }
    std::string EncoderError() const override { return {}; }
    void SetFieldProcessing(const FieldProcessing&) override {}
    // Build keeps only the callback; the shot invokes it later through Complete.
    bool Build(DvdHandle, int, int, const ClipItem&, std::function<void()> n, bool) override
    {
        notify = std::move(n);
        return true;
    }
    bool AttachPreview(IVideoSurface*, const ZRect&) override { return true; }
    void ShowPreview(bool) override {}
    // ListStreams reports failure, so no stream list is offered.
    bool ListStreams(StreamList*) override { return false; }
    bool EnableStream(int, bool) override { return true; }
    HRESULT Run() override { return S_OK; }
    HRESULT Pause() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    // Position and Duration return whatever the shot last stored in the fields below.
    double Position() override { return position; }
    double Duration() override { return duration; }
    // Reports one EC_COMPLETE per Complete call. The flag is cleared on the first poll, so later
    // polls return false until the next Complete.
    bool NextEvent(int32_t* code, intptr_t* p1, intptr_t* p2) override
    {
        if (!complete)
            return false;
        complete = false;
        *code = EC_COMPLETE;
        *p1 = *p2 = 0;
        return true;
    }
    std::string StreamingError() override { return {}; }
    // Returns a copy of the current list, so clearing losses later does not change a list already
    // handed out.
    std::vector<LostSpan> Losses() override { return losses; }
    void ReleaseAll() override {}
    // Sets the flag before calling notify, so a NextEvent made from inside the callback already
    // sees the completion. Without a stored callback, only the flag is set.
    void Complete()
    {
        complete = true;
        if (notify)
            notify();
    }

    std::function<void()> notify;
    // Duration starts at 1 and position at 0 until the shot sets them.
    double position = 0, duration = 1;
    bool complete = false;
    std::vector<LostSpan> losses;
};

class SilentMessages : public MessageBoxes {
public:
    // Every message is dropped, so a dialog that reports something never blocks the run.
    void Show(QWidget*, const QString&) override {}
};

class NoShell : public IShellOpen {
public:
    // Reports success and opens nothing.
    bool OpenFolder(const std::string&) override { return true; }
};

// Runs a private event loop for ms milliseconds, so the window's timers, repaints and queued calls
// happen between the shot's steps. The single-shot timer bound to the loop ends it.
void Settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Colour bars with a soft sweep, as a 640x480 YV12 picture shown at 4:3.
std::shared_ptr<VideoPicture> Bars()
{
    // A 640x480 YV12 picture needs 640 * 480 luma bytes plus two 320x240 chroma planes: 460800
    // bytes in all.
    auto picture = std::make_shared<VideoPicture>();
    picture->width = 640;
    picture->height = 480;
    picture->display = {4, 3};
    const int w = picture->width, h = picture->height;
    picture->yv12.resize(size_t(w) * h * 3 / 2);
    const QColor bars[] = {QColor(191, 191, 191), QColor(191, 191, 0), QColor(0, 191, 191), QColor(0, 191, 0),
                           QColor(191, 0, 191),   QColor(191, 0, 0),   QColor(0, 0, 191)};
    auto yuv = [](const QColor& c, int& y, int& u, int& v) {
        // Limited-range BT.601 conversion. For the grey bar (191, 191, 191), y = 0.859 * 191 + 16,
        // about 180, and both chroma sums of coefficients are zero, so u = v = 128.
        y = int(std::lround(0.257 * c.red() + 0.504 * c.green() + 0.098 * c.blue() + 16));
        u = int(std::lround(-0.148 * c.red() - 0.291 * c.green() + 0.439 * c.blue() + 128));
        v = int(std::lround(0.439 * c.red() - 0.368 * c.green() - 0.071 * c.blue() + 128));
    };
    uint8_t* luma = picture->yv12.data();
    // In YV12 the V plane follows the luma and the U plane follows V, each a quarter of the luma
    // size.
    uint8_t* vPlane = luma + size_t(w) * h;
    uint8_t* uPlane = vPlane + size_t(w) * h / 4;
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) {
            int y, u, v;
            // Rows 0 to 319 are the seven bars, picked by column x*7/w: x = 91 gives bar 0 and x =
            // 92 gives bar 1. Below them runs a hue sweep of x*359/w, whose value grows downward
            // from 126 at row 320 to 159 at row 479.
            const QColor c = row < h * 2 / 3 ? bars[x * 7 / w] : QColor::fromHsv(x * 359 / w, 120, 60 + row * 100 / h);
            yuv(c, y, u, v);
            luma[size_t(row) * w + x] = uint8_t(y);
            // Chroma comes from the top-left pixel of each 2x2 block, without averaging.
            if (row % 2 == 0 && x % 2 == 0) {
                uPlane[size_t(row / 2) * (w / 2) + x / 2] = uint8_t(u);
                vPlane[size_t(row / 2) * (w / 2) + x / 2] = uint8_t(v);
            }
        }
    }
    return picture;
}

// Drives the conversion window through a ShotPipeline and a hand-set clock: running, paused, over
// a scratch and finished. It then shoots the completion messages, the shutdown countdown, the
// queue, the queued conversion when built in, and the message windows.
void ConversionWindows(Shooter& shoot, const SkinFiles& skin)
{
    DiscSession session;
    // Title lengths in milliseconds: 6727000 ms is the 6727 s given as the first title's duration
    // below.
    const int64_t lengths[] = {6727000, 1304000, 48000};
    for (int t = 0; t < 3; ++t) {
        TitleEntry e;
        e.clip.titleIndex = t;
        e.clip.lengthMs = e.clip.trimLengthMs = lengths[t];
        e.outputName = EntryName(e.clip, ".mp4");
        session.Entries().push_back(e);
    }
    ShotPipeline pipeline;
    int64_t now = 0;
    ConversionRunSettings settings;
    settings.outputFolder = "/home/me/Videos";
    settings.openFolderWhenDone = true;
    ConversionServices services;
    // The clock returns now, which only the shot changes, so time the window reads from this
    // service follows these values rather than the wall clock.
    services.clock = [&now] { return now; };
    {
        CConverDlg window(skin, pipeline, session, settings, services);
        window.show();
        // Lets the events that follow showing the window run before the pipeline is given a
        // position.
        Settle(50);
        // The duration of 6727 s matches the first title; a position of 2610 s is about 39%
        // through it.
        pipeline.duration = 6727;
        pipeline.position = 2610;
        now = 161000;
        // The preview is handed the colour-bar picture with an empty rectangle, then the window
        // has 260 ms to redraw.
        window.Preview()->Present(Bars(), ZRect{});
        Settle(260);
        shoot.Shot(&window, QStringLiteral("window-conversion-running"));

        // Pause is clicked before the paused shot and Continue after it, so the damaged shot shows
        // a running conversion again.
        window.PauseButton()->click();
        Settle(50);
        shoot.Shot(&window, QStringLiteral("window-conversion-paused"));
        window.ContinueButton()->click();

        // A scratch crossed: the warning line under the bars.
        LostSpan scratch;
        // Sectors 1306112 through 1306311 inclusive are 200 sectors, given as one second of
        // picture from 2604.2 to 2605.2.
        scratch.firstSector = 1306112;
        scratch.lastSector = 1306311;
        scratch.sectorCount = 200;
        scratch.from = 2604.2;
        scratch.to = 2605.2;
        pipeline.losses = {scratch};
        Settle(260);
        shoot.Shot(&window, QStringLiteral("window-conversion-damaged"));

        // The titles end one after another, each taking about a tenth of its length.
        for (int entry = 0; entry < 3; ++entry) {
            // Each entry advances the clock by a tenth of its length: 672700, then 130400, then
            // 4800.
            now += lengths[entry] / 10;
            // Setting position equal to duration puts the entry at its end before Complete fires.
            pipeline.position = pipeline.duration = static_cast<double>(lengths[entry]) / 1000.0;
            Settle(230);
            // Complete calls the callback that Build stored and arms one EC_COMPLETE for the next
            // NextEvent.
            pipeline.Complete();
            Settle(30);
            // The losses are cleared after the first entry, so the scratch is reported for that
            // entry alone.
            pipeline.losses.clear();
            // The next entry's duration is set in advance; after the third entry there is no next
            // one.
            if (entry + 1 < 3)
                pipeline.duration = static_cast<double>(lengths[entry + 1]) / 1000.0;
        }
        Settle(50);
        // The completion popup, if one was opened, is hidden so the shot shows the conversion
        // window itself.
        if (window.Completion())
            window.Completion()->hide();
        shoot.Shot(&window, QStringLiteral("window-conversion-finished"));
    }

    // Each message window is built and filled by one call, then shot; the listed lines are sample
    // texts.
    CMsgDlg failed(skin);
    failed.ShowFailures(1, {QStringLiteral("Title_02.mp4: cannot finish /home/me/Videos/Title_02.mp4: No space left on device"),
                            QStringLiteral("Title_03.mp4: cannot write /home/me/Videos/Title_03.mp4: No space left on device")});
    shoot.Shot(&failed, QStringLiteral("window-conversion-completed-with-failures"));

    CMsgDlg lossy(skin);
    lossy.ShowOutcome(2, 1, 1,
                      {QStringLiteral("Title_01.mp4: 1.0 s lost (00:43:24.2 to 00:43:25.2)"),
                       QStringLiteral("Title_02.mp4: unreadable from 00:00:03 (sector 1181): 62 s of 65 s lost; "
                                      "Title_02.mp4 keeps the 3.4 s written")});
    shoot.Shot(&lossy, QStringLiteral("window-conversion-completed-with-losses"));
    CMsgDlg lossesOnly(skin);
    lossesOnly.ShowOutcome(3, 0, 1, {QStringLiteral("Title_01.mp4: 1.0 s lost (00:43:24.2 to 00:43:25.2)")});
    shoot.Shot(&lossesOnly, QStringLiteral("window-conversion-completed-losses-only"));

    // The countdown window is shot as created, with 30 passed in.
    CCountdownDlg countdown(skin, 30);
    shoot.Shot(&countdown, QStringLiteral("window-shutdown-countdown"));

    // The queue: jobs of three discs in every state.
    {
        // Six jobs from three discs: two done, one converting at 0.42, one failed with its reason,
        // one with no state set, and one cancelled.
        ConversionQueue queue;
        auto add = [&queue](const char* disc, int title, const char* output) {
            ConversionJob job;
            job.source = std::string("/home/me/Films/") + disc + ".iso";
            job.disc = disc;
            job.clip.titleIndex = title;
            job.output = std::string("/home/me/Videos/") + output;
            // add returns whatever queue.Add gives back, and SetDone, SetState and SetFraction
            // take that value to address the job.
            return queue.Add(job);
        };
        queue.SetDone(add("HOLIDAY", 0, "HOLIDAY_Title_01.mp4"), "/home/me/Videos/HOLIDAY_Title_01.mp4", 5400, 0, "");
        queue.SetDone(add("HOLIDAY", 2, "HOLIDAY_Title_03.mp4"), "/home/me/Videos/HOLIDAY_Title_03 (2).mp4", 600, 1,
                      "1.0 s lost (00:43:24.2 to 00:43:25.2)");
        const int converting = add("WEDDING", 0, "WEDDING_Title_01.mp4");
        queue.SetState(converting, JobState::Converting);
        queue.SetFraction(converting, 0.42);
        queue.SetState(add("SCRATCHED", 1, "SCRATCHED_Title_02.mp4"), JobState::Failed,
                       "unreadable from 00:00:03 (sector 1181): 62 s of 65 s lost");
        add("WEDDING", 1, "WEDDING_Title_02.mp4");
        queue.SetState(add("WEDDING", 3, "WEDDING_Title_04.mp4"), JobState::Cancelled);
        // The pipeline factory returns an empty pointer and no run settings are given; the dialog
        // is only built and shot.
        CQueueDlg window(skin, queue, [] { return std::unique_ptr<IEntryPipeline>(); }, nullptr, QueueRunSettings{});
        window.SelectRow(3);
        shoot.Shot(&window, QStringLiteral("window-queue"));
    }
#ifdef ZDR_SHOTS_MAIN_WINDOW
    // The conversion window over the queue: the second of five jobs of two discs converting
    // (the authored sample disc stands in for both; the files go to a folder of their own).
    {
        // Leaves the file a job converts into, as the encoder would.
        class FilePipeline : public ShotPipeline {
        public:
            // Creates or truncates the output file so it exists on disk, and returns whether it
            // could be opened. QFile closes it when it goes out of scope.
            bool OpenOutput(const std::string& fileName, const FormatProfile&, int, EncoderRational) override
            {
                QFile file(QString::fromStdString(fileName));
                return file.open(QIODevice::WriteOnly);
            }
        };
        // QTemporaryDir removes itself, and the files written into it, when the block ends.
        QTemporaryDir folder;
        ConversionQueue queue;
        auto add = [&queue, &folder](const char* disc, int title, const char* output) {
            ConversionJob job;
            // Every job reads the same disc, given by the ZDR_SHOTS_DISC build setting, while the
            // disc names differ.
            job.source = ZDR_SHOTS_DISC;
            job.disc = disc;
            job.clip.titleIndex = title;
            job.output = (folder.path() + QLatin1Char('/') + QLatin1String(output)).toStdString();
            const std::u16string ext = u".mp4";
            // Copies the four characters of ".mp4" into FormatExt.
            std::copy(ext.begin(), ext.end(), job.profile.FormatExt);
            job.profile.VideoEnabled = 1;
            job.profile.AudioEnabled = 1;
            // strncpy copies at most one byte less than the field's size, so the field's last byte
            // is never written here.
            std::strncpy(job.profile.AudioCodecName, "aac", sizeof job.profile.AudioCodecName - 1);
            return queue.Add(job);
        };
        add("HOLIDAY", 0, "HOLIDAY_Title_01.mp4");
        add("WEDDING", 1, "WEDDING_Title_02.mp4");
        add("WEDDING", 2, "WEDDING_Title_03.mp4");
        add("HOLIDAY", 2, "HOLIDAY_Title_03.mp4");
        add("HOLIDAY", 1, "HOLIDAY_Title_02.mp4");
        FilePipeline queuePipeline;
        int64_t queueNow = 0;
        ConversionServices queueServices;
        queueServices.clock = [&queueNow] { return queueNow; };
        QueueRunSettings queueSettings;
        queueSettings.openFolderWhenDone = true;
        CConverDlg window(skin, queuePipeline, queue, queueSettings, queueServices);
        window.show();
        Settle(50);
        // The first job is shown at its end, 1304 of 1304, with the clock at 131000, and then
        // completed.
        queuePipeline.duration = 1304;
        queuePipeline.position = 1304;
        queueNow = 131000;
        Settle(260);
        queuePipeline.Complete();
        Settle(50);
        // The second job then sits at 1170 of 2713, with the clock 118000 further on.
        queuePipeline.duration = 2713;
        queuePipeline.position = 1170;
        queueNow += 118000;
        window.Preview()->Present(Bars(), ZRect{});
        Settle(260);
        shoot.Shot(&window, QStringLiteral("window-conversion-queue"));
        // The queue is cancelled before the window and its pipeline go out of scope.
        window.CancelAll();
    }
#endif
    // The end of a queue that went well: every job with what became of it.
    CMsgDlg queueDone(skin);
    // A queue that ended well: three result lines, one per job.
    queueDone.ShowOutcome(3, 0, 0,
                          {QStringLiteral("Title_01 of HOLIDAY: Done"), QStringLiteral("Title_02 of WEDDING: Done"),
                           QStringLiteral("Title_03 of WEDDING: Done")});
    shoot.Shot(&queueDone, QStringLiteral("window-conversion-completed-queue"));
    // The message window: a failure with its reason, and the question before replacing files.
    CMessageWnd openError(skin, QStringLiteral("Open DVD error\nthe DVD image /home/me/Films/holiday.iso is cut short "
                                               "(1.2 GB of 4.3 GB)"),
                          {QStringLiteral("OK")});
    // Each CMessageWnd is built from its text and a list of button labels, and shot as built; the
    // files-exist window has three buttons.
    shoot.Shot(&openError, QStringLiteral("window-message-open-dvd-error"));
    CMessageWnd replace(skin, QStringLiteral("2 files exist\nThe output folder /home/me/Videos has files of these names "
                                             "already: Title_01.mp4, Title_03.mp4."),
                        {QStringLiteral("Replace"), QStringLiteral("Keep both"), QStringLiteral("Cancel")});
    shoot.Shot(&replace, QStringLiteral("window-message-files-exist"));
    CMessageWnd plain(skin, QStringLiteral("Select a title first"), {QStringLiteral("OK")});
    shoot.Shot(&plain, QStringLiteral("window-message-one-line"));
}

// Shoots the settings dialog for three profiles from the profile list found beside the program,
// then the preferences dialog on both of its pages.
void SettingsWindows(Shooter& shoot, const SkinFiles& skin)
{
    ProfileList profiles;
    // FindProfile's result is not checked below, so a number that is missing leaves the
    // value-initialized profile in place.
    LoadProfiles(ExecutableFolder(), profiles);
    FormatProfile mp4{};
    profiles.FindProfile(5, mp4);
    SilentMessages messages;
    // Empty wishes; the second dialog differs only in its profile and in sourceFrameRate.
    CSettingsDlg settings(skin, profiles, messages, mp4, {});
    shoot.Shot(&settings, QStringLiteral("window-settings"));

    FormatProfile avi{};
    profiles.FindProfile(1, avi);
    SettingsWishes source;
    source.sourceFrameRate = true;
    CSettingsDlg other(skin, profiles, messages, avi, source);
    shoot.Shot(&other, QStringLiteral("window-settings-avi-source-rate"));

    // A profile at constant quality: the Encoding group with Quality and Speed.
    FormatProfile hevc{};
    profiles.FindProfile(108, hevc);
    CSettingsDlg quality(skin, profiles, messages, hevc, {});
    shoot.Shot(&quality, QStringLiteral("window-settings-hevc-quality"));

    NoShell shell;
    // Sample folders and choices given as the dialog's starting values, with 80 as the last value.
    PreferenceValues values{"/home/me/Videos", "/home/me/Pictures", "JPEG", "No Action", 80};
    // The store path does not exist, so the dialog has no stored values to read there.
    CPreferencesDlg preferences(skin, messages, shell, values, "/nonexistent/registry.ini", "ZaDeroza DVD Ripper");
    shoot.Shot(&preferences, QStringLiteral("window-preferences-general"));
    // The same dialog is switched to its second page for the second shot.
    preferences.ShowPage(1);
    shoot.Shot(&preferences, QStringLiteral("window-preferences-options"));
}

// Profiles of one's own: "Save as..." in the settings dialog, its name prompt, the My Profiles
// category of the pane and the selector showing one.
void MyProfilesWindows(Shooter& shoot, const SkinFiles& skin)
{
    // Loads the same profile list as SettingsWindows and starts from the same profile number used
    // for the quality shot.
    ProfileList profiles;
    LoadProfiles(ExecutableFolder(), profiles);
    FormatProfile hevc{};
    profiles.FindProfile(108, hevc);
    SilentMessages messages;
    CSettingsDlg settings(skin, profiles, messages, hevc, {});
    // Both Save as callbacks are stubs: one returns an empty name, the other reports failure, so
    // nothing is ever saved.
    settings.SetSaveAs({[](const QString&) { return QString(); },
                        [](const QString&, FormatProfile&, const SettingsWishes&, QString*) { return false; }});
    shoot.Shot(&settings, QStringLiteral("window-settings-save-as"));
    CNameDlg prompt(skin, messages, QStringLiteral("Save as"), QStringLiteral("Name of the new profile:"),
                    QStringLiteral("My H.265/HEVC MKV (DVD picture, RF 22)"), {});
    shoot.Shot(&prompt, QStringLiteral("window-name-prompt"));

    auto stage = Stage(QSize(main_window::kProfileSelector.width + 24, main_window::kProfileSelector.height + 24), color::kPanel);
    auto* selector = new BeautyCombobox(stage.get());
    selector->setGeometry(12, 12, main_window::kProfileSelector.width, main_window::kProfileSelector.height);
    FillSelector(*selector, skin);
    // The user category is added after the catalogue, with the extra flag set to true.
    selector->AddCategory(kUserCategory, QString::fromUtf8(kUserCategoryName),
                          skin.PanePath(QString::fromUtf8(kUserCategoryPicture)), true);
    // Each entry text holds the literal characters "/n", not a line break; the third name is long
    // on purpose.
    const char* own[] = {"My HEVC(*.mkv)/nYour own: libx265 DVD picture RF 24; libopus 160 kbps.",
                         "Phone for the train(*.mp4)/nYour own: libx264 480x272, 600 kbps; aac 96 kbps.",
                         "A rather long name for a profile of one's own that does not fit(*.mkv)/nYour own: the disc's "
                         "streams unchanged."};
    // Three entries with consecutive commands from kFirstUserCommand, each with the same picture.
    for (int i = 0; i < 3; ++i)
        selector->AddItem(kUserCategory, kFirstUserCommand + i, QString::fromUtf8(own[i]),
                          skin.PanePath(QString::fromUtf8(kUserEntryPicture)));
    selector->Select(kUserCategory, kFirstUserCommand);
    shoot.Shot(stage.get(), QStringLiteral("selector-my-profile"), true);
    CStartPane* pane = selector->Pane();
    pane->resize(PaneModel::kWidth, pane->Model().Height());
    shoot.Shot(pane, QStringLiteral("pane-my-profiles"));
}
#endif

#ifdef ZDR_SHOTS_MAIN_WINDOW
// Messages go to the terminal: a screenshot run never waits for a click.
class PrintedMessages : public MessageBoxes {
public:
    // Writes each message to standard error, so the run continues without anyone clicking.
    void Show(QWidget*, const QString& text) override { std::fprintf(stderr, "zaderoza-shots: message: %s\n", qPrintable(text)); }
};

// The main window as it starts, with a disc loaded and its preview paused on a picture, its
// popup menus, and the properties window of the title playing.
void MainWindow(Shooter& shoot, const SkinFiles& skin, const QString& disc, const QString& settings)
{
    // Builds the real main window against decoders registered here and settings files in the
    // folder given, then shoots it empty, each of its popup menus, and a disc playing, paused,
    // stopped and with camera angles.
    FilterRegistry registry;
    RegisterDecoders(registry);
    PrintedMessages messages;
    ProgramFiles files;
    files.dataFolders = skin.Folders();
    // Both settings files live in the folder passed in, which main makes a temporary directory, so
    // the run reads and writes no other settings.
    files.preferenceStore = (settings + QStringLiteral("/registry.ini")).toStdString();
    files.settingIni = (settings + QStringLiteral("/setting.ini")).toStdString();
    CZaDerozaDlg window(skin, files, messages, registry, std::make_shared<CClockOnlyAudioOutput>());
    window.SetOutputFolderText(QStringLiteral("/home/user/Videos"));
    // The attribute is set before show, so the window is never mapped on screen.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    shoot.Shot(&window, QStringLiteral("window-main"));

    for (const auto& [command, name] : std::initializer_list<std::pair<int, const char*>>{
             {CZaDerozaDlg::kAddFile, "menu-add-file"}, {CZaDerozaDlg::kFileMenu, "menu-file"},
             {CZaDerozaDlg::kEditMenu, "menu-edit"}, {CZaDerozaDlg::kClipMenu, "menu-clip"},
             {CZaDerozaDlg::kOptionMenu, "menu-option"}, {CZaDerozaDlg::kHelpMenu, "menu-help"}}) {
        QMenu* menu = window.Menu(command);
        // adjustSize and then resize to sizeHint give a menu that was never popped up its proper
        // size for the render.
        menu->adjustSize();
        menu->resize(menu->sizeHint());
        shoot.Shot(menu, QString::fromLatin1(name), true);
    }

    // The checks run in order: an empty path or one that does not exist skips LoadDisc. In each
    // case the disc shots are left out with a message on standard error.
    if (disc.isEmpty() || !QFileInfo::exists(disc) || !window.LoadDisc(disc)) {
        std::fprintf(stderr, "zaderoza-shots: no disc to load (%s): the main window with a disc is left out\n",
                     qPrintable(disc));
        return;
    }
    window.OnCommand(CZaDerozaDlg::kPlay);
    const int64_t shown = window.Surface()->picturesTaken();
    // qWaitFor processes events while polling and waits up to 5000 ms for more than 45 pictures
    // past the count before Play. On timeout it only warns, and the shots go on.
    if (!QTest::qWaitFor([&] { return window.Surface()->picturesTaken() > shown + 45; }, 5000))
        std::fprintf(stderr, "zaderoza-shots: the preview showed few pictures\n");
    window.OnCommand(CZaDerozaDlg::kPause);
    // Lets the pause take effect and the surface redraw before the shot.
    QTest::qWait(200);
    shoot.Shot(&window, QStringLiteral("window-main-disc-paused"));

    // The properties window is shot only when the preview has information for the selected audio
    // stream.
    if (const std::optional<MediaInformation> info = window.Preview().Information(window.Session().SelectedAudioStreamId())) {
        CProperties properties(skin, *info);
        shoot.Shot(&properties, QStringLiteral("window-properties-of-the-preview"));
    }
    window.OnCommand(CZaDerozaDlg::kStop);
    shoot.Shot(&window, QStringLiteral("window-main-disc-stopped"));

    // A title of two camera angles: the angle list beside the track lists (the test discs'
    // "angles" beside the disc given, or beside its folder when it is an image inside one).
    QDir discs = QFileInfo(disc).dir();
    // For a disc image such as /d/discs/sample/x.iso the folder is /d/discs/sample, and cdUp makes
    // it /d/discs. A disc folder /d/discs/sample gives /d/discs directly, so both look for
    // /d/discs/angles.
    if (QFileInfo(disc).isFile())
        discs.cdUp();
    const QString angles = discs.filePath(QStringLiteral("angles"));
    // Loading the angles disc replaces the one loaded before; it is shot only if it exists and
    // loads.
    if (QFileInfo::exists(angles) && window.LoadDisc(angles))
        shoot.Shot(&window, QStringLiteral("window-main-disc-angles"));
}
#endif

} // namespace

// Shoots in a fixed order: controls, windows and skin layouts first, then the optional parts built
// in, and text subtitles last. After that it reports what could not be written.
int main(int argc, char** argv)
{
    // A wrong number of arguments exits with 2, before any Qt object exists.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: zaderoza-shots OUTPUT_FOLDER [DISC]\n");
        return 2;
    }
    // The platform must be chosen before QApplication is constructed. A value already set in the
    // environment is kept, so a real display can still be used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // mkpath also succeeds when the folder already exists; any other failure exits with 1.
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "zaderoza-shots: cannot create %s\n", argv[1]);
        return 1;
    }
    // Pictures and data are looked up in the folder of the executable.
    const SkinFiles skin({ExecutableFolder()});
    startup::ConfigureApplication(app, skin);

    Shooter shoot(dir);
    Buttons(shoot, skin);
    Sliders(shoot, skin);
    Progress(shoot, skin);
    CheckBoxes(shoot, skin);
    Selector(shoot, skin);
    ColumnTreeShots(shoot, skin);
    Windows(shoot, skin);
    SkinLayouts(shoot, skin);
#ifdef ZDR_SHOTS_CONVERSION
    ConversionWindows(shoot, skin);
    SettingsWindows(shoot, skin);
    MyProfilesWindows(shoot, skin);
#endif
#ifdef ZDR_EDITOR_SHOTS
    // Editor shots go through Shot without a background.
    ShootEditor(skin, [&](QWidget* window, const QString& name) { shoot.Shot(window, name); });
#endif
#ifdef ZDR_SHOTS_MAIN_WINDOW
    {
        // The settings folder and whatever the main window writes into it are removed when this
        // block ends.
        QTemporaryDir settings;
        // The second argument wins over the built-in ZDR_SHOTS_DISC.
        const QString disc = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(ZDR_SHOTS_DISC);
        MainWindow(shoot, skin, disc, settings.path());
    }
#endif

    // Text subtitle shots are taken in every build, with the callee choosing the background per
    // shot.
    ShootTextSubtitles(skin, [&](QWidget* window, const QString& name, bool background) { shoot.Shot(window, name, background); });

    // Each failed path is printed, and the summary line counts only the files actually written.
    for (const QString& failed : shoot.Failed())
        std::fprintf(stderr, "zaderoza-shots: cannot write %s\n", qPrintable(failed));
    std::printf("zaderoza-shots: %d pictures in %s\n", shoot.Written(), argv[1]);
    // Exits with 1 if any picture failed to save, else with 0.
    return shoot.Failed().isEmpty() ? 0 : 1;
}
