/*
 * A skinned dialog that edits one title or chapter entry of the disc. A trim page, a crop page and
 * an effect page change a ClipEditModel built from the entry and the title's picture size, and
 * only an accepted dialog writes the model back into the entry. Each user change goes to the model
 * first, then to the controls through the Fill methods, and, once built, to an EditorPreview. The
 * preview plays the title into a source pane that carries the crop frame and into a result pane.
 * The crop is kept in source pixels and shown through a CropTracker on m_view, the letterboxed
 * picture area. A stream-copy profile keeps the dialog on its trim page.
 */
#include "editor/CCropDlg.h"

#include <QComboBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

#include "encode/OutputEncoder.h"
#include "preview/EditorPreview.h"
#include "ui/CMyButton.h"
#include "ui/CMyCheckBox.h"
#include "ui/CMySelectCtrl.h"
#include "ui/CMySliderCtrl.h"
#include "ui/CMyStatic.h"
#include "ui/MessageBoxes.h"
#include "ui/media/VideoSurfaceWidget.h"
#include "ui/model/SkinLayout.h"

namespace {

using namespace skin::editor;

// Control ids of the sliders (the notifications carry them).
constexpr int kPositionId = 1033;
// SliderMoved tells the volume slider and the three effect sliders apart by these ids; the
// position slider's release is connected directly instead.
constexpr int kVolumeId = 1114;
constexpr int kSaturationId = 1138;
constexpr int kBrightnessId = 1140;
constexpr int kContrastId = 1142;

// The period at which onTimer runs while playing. kRefreshMs is the single-shot delay after which
// a paused picture is sought again.
constexpr int kTimerMs = 100;
constexpr int kRefreshMs = 120;
// The crop frame's handles are easier to catch than the thin lines they sit on.
constexpr int kGrabInside = 6;
constexpr int kGrabOutside = 4;

// Converters between skin rectangles (x, y, width, height), Qt rectangles and ZRect's left, top,
// right, bottom form. Offset shifts a ZRect by dx, dy.
QRect Q(const skin::Rect& r) { return QRect(r.x, r.y, r.width, r.height); }
QPoint Q(const skin::Point& p) { return QPoint(p.x, p.y); }
QRect Q(const ZRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
ZRect Z(const skin::Rect& r) { return ZRect{r.x, r.y, r.right(), r.bottom()}; }
ZRect Offset(const ZRect& r, int dx, int dy) { return ZRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Page controls are placed in window pixels; the page widget sits at the page area.
QRect OnPage(const skin::Rect& r) { return Q(r).translated(-kPageArea.x, -kPageArea.y); }
QPoint OnPage(const skin::Point& p) { return Q(p) - QPoint(kPageArea.x, kPageArea.y); }

QString Text(const std::string& s) { return QString::fromStdString(s); }

QString RatioText(AspectRatio r)
{
    return QStringLiteral("%1:%2").arg(r.x).arg(r.y);
}

// The entry's name in the window title, with indexes shown from 1 in two digits. Title index 0
// with chapter index 4 gives "Chapter_01_05"; a negative chapter index means the whole title,
// "Title_01".
QString EntryTitle(const ClipItem& entry)
{
    if (entry.chapterIndex < 0)
        return QStringLiteral("Title_%1").arg(entry.titleIndex + 1, 2, 10, QLatin1Char('0'));
    return QStringLiteral("Chapter_%1_%2")
        .arg(entry.titleIndex + 1, 2, 10, QLatin1Char('0'))
        .arg(entry.chapterIndex + 1, 2, 10, QLatin1Char('0'));
}

// Maps the tracker's cursor kinds onto Qt's resize and move cursors; Default gives the arrow.
Qt::CursorShape CursorShape(CropTracker::Cursor cursor)
{
    switch (cursor) {
    case CropTracker::Cursor::SizeWE: return Qt::SizeHorCursor;
    case CropTracker::Cursor::SizeNS: return Qt::SizeVerCursor;
    case CropTracker::Cursor::SizeNWSE: return Qt::SizeFDiagCursor;
    case CropTracker::Cursor::SizeNESW: return Qt::SizeBDiagCursor;
    case CropTracker::Cursor::Move: return Qt::SizeAllCursor;
    case CropTracker::Cursor::Default: break;
    }
    return Qt::ArrowCursor;
}

const DvdTitleInfo* TitleOf(const DiscSession& session, const ClipItem& entry)
{
    return session.TitleInfo(entry.titleIndex);
}

// The shape assumed when the title record gives no usable size: 720 x 480 at 4:3.
struct SourceShape {
    int32_t width = 720, height = 480;
    AspectRatio display{4, 3};
};

SourceShape SourceOf(const DiscSession& session, const ClipItem& entry)
{
    SourceShape shape;
    // The size counts only when both sides are positive, so one bad side keeps both defaults.
    // Display aspect code 3 gives 16:9; any other code, or an invalid video record, leaves 4:3.
    if (const DvdTitleInfo* title = TitleOf(session, entry)) {
        int32_t w = 0, h = 0;
        DvdTitlePictureSize(*title, &w, &h);
        if (w > 0 && h > 0) {
            shape.width = w;
            shape.height = h;
        }
        if (title->video.valid && title->video.displayAspect == 3)
            shape.display = AspectRatio{16, 9};
    }
    return shape;
}

OutputShape OutputOf(const FormatProfile& profile)
{
    // Uses the profile's size only when video is on and both sides are positive, and its sample
    // aspect only when both parts are positive. Otherwise OutputShape's own defaults stand.
    OutputShape shape;
    if (profile.VideoEnabled && profile.Width > 0 && profile.Height > 0) {
        shape.width = profile.Width;
        shape.height = profile.Height;
        const EncoderRational sample = DefaultSampleAspect(profile);
        if (sample.num > 0 && sample.den > 0)
            shape.sample = AspectRatio{uint32_t(sample.num), uint32_t(sample.den)};
    }
    return shape;
}

// Edit boxes, spin boxes and the combo on the page panel: the skin's colours.
void StyleInput(QWidget* w)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::Base, SkinColor(skin::color::kPanel));
    palette.setColor(QPalette::Text, SkinColor(skin::color::kInk));
    palette.setColor(QPalette::Highlight, SkinColor(skin::color::kAccent));
    palette.setColor(QPalette::Button, SkinColor(skin::color::kPanelAlt));
    palette.setColor(QPalette::ButtonText, SkinColor(skin::color::kInk));
    w->setPalette(palette);
}

}  // namespace

// SourceOf is evaluated three times from the same session and entry, giving the model its width
// and height and m_sourceDisplay its ratio. m_sourceDisplay may later be replaced by what the
// preview measures.
CCropDlg::CCropDlg(const Services& services, const DiscSession& session, ClipItem& entry, const FormatProfile& profile,
                   int firstPage, QWidget* owner)
    : CSkinDialog(services.skin, owner),
      m_services(services),
      m_session(session),
      m_entry(entry),
      m_profile(profile),
      m_output(OutputOf(profile)),
      m_sourceDisplay(SourceOf(session, entry).display),
      m_model(entry, SourceOf(session, entry).width, SourceOf(session, entry).height)
{
    setObjectName(QStringLiteral("clipEditor"));
    setWindowTitle(QStringLiteral("Clip editor - %1").arg(EntryTitle(entry)));
    SetBackground(QStringLiteral("cropbk.png"));
    // The controls must exist before ComputeView and FillControls run. ComputeView sets m_view and
    // the tracker, and FillControls writes into every page's controls.
    BuildWindow();
    ComputeView(m_sourceDisplay);
    FillControls();
    // Out-of-range pages are clamped to the trim or effect page. ShowPage itself sends a copy
    // profile to the trim page.
    ShowPage(std::clamp(firstPage, int(kTrimPage), int(kEffectPage)));
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &CCropDlg::onTimer);
    // While paused, a changed crop, zoom or effect is shown on the picture in view: the
    // preview seeks to that picture again. Changes that come quickly (a drag) are gathered.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        if (m_preview && m_previewBuilt && m_preview->IsPaused())
            m_preview->Seek(m_preview->ShownPosition());
    });
}

CCropDlg::~CCropDlg()
{
    ReleasePreview();
}

void CCropDlg::BuildWindow()
{
    // Builds every control once, at the skin's fixed window positions. Later methods use the
    // member pointers set here (m_sourcePane, m_tabs, m_range and the rest) without null checks,
    // so this must run before any of them.
    AddTitle(windowTitle(), Q(kTitleText));
    auto* minimize = AddButton(QStringLiteral("min.png"), Q(kMin), QStringLiteral("Minimize"));
    minimize->setObjectName(QStringLiteral("minimize"));
    minimize->setFocusPolicy(Qt::NoFocus);
    // Title bar buttons take no focus, so keyboard focus stays in the editor's controls.
    connect(minimize, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    auto* close = AddButton(QStringLiteral("close.png"), Q(kClose), QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("close"));
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);

    // Tab i shows page i, so this order must follow the page indices kTrimPage, kCropPage and
    // kEffectPage that ShowPage and m_pages use.
    const struct {
        const char* picture;
        skin::Point at;
        const char* name;
        const char* object;
    } tabs[] = {{"trim2.png", kTrimTab, "Trim", "tabTrim"},
                {"crop2.png", kCropTab, "Crop", "tabCrop"},
                {"effect2.png", kEffectTab, "Effect", "tabEffect"}};
    for (int i = 0; i < 3; ++i) {
        m_tabs[i] = AddButton(QString::fromLatin1(tabs[i].picture), Q(tabs[i].at), QString::fromLatin1(tabs[i].name));
        m_tabs[i]->setObjectName(QString::fromLatin1(tabs[i].object));
        // A tab has no tooltip unless it is disabled below, where the tooltip gives the reason.
        m_tabs[i]->setToolTip({});
        connect(m_tabs[i], &QAbstractButton::clicked, this, [this, i] { ShowPage(i); });
    }
    // A copy keeps the disc's pictures as they are: cropping, zooming and adjusting them would
    // need them decoded and encoded again.
    if (IsStreamCopy(m_profile)) {
        const QString why = QStringLiteral("%1 keeps the disc's pictures unchanged: crop, zoom and picture "
                                           "adjustments need a profile that encodes the video.")
                                .arg(QString::fromStdString(FieldText(m_profile.ProfileName)));
        // Only the tabs are disabled here; ShowPage also refuses these pages, so a firstPage
        // pointing at them lands on the trim page.
        for (int i : {int(kCropPage), int(kEffectPage)}) {
            m_tabs[i]->setEnabled(false);
            m_tabs[i]->setToolTip(why);
        }
    }

    // The two panes.
    m_sourcePane = new VideoSurfaceWidget(this);
    m_sourcePane->setObjectName(QStringLiteral("sourcePane"));
    m_sourcePane->setAccessibleName(QStringLiteral("Source picture with the crop frame"));
    m_sourcePane->setGeometry(Q(kSourceArea));
    m_sourcePane->setMouseTracking(true);
    m_sourcePane->installEventFilter(this);
    // With a picture, the frame is drawn over the whole pane. Before one arrives, the placeholder
    // paints the view area dark, adds its note and draws the same frame, so the crop can be set
    // without video.
    m_sourcePane->setOverlay([this](QPainter& p, const QRect&) { DrawCropFrame(p, m_sourcePane->rect(), false); });
    m_sourcePane->setPlaceholder([this](QPainter& p, const QRect& r) { DrawCropFrame(p, r, true); });
    m_resultPane = new VideoSurfaceWidget(this);
    m_resultPane->setObjectName(QStringLiteral("resultPane"));
    m_resultPane->setAccessibleName(QStringLiteral("Result as the file will show it"));
    m_resultPane->setGeometry(Q(kPreviewArea));
    m_resultPane->setOverlay([](QPainter& p, const QRect& target) {
        // The output frame's edge: its black bands would otherwise melt into the pane.
        p.setPen(QPen(QColor(255, 255, 255, 70), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(target.adjusted(0, 0, -1, -1));
    });
    m_resultPane->setPlaceholder([](QPainter& p, const QRect& r) {
        p.setPen(QColor(255, 255, 255, 110));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("The converted picture shows here while playing"));
    });

    // Position slider with the trim as its selection, and the range selector under it.
    m_position = new CMySliderCtrl(kPositionId, this);
    m_position->setObjectName(QStringLiteral("position"));
    m_position->setAccessibleName(QStringLiteral("Position"));
    m_position->move(kPositionSlider.x, kPositionSlider.y);
    m_position->SetImage(Skin().Path(QStringLiteral("sliderbk_crop1.png")), Skin().Path(QStringLiteral("sliderbk_crop2.png")),
                         Skin().Path(QStringLiteral("thumb.png")));
    m_position->SetMode(SliderModel::kIndependent);
    m_position->SetRange(0, editor_range::kSliderUnits);
    // Seeking waits until the thumb is released rather than following every move. While playing,
    // onTimer moves the thumb to the shown position.
    connect(m_position, &CMySliderCtrl::Released, this, [this](int) { Seek(m_position->GetPos()); });
    m_range = new CMySelectCtrl(this);
    m_range->setObjectName(QStringLiteral("range"));
    m_range->setAccessibleName(QStringLiteral("Trim range"));
    m_range->setGeometry(Q(kRangeSelector));
    m_range->SetImage(Skin().Path(QStringLiteral("select.png")));
    // Uses the same 0..kSliderUnits range as the position slider, so marker fractions and the
    // slider's selection line up.
    m_range->SetRange(0, editor_range::kSliderUnits);
    connect(m_range, &CMySelectCtrl::RangeChanged, this, &CCropDlg::RangeMoved);

    // Transport.
    m_play = AddButton(QStringLiteral("play.png"), Q(kPlay), QStringLiteral("Play"));
    m_play->setObjectName(QStringLiteral("play"));
    connect(m_play, &QAbstractButton::clicked, this, &CCropDlg::Play);
    // Play and Pause sit on the same spot, kPlay; ShowPlaying keeps one of them visible.
    m_pause = AddButton(QStringLiteral("pause.png"), Q(kPlay), QStringLiteral("Pause"));
    m_pause->setObjectName(QStringLiteral("pause"));
    m_pause->hide();
    connect(m_pause, &QAbstractButton::clicked, this, &CCropDlg::Pause);
    auto* back = AddButton(QStringLiteral("frameback.png"), Q(kFrameBack), QStringLiteral("One frame back (Left)"));
    back->setObjectName(QStringLiteral("frameBack"));
    connect(back, &QAbstractButton::clicked, this, [this] { StepFrame(-1); });
    auto* forward = AddButton(QStringLiteral("framenext.png"), Q(kFrameForward), QStringLiteral("One frame forward (Right)"));
    forward->setObjectName(QStringLiteral("frameForward"));
    connect(forward, &QAbstractButton::clicked, this, [this] { StepFrame(1); });
    auto* goStart = AddButton(QStringLiteral("nextframe.png"), Q(kNextFrame), QStringLiteral("Go to the selection start"));
    goStart->setObjectName(QStringLiteral("goToStart"));
    connect(goStart, &QAbstractButton::clicked, this, &CCropDlg::GoToSelectionStart);
    auto* markIn = AddButton(QStringLiteral("makein.png"), Q(kMarkIn), QStringLiteral("Mark in"));
    markIn->setObjectName(QStringLiteral("markIn"));
    connect(markIn, &QAbstractButton::clicked, this, &CCropDlg::MarkIn);
    auto* markOut = AddButton(QStringLiteral("makeout.png"), Q(kMarkOut), QStringLiteral("Mark out"));
    markOut->setObjectName(QStringLiteral("markOut"));
    connect(markOut, &QAbstractButton::clicked, this, &CCropDlg::MarkOut);
    m_time = AddText({}, Q(kTimeText));
    m_time->setObjectName(QStringLiteral("time"));
    m_time->SetTextColor(QColor(73, 73, 73));
    m_time->setFont(SkinFont(skin::kFontPixelSize, QFont::Medium));

    m_volume = new CMySliderCtrl(kVolumeId, this);
    m_volume->setObjectName(QStringLiteral("volume"));
    m_volume->setAccessibleName(QStringLiteral("Volume"));
    m_volume->move(kVolumeSlider.x, kVolumeSlider.y);
    m_volume->SetImage(Skin().Path(QStringLiteral("sliderbk1.png")), Skin().Path(QStringLiteral("sliderbk2.png")),
                       Skin().Path(QStringLiteral("thumb.png")));
    m_volume->SetRange(0, editor_range::kVolumeMax);
    // The volume changes while the thumb moves, through SliderMoved with kVolumeId.
    connect(m_volume, &CMySliderCtrl::PositionChanging, this, &CCropDlg::SliderMoved);

    // Pages.
    for (int i = 0; i < 3; ++i) {
        // All three pages cover kPageArea and only the current one is visible. Their controls are
        // placed with OnPage, in page coordinates.
        m_pages[i] = new QWidget(this);
        m_pages[i]->setGeometry(Q(kPageArea));
        m_pages[i]->setAutoFillBackground(false);
    }
    m_pages[kTrimPage]->setObjectName(QStringLiteral("trimPage"));
    m_pages[kCropPage]->setObjectName(QStringLiteral("cropPage"));
    m_pages[kEffectPage]->setObjectName(QStringLiteral("effectPage"));
    BuildTrimPage(m_pages[kTrimPage]);
    BuildCropPage(m_pages[kCropPage]);
    BuildEffectPage(m_pages[kEffectPage]);

    auto* reset = AddButton(QStringLiteral("reset.png"), Q(kReset), QStringLiteral("Reset"));
    reset->setObjectName(QStringLiteral("reset"));
    connect(reset, &QAbstractButton::clicked, this, &CCropDlg::ResetPage);
    auto* ok = AddButton(QStringLiteral("ok2.png"), Q(kOk), QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("ok"));
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    auto* cancel = AddButton(QStringLiteral("cancel.png"), Q(kCancel), QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    SetDefaultButton(ok);
    // Hidden until SetApplyToOthers supplies a callback.
    m_applyAll = AddButton(QStringLiteral("applyall.png"), Q(kApplyAll), QStringLiteral("Apply to all checked titles"));
    m_applyAll->setObjectName(QStringLiteral("applyAll"));
    m_applyAll->setToolTip(QStringLiteral("Gives every checked title this crop, zoom, picture and volume"));
    m_applyAll->hide();
    connect(m_applyAll, &QAbstractButton::clicked, this, &CCropDlg::ApplyToAllChecked);
    m_applyNote = AddText(QString(), Q(kApplyNote), true);
    m_applyNote->setObjectName(QStringLiteral("applyNote"));
    // Every skin button, including those on the pages, passes its key presses through eventFilter,
    // which keeps Left and Right for frame stepping.
    for (CMyButton* b : findChildren<CMyButton*>())
        b->installEventFilter(this);
}

void CCropDlg::SetApplyToOthers(ApplyToOthers apply)
{
    m_applyToOthers = std::move(apply);
    // An empty callback hides the button; a set one shows it.
    m_applyAll->setVisible(static_cast<bool>(m_applyToOthers));
}

void CCropDlg::ApplyToAllChecked()
{
    if (!m_applyToOthers)
        return;
    // The model is written into a copy, so the entry itself changes only when the dialog is
    // accepted. Only the copy's picture settings go to the callback, which returns how many titles
    // it changed.
    ClipItem shown = m_entry;
    m_model.WriteTo(&shown);
    const int changed = m_applyToOthers(shown.picture);
    // 0, 1 and several titles each get their own wording.
    m_applyNote->setText(changed == 0   ? QStringLiteral("No other title is checked.")
                         : changed == 1 ? QStringLiteral("Applied to 1 other title.")
                                        : QStringLiteral("Applied to %1 other titles.").arg(changed));
}

void CCropDlg::BuildTrimPage(QWidget* page)
{
    auto label = [&](const QString& text, const skin::Rect& r) {
        auto* l = new CMyStatic(text, page);
        l->SetTextColor(SkinColor(skin::color::kInkSoft));
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setGeometry(OnPage(r));
        return l;
    };
    // hh:mm:ss, hours of any length.
    const QRegularExpression pattern(QStringLiteral("\\d{0,4}(:\\d{0,2}(:\\d{0,2})?)?"));
    // Input that passes while typing: "", "1", "01:2", "1:05:30"; "1:5:3:2" is refused.
    auto edit = [&](const skin::Rect& r, const char* object, const QString& name) {
        auto* e = new QLineEdit(page);
        e->setObjectName(QString::fromLatin1(object));
        e->setAccessibleName(name);
        e->setGeometry(OnPage(r));
        // The validator is parented to the box, which owns it from then on.
        e->setValidator(new QRegularExpressionValidator(pattern, e));
        e->setAlignment(Qt::AlignCenter);
        StyleInput(e);
        return e;
    };
    label(QStringLiteral("Start:"), kStartLabel)->setBuddy(m_startEdit = edit(kStartEdit, "startEdit", QStringLiteral("Start")));
    label(QStringLiteral("End:"), kEndLabel)->setBuddy(m_endEdit = edit(kEndEdit, "endEdit", QStringLiteral("End")));
    label(QStringLiteral("Length:"), kLengthLabel)->setBuddy(m_lengthEdit = edit(kLengthEdit, "lengthEdit", QStringLiteral("Length")));
    // Length follows from start and end, so it cannot be typed. ClickFocus keeps Tab from stopping
    // on it.
    m_lengthEdit->setReadOnly(true);
    m_lengthEdit->setFocusPolicy(Qt::ClickFocus);
    // Return in a box, or leaving it, applies it (the window's filter), as Set does; Return
    // does not press OK.
    for (QLineEdit* e : {m_startEdit, m_endEdit, m_lengthEdit})
        e->installEventFilter(this);

    auto button = [&](const QString& picture, const skin::Point& at, const QString& name, const char* object) {
        auto* b = new CMyButton(name, page);
        // When the picture cannot be set, the button still appears, at 40 x 24 pixels.
        if (!b->SetImage(Skin().Path(picture), OnPage(at).x(), OnPage(at).y()))
            b->setGeometry(QRect(OnPage(at), QSize(40, 24)));
        b->setObjectName(QString::fromLatin1(object));
        b->setToolTip(name);
        return b;
    };
    connect(button(QStringLiteral("ok.png"), kSetStart, QStringLiteral("Set the start"), "setStart"), &QAbstractButton::clicked,
            this, &CCropDlg::SetStartFromEdit);
    connect(button(QStringLiteral("ok.png"), kSetEnd, QStringLiteral("Set the end"), "setEnd"), &QAbstractButton::clicked, this,
            &CCropDlg::SetEndFromEdit);
    connect(button(QStringLiteral("here_start.png"), kStartHere, QStringLiteral("Start at the picture shown"), "startHere"),
            &QAbstractButton::clicked, this, &CCropDlg::SetStartHere);
    connect(button(QStringLiteral("here_end.png"), kEndHere, QStringLiteral("End at the picture shown"), "endHere"),
            &QAbstractButton::clicked, this, &CCropDlg::SetEndHere);
    // A copy is not decoded: it can only start on a key picture.
    auto* hint = label(IsStreamCopy(m_profile) ? QStringLiteral("A copy is cut at key pictures (every half second).")
                                               : QStringLiteral("Or drag the markers under the position slider."),
                       kTrimHint);
    hint->setObjectName(QStringLiteral("trimHint"));
    hint->SetTextColor(SkinColor(skin::color::kInkFaint));
}

void CCropDlg::BuildCropPage(QWidget* page)
{
    auto label = [&](const QString& text, const QRect& r) {
        auto* l = new CMyStatic(text, page);
        l->SetTextColor(SkinColor(skin::color::kInkSoft));
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setGeometry(r);
        return l;
    };
    m_zoom = new QComboBox(page);
    m_zoom->setObjectName(QStringLiteral("zoom"));
    m_zoom->setAccessibleName(QStringLiteral("Zoom"));
    // The item order must follow the zoom mode values: FillCrop selects item zoomMode, and
    // ZoomChosen passes the chosen item's index as the mode.
    m_zoom->addItems({QStringLiteral("Keep Original"), QStringLiteral("Full Screen"), QStringLiteral("16:9"), QStringLiteral("4:3")});
    m_zoom->setGeometry(OnPage(kZoomCombo));
    StyleInput(m_zoom);
    label(QStringLiteral("Zoom:"), OnPage(kZoomLabel))->setBuddy(m_zoom);
    connect(m_zoom, &QComboBox::activated, this, &CCropDlg::ZoomChosen);

    const char* names[4] = {"Left", "Top", "Right", "Bottom"};
    const char* objects[4] = {"cropLeft", "cropTop", "cropRight", "cropBottom"};
    for (int i = 0; i < 4; ++i) {
        const int x = kCropColumnsLeft + i * kCropColumnStep;
        auto* spin = new QSpinBox(page);
        spin->setObjectName(QString::fromLatin1(objects[i]));
        spin->setAccessibleName(QString::fromLatin1(names[i]));
        // Any number may be typed; the crop rules bring it back inside the picture.
        spin->setRange(0, 9999);
        // Without keyboard tracking, valueChanged fires only on Return, on leaving the box or on
        // the arrows, not on each digit typed. A half-typed number therefore never reaches the
        // model.
        spin->setKeyboardTracking(false);
        spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // kRow1 and the column positions are window coordinates, shifted into the page as OnPage
        // does.
        spin->setGeometry(QRect(x + kCropLabelWidth, kRow1, kCropEditWidth, kEditHeight).translated(-kPageArea.x, -kPageArea.y));
        StyleInput(spin);
        label(QString::fromLatin1(names[i]) + QLatin1Char(':'),
              QRect(x, kRow1, kCropLabelWidth, kEditHeight).translated(-kPageArea.x, -kPageArea.y))
            ->setBuddy(spin);
        // Edge i follows the names Left, Top, Right, Bottom, the same order FillCrop writes the
        // crop's edges in.
        const auto edge = static_cast<ClipEditModel::Edge>(i);
        // valueChanged also fires when FillCrop sets the boxes; m_filling makes CropEdgeTyped
        // ignore those.
        connect(spin, &QSpinBox::valueChanged, this, [this, edge](int value) { CropEdgeTyped(edge, value); });
        spin->installEventFilter(this);
        m_cropEdits[i] = spin;
    }

    m_aspectLock = new CMyCheckBox({}, page);
    m_aspectLock->setObjectName(QStringLiteral("aspectLock"));
    m_aspectLock->SetImage(Skin().Path(QStringLiteral("checkstates.png")));
    m_aspectLock->setGeometry(OnPage(kAspectLock));
    connect(m_aspectLock, &QAbstractButton::toggled, this, &CCropDlg::AspectLockToggled);

    m_autoButton = new CMyButton(QStringLiteral("Auto"), page);
    m_autoButton->setObjectName(QStringLiteral("autoCrop"));
    m_autoButton->setToolTip(QStringLiteral("Crop away the black bands around the picture"));
    m_autoButton->SetImage(Skin().Path(QStringLiteral("auto.png")), OnPage(kAutoCrop).x(), OnPage(kAutoCrop).y());
    // Hidden until SetAutoCropFinder supplies a finder.
    m_autoButton->hide();
    connect(m_autoButton, &QAbstractButton::clicked, this, &CCropDlg::AutoCrop);

    m_outputText = label({}, OnPage(kOutputText));
    // m_output is set only in the constructor, so this text is written once.
    m_outputText->setObjectName(QStringLiteral("outputText"));
    m_outputText->setText(QStringLiteral("Output picture: %1 x %2 (%3)")
                              .arg(m_output.width)
                              .arg(m_output.height)
                              .arg(RatioText(m_output.Display())));
}

void CCropDlg::BuildEffectPage(QWidget* page)
{
    // Index i here is also the index into m_effects and m_effectValues: 0 brightness, 1
    // saturation, 2 hue, as FillEffects expects.
    const struct {
        int id;
        const char* name;
        const char* object;
        int maximum;
    } effects[3] = {{kBrightnessId, "Brightness", "brightness", editor_range::kBrightnessMax},
                    {kSaturationId, "Saturation", "saturation", editor_range::kSaturationMax},
                    {kContrastId, "Hue", "contrast", editor_range::kHueSliderMax}};
    for (int i = 0; i < 3; ++i) {
        // Page coordinates. The value label takes the right 60 pixels above the slider and the
        // name takes the rest.
        const int x = kEffectColumnsLeft + i * kEffectColumnStep - kPageArea.x;
        auto* name = new CMyStatic(QString::fromLatin1(effects[i].name), page);
        name->SetTextColor(SkinColor(skin::color::kInkSoft));
        name->setGeometry(x, kEffectLabelTop - kPageArea.y, kEffectSlider.width - 60, 20);
        auto* value = new CMyStatic({}, page);
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        value->setGeometry(x + kEffectSlider.width - 60, kEffectLabelTop - kPageArea.y, 60, 20);
        value->setObjectName(QString::fromLatin1(effects[i].object) + QStringLiteral("Value"));
        auto* slider = new CMySliderCtrl(effects[i].id, page);
        slider->setObjectName(QString::fromLatin1(effects[i].object));
        slider->setAccessibleName(QString::fromLatin1(effects[i].name));
        slider->move(x, kEffectSliderTop - kPageArea.y);
        slider->SetImage(Skin().Path(QStringLiteral("bg2-2.png")), Skin().Path(QStringLiteral("bg2-2.png")),
                         Skin().Path(QStringLiteral("kuang-2.png")));
        slider->SetMode(SliderModel::kIndependent);
        // Hue is signed in the model but the slider starts at 0. Its position is hue + kHueOffset,
        // so position 0 stands for -kHueOffset.
        slider->SetRange(0, effects[i].maximum);
        name->setBuddy(slider);
        if (effects[i].id == kContrastId) {
            // The control keeps its old name; what it does is turn the colours.
            slider->setToolTip(QStringLiteral("Turns the colours around the colour wheel (degrees)"));
            slider->setAccessibleDescription(slider->toolTip());
        }
        connect(slider, &CMySliderCtrl::PositionChanging, this, &CCropDlg::SliderMoved);
        m_effects[i] = slider;
        m_effectValues[i] = value;
    }
}

void CCropDlg::SetAutoCropFinder(AutoCropFinder finder)
{
    m_autoCrop = std::move(finder);
    m_autoButton->setVisible(bool(m_autoCrop));
}

// ---- Filling the controls from the model.

void CCropDlg::FillControls()
{
    // Writes every control from the model. The time text is set only while it is empty, so a Reset
    // does not overwrite the position onTimer shows.
    FillTrim();
    m_position->SetSelection(m_model.StartUnits(editor_range::kSliderUnits), m_model.EndUnits(editor_range::kSliderUnits));
    m_range->SetMarkers(m_model.StartFraction(), m_model.EndFraction());
    FillCrop();
    FillEffects();
    m_volume->SetValue(m_model.Picture().volume);
    // A percentage of the neutral volume: a volume of twice kVolumeNeutral reads "Volume 200%".
    m_volume->setToolTip(QStringLiteral("Volume %1%").arg(m_model.Picture().volume * 100 / editor_range::kVolumeNeutral));
    if (m_time->text().isEmpty())
        m_time->setText(Text(ClipEditModel::PositionText(0) + " / " + ClipEditModel::TimeText(m_model.DurationMs())));
}

void CCropDlg::FillTrim()
{
    // All three boxes show h:m:s through TimeText; the length is the model's own value, not
    // computed here.
    m_startEdit->setText(Text(ClipEditModel::TimeText(m_model.StartMs())));
    m_endEdit->setText(Text(ClipEditModel::TimeText(m_model.EndMs())));
    m_lengthEdit->setText(Text(ClipEditModel::TimeText(m_model.LengthMs())));
}

void CCropDlg::FillCrop()
{
    // While set, the spin boxes' valueChanged signals reach CropEdgeTyped and are dropped, so
    // writing the boxes cannot feed back into the model.
    m_filling = true;
    const ZRect crop = m_model.Crop();
    const int values[4] = {crop.left, crop.top, crop.right, crop.bottom};
    for (int i = 0; i < 4; ++i)
        m_cropEdits[i]->setValue(values[i]);
    m_zoom->setCurrentIndex(m_model.Picture().zoomMode);
    // The ratio the aspect lock keeps for this zoom. The label names 16:9 or 4:3 for those zoom
    // modes, and the output's display ratio for the others.
    const double ratio = ZoomPictureRatio(m_output, m_model.Picture().zoomMode);
    const AspectRatio shown = m_model.Picture().zoomMode == Zoom16x9   ? AspectRatio{16, 9}
                              : m_model.Picture().zoomMode == Zoom4x3 ? AspectRatio{4, 3}
                                                                      : m_output.Display();
    m_aspectLock->setText(QStringLiteral("Keep the picture's shape (%1) while dragging").arg(RatioText(shown)));
    // Locking again here picks up a ratio that a new zoom mode changed.
    if (m_aspectLock->isChecked())
        m_tracker.SetAspectLock(ratio);
    m_filling = false;
}

void CCropDlg::FillEffects()
{
    const PictureSettings& p = m_model.Picture();
    m_effects[0]->SetPos(p.brightness);
    m_effects[1]->SetPos(p.saturation);
    m_effects[2]->SetPos(p.hue + editor_range::kHueOffset);
    m_effectValues[0]->setText(QString::number(p.brightness));
    m_effectValues[1]->setText(QString::number(p.saturation));
    // Signed degrees: 12 reads "+12°", -5 reads "-5°", 0 reads "0°".
    m_effectValues[2]->setText(QStringLiteral("%1%2\u00B0").arg(p.hue > 0 ? QStringLiteral("+") : QString()).arg(p.hue));
}

void CCropDlg::ShowPage(int page)
{
    // Page indices outside trim..effect are ignored. A copy profile always lands on the trim page,
    // and the tab of the shown page is latched.
    if (page < kTrimPage || page > kEffectPage)
        return;
    if (IsStreamCopy(m_profile))
        page = kTrimPage;
    m_page = page;
    for (int i = 0; i < 3; ++i) {
        m_pages[i]->setVisible(i == page);
        m_tabs[i]->SetLatched(i == page);
    }
}

// ---- Playing.

bool CCropDlg::IsPlaying() const
{
    // True only once the preview is built and running, not when it is paused or stopped.
    return m_preview && m_previewBuilt && m_preview->IsRunning();
}

void CCropDlg::showEvent(QShowEvent* event)
{
    CSkinDialog::showEvent(event);
    // Only on the first show. Play is queued, so it runs after the show event has returned and the
    // window is up.
    if (!m_started) {
        m_started = true;
        QMetaObject::invokeMethod(this, &CCropDlg::Play, Qt::QueuedConnection);
    }
}

void CCropDlg::Play()
{
    // The preview is created on the first Play and kept until ReleasePreview. Its message callback
    // records in m_previewSpoke that it has told the user something.
    if (!m_preview) {
        m_preview = std::make_unique<EditorPreview>(
            m_services.registry,
            [this](const std::string& text) {
                m_previewSpoke = true;
                m_services.messages.Show(this, Text(text));
            },
            m_services.audio);
    }
    if (m_previewBuilt && m_preview->IsRunning())
        return;
    // The graph is built on the first Play, after a failed build, and after playback has ended and
    // been stopped (built but neither running nor paused). A paused preview only resumes from
    // where it stands.
    if (!m_previewBuilt || !m_preview->IsPaused()) {
        m_previewSpoke = false;
        const PictureSettings& p = m_model.Picture();
        EditorOutputShape shape;
        shape.width = m_output.width;
        shape.height = m_output.height;
        shape.sample = m_output.sample;
        shape.zoomMode = p.zoomMode;
        m_preview->SetOutputShape(shape);
        m_preview->SetVolume(p.volume);
        m_preview->SetBrightness(p.brightness);
        m_preview->SetSaturation(p.saturation);
        m_preview->SetHue(p.hue);
        // The pane rectangles start at 0,0 because they are in each pane's own coordinates. The
        // notify callback queues onPreviewEvents, so events are handled on the dialog's thread.
        m_previewBuilt = m_preview->Build(m_session.OpenDvdHandle(), m_entry.titleIndex, m_entry.chapterIndex,
                                          m_sourcePane, ZRect{0, 0, kSourceArea.width, kSourceArea.height}, m_resultPane,
                                          ZRect{0, 0, kPreviewArea.width, kPreviewArea.height}, m_model.SourceWidth(),
                                          m_model.SourceHeight(), [this] {
                                              QMetaObject::invokeMethod(this, &CCropDlg::onPreviewEvents,
                                                                        Qt::QueuedConnection);
                                          });
        if (!m_previewBuilt) {
            // Some steps fail without a word of their own; the user still learns why nothing plays.
            if (!m_previewSpoke)
                m_services.messages.Show(this, QStringLiteral("Cannot play this title"));
            return;
        }
        const AspectRatio display = m_preview->SourceDisplayAspect();
        // The aspect the preview reads from the stream replaces the one from the title record, and
        // the view and tracker are laid out again.
        if (!(display == m_sourceDisplay)) {
            m_sourceDisplay = display;
            ComputeView(display);
        }
        // ApplyCrop pushes the model's crop to the new graph before the first picture is sought.
        ApplyCrop();
        m_preview->Seek(0);
        // The audio and subtitle streams selected in the session are the ones previewed.
        m_preview->ChooseStreams(m_session.SelectedAudioStreamId(), m_session.SelectedSubtitleStreamId());
    }
    // On failure, the buttons and the timer stay as they were.
    if (Failed(m_preview->Run()))
        return;
    if (!m_timer.isActive())
        m_timer.start();
    ShowPlaying(true);
}

void CCropDlg::Pause()
{
    // The buttons switch to Play even when there is no preview to pause.
    if (m_preview && m_previewBuilt && !m_preview->IsPaused())
        m_preview->Pause();
    ShowPlaying(false);
}

void CCropDlg::StepFrame(int direction)
{
    // Frame steps need a built preview that is not stopped. A running one is paused first, and
    // onTimer updates the thumb and time at once instead of waiting for the timer.
    if (!m_preview || !m_previewBuilt || m_preview->IsStopped())
        return;
    if (!m_preview->IsPaused())
        Pause();
    m_preview->StepFrame(direction < 0 ? -1 : 1);
    onTimer();
}

void CCropDlg::ShowPlaying(bool playing)
{
    // Hiding the focused button would drop the focus, so focus moves to the button now shown.
    const bool focus = m_play->hasFocus() || m_pause->hasFocus();
    m_play->setVisible(!playing);
    m_pause->setVisible(playing);
    if (focus)
        (playing ? m_pause : m_play)->setFocus();
}

void CCropDlg::onPreviewEvents()
{
    if (!m_preview)
        return;
    int32_t code = 0;
    intptr_t p1 = 0, p2 = 0;
    // Drains every waiting event. At the end of the stream the preview is stopped, not released,
    // and the thumb goes back to 0. The next Play finds it neither running nor paused and builds
    // the graph again.
    while (m_preview->NextEvent(&code, &p1, &p2)) {
        if (code == EC_COMPLETE && !m_preview->IsStopped()) {
            m_preview->Stop();
            m_timer.stop();
            ShowPlaying(false);
            m_position->SetPos(0);
        }
    }
}

void CCropDlg::onTimer()
{
    if (!m_preview || !m_previewBuilt)
        return;
    const double duration = m_preview->Duration();
    // With no duration yet, the thumb and time stay as they are.
    if (duration <= 0)
        return;
    const double position = m_preview->ShownPosition();
    // Position and duration are in seconds: halfway through, the thumb sits at kSliderUnits / 2.
    const int thumb = int(position * editor_range::kSliderUnits / duration);
    if (thumb != m_position->GetPos())
        m_position->SetPos(thumb);
    // The position is rounded to the nearest millisecond; the duration is truncated.
    m_time->setText(Text(ClipEditModel::PositionText(int64_t(position * 1000 + 0.5)) + " / " +
                         ClipEditModel::TimeText(int64_t(duration * 1000))));
}

void CCropDlg::Seek(int sliderPosition)
{
    if (!m_preview || !m_previewBuilt)
        return;
    const double duration = m_preview->Duration();
    // Converts slider units to seconds: kSliderUnits / 4 on a 120 s title seeks to 30 s.
    m_preview->Seek(double(sliderPosition) / editor_range::kSliderUnits * duration);
    onTimer();
}

int64_t CCropDlg::ShownPositionMs()
{
    // Returns 0 without a built preview, so Start here and End here then mark the title's
    // beginning.
    if (!m_preview || !m_previewBuilt)
        return 0;
    return int64_t(m_preview->ShownPosition() * 1000 + 0.5);
}

void CCropDlg::StopPreview()
{
    // Stops playback but keeps the built graph, unlike ReleasePreview.
    m_timer.stop();
    if (m_preview && m_previewBuilt)
        m_preview->Stop();
}

void CCropDlg::ReleasePreview()
{
    // Both timers stop before the preview goes, since onTimer and the refresh lambda use it.
    // m_previewBuilt is cleared so a later Play builds afresh.
    m_timer.stop();
    m_refresh.stop();
    if (m_preview)
        m_preview->ReleaseAll();
    m_preview.reset();
    m_previewBuilt = false;
}

void CCropDlg::done(int result)
{
    // Cancel, Close and Escape leave the entry as it was. Every ending releases the preview before
    // the dialog closes.
    if (result == QDialog::Accepted)
        m_model.WriteTo(&m_entry);
    ReleasePreview();
    CSkinDialog::done(result);
}

// ---- Trim.

void CCropDlg::SetStartFromEdit()
{
    // TrimChanged rewrites the boxes from the model, so they show the times the model kept, not
    // the text as typed.
    m_model.SetStart(ClipEditModel::ParseTime(m_startEdit->text().toStdString()));
    TrimChanged(true);
}

void CCropDlg::SetEndFromEdit()
{
    m_model.SetEnd(ClipEditModel::ParseTime(m_endEdit->text().toStdString()));
    TrimChanged(true);
}

void CCropDlg::SetStartHere()
{
    m_model.SetStart(ShownPositionMs());
    TrimChanged(true);
}

void CCropDlg::SetEndHere()
{
    m_model.SetEnd(ShownPositionMs());
    TrimChanged(true);
}

void CCropDlg::TrimChanged(bool moveMarkers)
{
    // The boxes, the slider selection and, unless the change came from the range control itself,
    // its markers all follow the model.
    FillTrim();
    m_position->SetSelection(m_model.StartUnits(editor_range::kSliderUnits), m_model.EndUnits(editor_range::kSliderUnits));
    if (moveMarkers)
        m_range->SetMarkers(m_model.StartFraction(), m_model.EndFraction());
}

void CCropDlg::RangeMoved(int start, int end)
{
    // The markers already stand where the user put them. The model takes their positions with the
    // control's span, and only the time boxes are rewritten.
    m_model.RangeMoved(start, end, m_range->Model().Maximum() - m_range->Model().Minimum());
    FillTrim();
}

void CCropDlg::GoToSelectionStart()
{
    // The selection start is in the slider's own range and is scaled to kSliderUnits for Seek; an
    // empty range does nothing.
    const SliderModel& slider = m_position->Model();
    const int range = slider.Maximum() - slider.Minimum();
    if (range > 0)
        Seek(slider.SelectionStart() * editor_range::kSliderUnits / range);
}

void CCropDlg::MarkIn()
{
    const SliderModel& slider = m_position->Model();
    // Moves only the position slider's selection start to the range's start marker; the end is
    // passed as -1. The model's trim is not changed.
    m_position->SetSelection(int((slider.Maximum() - slider.Minimum()) * m_range->Model().Start()), -1);
}

void CCropDlg::MarkOut()
{
    const SliderModel& slider = m_position->Model();
    m_position->SetSelection(-1, int((slider.Maximum() - slider.Minimum()) * m_range->Model().End()));
}

// ---- Crop.

void CCropDlg::ComputeView(AspectRatio display)
{
    // Lays out the source picture in kSourceArea at the display aspect, then rebuilds the tracker
    // on that view. This also runs after the preview reports a different aspect.
    m_view = LetterboxRect(Z(kSourceArea), m_model.SourceWidth(), m_model.SourceHeight(), display);
    m_tracker.Init([this] { TrackerMoved(); }, m_view, editor_range::kMinimumCrop, editor_range::kMinimumCrop);
    m_tracker.SetGrabMargins(kGrabInside, kGrabOutside);
    if (m_aspectLock && m_aspectLock->isChecked())
        m_tracker.SetAspectLock(ZoomPictureRatio(m_output, m_model.Picture().zoomMode));
    // The model's crop in source pixels is mapped into view pixels and handed to the tracker
    // relative to the view's top-left corner.
    const ZRect inView = ViewOfCrop(m_model.Crop(), m_model.SourceWidth(), m_model.SourceHeight(), m_view);
    m_tracker.SetRect(Offset(inView, -m_view.left, -m_view.top));
    if (m_sourcePane)
        m_sourcePane->update();
}

void CCropDlg::CropEdgeTyped(ClipEditModel::Edge edge, int value)
{
    if (m_filling)
        return;
    m_model.SetCropEdge(edge, value);
    ApplyCrop();
}

void CCropDlg::ApplyCrop()
{
    // The preview may adjust the crop it is given. The model takes CurrentCrop back, so the boxes
    // and the frame show the crop actually applied.
    if (m_preview && m_previewBuilt) {
        m_preview->SetCrop(m_model.Crop());
        m_model.SetCrop(m_preview->CurrentCrop());
        RefreshPausedPicture();
    }
    FillCrop();
    const ZRect inView = ViewOfCrop(m_model.Crop(), m_model.SourceWidth(), m_model.SourceHeight(), m_view);
    m_tracker.SetRect(Offset(inView, -m_view.left, -m_view.top));
    m_sourcePane->update();
}

void CCropDlg::TrackerMoved()
{
    // Only the edges that moved on screen change: mapping an edge there and back may move it
    // by a source pixel, and dragging one edge must not nudge the others.
    const ZRect shown = ViewOfCrop(m_model.Crop(), m_model.SourceWidth(), m_model.SourceHeight(), m_view);
    const ZRect moved = m_tracker.Rect();
    const ZRect mapped = CropOfView(moved, m_view, m_model.SourceWidth(), m_model.SourceHeight());
    const ZRect old = m_model.Crop();
    // Dragging only the right edge, for example, leaves left, top and bottom at their model
    // values, even where the view-to-source mapping would round them by a pixel.
    const ZRect crop{moved.left == shown.left ? old.left : mapped.left, moved.top == shown.top ? old.top : mapped.top,
                     moved.right == shown.right ? old.right : mapped.right,
                     moved.bottom == shown.bottom ? old.bottom : mapped.bottom};
    // Only a crop that SetCrop reports as changed goes to the preview; the boxes and the frame are
    // refreshed either way.
    if (m_model.SetCrop(crop) && m_preview && m_previewBuilt) {
        m_preview->SetCrop(m_model.Crop());
        RefreshPausedPicture();
    }
    FillCrop();
    m_sourcePane->update();
}

void CCropDlg::ZoomChosen(int index)
{
    // The index is the zoom mode itself, by the combo's item order.
    m_model.SetZoomMode(index);
    if (m_preview && m_previewBuilt) {
        m_preview->SetZoomMode(m_model.Picture().zoomMode);
        RefreshPausedPicture();
    }
    FillCrop();
    // A new zoom mode has a new ratio, so a checked lock reshapes the crop.
    if (m_aspectLock->isChecked())
        AspectLockToggled(true);
}

void CCropDlg::AspectLockToggled(bool on)
{
    if (!on) {
        // A ratio of 0 removes the lock.
        m_tracker.SetAspectLock(0);
        return;
    }
    const double ratio = ZoomPictureRatio(m_output, m_model.Picture().zoomMode);
    m_tracker.SetAspectLock(ratio);
    // The crop takes the shape at once: the largest rectangle of it inside the current one.
    ZRect shaped = FitRatio(float(ratio), m_tracker.Rect());
    if (shaped.Width() < editor_range::kMinimumCrop || shaped.Height() < editor_range::kMinimumCrop)
        shaped = FitRatio(float(ratio), m_view);
    const ZRect crop = CropOfView(shaped, m_view, m_model.SourceWidth(), m_model.SourceHeight());
    // ApplyCrop runs only when the shaped crop changed the model.
    if (m_model.SetCrop(crop))
        ApplyCrop();
}

void CCropDlg::AutoCrop()
{
    if (!m_autoCrop)
        return;
    // The finder reads pictures of the title through the disc handle, so playback pauses while it
    // runs and resumes only if it was playing.
    const bool wasPlaying = IsPlaying();
    if (m_preview && m_previewBuilt)
        m_preview->Pause();
    const std::optional<ZRect> found =
        m_autoCrop(m_session.OpenDvdHandle(), m_entry.titleIndex, m_model.SourceWidth(), m_model.SourceHeight());
    // An empty answer gets a message. A found crop goes to the model first, and then to the
    // preview and the controls through ApplyCrop.
    if (!found)
        m_services.messages.Show(this, QStringLiteral("No picture of this title could be read to find its black bands"));
    else if (m_model.SetCrop(*found))
        ApplyCrop();
    // wasPlaying implies a built preview, so m_preview is set here.
    if (wasPlaying)
        m_preview->Run();
}

void CCropDlg::DrawCropFrame(QPainter& painter, const QRect& widgetRect, bool placeholder)
{
    // Converts window coordinates to pane coordinates: m_view and the crop are laid out at
    // kSourceArea's window position.
    const ZRect view = Offset(m_view, -kSourceArea.x, -kSourceArea.y);
    if (placeholder) {
        // The dark fill stands in for the picture inside the view only, not the whole pane.
        painter.fillRect(Q(view), QColor(0x24, 0x2C, 0x36));
        painter.setPen(QColor(255, 255, 255, 110));
        painter.drawText(widgetRect.adjusted(0, 0, 0, -12), Qt::AlignHCenter | Qt::AlignBottom,
                         QStringLiteral("No picture yet: the crop can still be set"));
    }
    const ZRect crop = Offset(ViewOfCrop(m_model.Crop(), m_model.SourceWidth(), m_model.SourceHeight(), m_view),
                              -kSourceArea.x, -kSourceArea.y);
    const QRect r = Q(crop);
    // What is cut away is dimmed.
    const QColor dim(0, 0, 0, 120);
    const QRect v = Q(view);
    // Four dim bands lie above, below, left and right of the crop, inside the view. QRect's
    // right() and bottom() are the last pixel, hence the + 1.
    painter.fillRect(QRect(v.left(), v.top(), v.width(), r.top() - v.top()), dim);
    painter.fillRect(QRect(v.left(), r.bottom() + 1, v.width(), v.bottom() - r.bottom()), dim);
    painter.fillRect(QRect(v.left(), r.top(), r.left() - v.left(), r.height()), dim);
    painter.fillRect(QRect(r.right() + 1, r.top(), v.right() - r.right(), r.height()), dim);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 0), 2, Qt::DashLine));
    painter.drawRect(r);
    // Eight 7 x 7 handles are centred on the corners and edge midpoints; the centre of the 3 x 3
    // grid is skipped.
    const int xs[3] = {crop.left, (crop.left + crop.right) / 2, crop.right};
    const int ys[3] = {crop.top, (crop.top + crop.bottom) / 2, crop.bottom};
    painter.setPen(QPen(QColor(0, 0, 0, 160), 1));
    painter.setBrush(QColor(255, 255, 0));
    for (int yi = 0; yi < 3; ++yi)
        for (int xi = 0; xi < 3; ++xi)
            if (xi != 1 || yi != 1)
                painter.drawRect(QRect(xs[xi] - 3, ys[yi] - 3, 7, 7));
}

// ---- Effects, volume, Reset.

void CCropDlg::SliderMoved(int controlId, int value)
{
    switch (controlId) {
    case kVolumeId:
        // The tooltip and the preview read the volume back from the model.
        m_model.SetVolume(value);
        m_volume->setToolTip(QStringLiteral("Volume %1%").arg(m_model.Picture().volume * 100 / editor_range::kVolumeNeutral));
        if (m_preview)
            m_preview->SetVolume(m_model.Picture().volume);
        // Volume needs no picture refresh, so it returns before FillEffects.
        return;
    case kSaturationId:
        m_model.SetSaturation(value);
        if (m_preview)
            m_preview->SetSaturation(m_model.Picture().saturation);
        break;
    case kBrightnessId:
        m_model.SetBrightness(value);
        if (m_preview)
            m_preview->SetBrightness(m_model.Picture().brightness);
        break;
    case kContrastId:
        // The slider position less kHueOffset gives the signed hue.
        m_model.SetHue(value - editor_range::kHueOffset);
        if (m_preview)
            m_preview->SetHue(m_model.Picture().hue);
        break;
    // Other ids are not this dialog's sliders.
    default: return;
    }
    FillEffects();
    RefreshPausedPicture();
}

void CCropDlg::ResetPage()
{
    // Resets only the current page's settings, and on the trim page also puts the markers at both
    // ends. The crop page then pushes the reset crop to the preview through ApplyCrop.
    m_model.Reset(m_page);
    if (m_page == kTrimPage) {
        m_range->SetMarkers(0.0, 1.0);
        m_position->SetSelection(m_model.StartUnits(editor_range::kSliderUnits), m_model.EndUnits(editor_range::kSliderUnits));
    }
    FillControls();
    ApplyPictureToPreview();
    if (m_page == kCropPage)
        ApplyCrop();
}

void CCropDlg::ApplyPictureToPreview()
{
    // Volume and effects go to any preview, built or not; zoom and the paused refresh go only to a
    // built one.
    if (!m_preview)
        return;
    const PictureSettings& p = m_model.Picture();
    m_preview->SetVolume(p.volume);
    m_preview->SetBrightness(p.brightness);
    m_preview->SetSaturation(p.saturation);
    m_preview->SetHue(p.hue);
    if (m_previewBuilt) {
        m_preview->SetZoomMode(p.zoomMode);
        RefreshPausedPicture();
    }
}

void CCropDlg::RefreshPausedPicture()
{
    // Restarting the single-shot timer on every change means a burst of changes seeks only once,
    // kRefreshMs after the last.
    if (m_preview && m_previewBuilt && m_preview->IsPaused())
        m_refresh.start();
}

ZRect CCropDlg::ResultPictureRect() const
{
    // Where the result picture lands in the preview area for the output shape, zoom, crop and
    // source aspect.
    return ZoomRect(Z(kPreviewArea), m_output, m_model.Picture().zoomMode, m_model.Crop(), m_model.SourceWidth(),
                    m_model.SourceHeight(), m_sourceDisplay);
}

// ---- Keyboard and mouse.

void CCropDlg::keyPressEvent(QKeyEvent* event)
{
    // Left and Right without modifiers step frames; any other key, or one with a modifier, goes to
    // the skin dialog.
    if (event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Left: StepFrame(-1); return;
        case Qt::Key_Right: StepFrame(1); return;
        default: break;
        }
    }
    CSkinDialog::keyPressEvent(event);
}

bool CCropDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving a time box after typing in it applies the time, as Return does.
    if (event->type() == QEvent::FocusOut) {
        // isModified is set only by typing since the last setText, so text written by FillTrim
        // does not count as an edit.
        if (watched == m_startEdit && m_startEdit->isModified())
            SetStartFromEdit();
        else if (watched == m_endEdit && m_endEdit->isModified())
            SetEndFromEdit();
    }
    // Return in a time or crop box applies what was typed there and goes no further.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_startEdit) {
                SetStartFromEdit();
                return true;
            }
            if (watched == m_endEdit) {
                SetEndFromEdit();
                return true;
            }
            if (watched == m_lengthEdit)
                return true;
            if (auto* spin = qobject_cast<QSpinBox*>(watched)) {
                // Commits the typed number; with keyboard tracking off, this is what emits
                // valueChanged.
                spin->interpretText();
                return true;
            }
        }
    }
    // Buttons leave the arrow keys to the window: they step frames.
    if (event->type() == QEvent::KeyPress && qobject_cast<CMyButton*>(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) && key->modifiers() == Qt::NoModifier) {
            keyPressEvent(key);
            return true;
        }
        return false;
    }
    // Everything below concerns mouse use on the source pane only.
    if (watched != m_sourcePane)
        return CSkinDialog::eventFilter(watched, event);
    auto point = [this](QEvent* e) {
        // Converts pane coordinates to window coordinates, the ones m_view and the tracker use.
        const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint() + m_sourcePane->pos();
        return CropTracker::Point{p.x(), p.y()};
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // A double click starts a drag just as a single press does.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            QWidget* grabber = QWidget::mouseGrabber();
            // The tracker is also told whether another widget holds the mouse grab.
            m_tracker.BeginDrag(point(event), grabber && grabber != m_sourcePane);
        }
        // The video is no handle for moving the window.
        return true;
    }
    case QEvent::MouseMove:
        if (m_tracker.Dragging()) {
            m_tracker.DragTo(point(event));
        } else {
            // When not dragging, the cursor shows what a press here would do.
            const CropTracker::Cursor cursor = m_tracker.UpdateCursor(point(event));
            if (cursor == CropTracker::Cursor::Default)
                m_sourcePane->unsetCursor();
            else
                m_sourcePane->setCursor(CursorShape(cursor));
        }
        return true;
    case QEvent::MouseButtonRelease:
        // Only a left-button release ends a drag.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_tracker.Dragging())
            m_tracker.EndDrag(point(event));
        return true;
    case QEvent::Leave:
        if (!m_tracker.Dragging())
            m_sourcePane->unsetCursor();
        // Leave goes on to normal handling as well.
        return false;
    default: return false;
    }
}
