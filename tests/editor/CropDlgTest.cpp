// The clip editor's window under the offscreen platform: the trim, crop and effect rules
// through its controls, Reset, Cancel and OK, and, playing the authored sample disc (NTSC
// 16:9, Title_01 of 8 s), both panes, the crop frame dragged with the mouse, the zoom, frame
// steps, "start here", the aspect lock and the volume heard; on a disc of two MPEG audio
// tracks, the chosen one heard.
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "EditorFixture.h"
#include "preview/EditorPreview.h"
#include "ui/CMyButton.h"
#include "ui/CMyCheckBox.h"
#include "ui/CMySelectCtrl.h"
#include "ui/CMySliderCtrl.h"
#include "ui/CMyStatic.h"
#include "ui/media/VideoSurfaceWidget.h"

using namespace editortest;

namespace {

// Looks up a descendant widget of type T by object name; qFatal aborts the run when none is found,
// so a renamed or retyped control stops the test at once with its name in the message.
template <typename T>
T* Child(QWidget* window, const char* name)
{
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

// Presses and releases the left button at the centre of the named CMyButton, so the button's own
// mouse handling runs as it would for a user; the named widget must be a CMyButton or Child
// aborts.
void Click(QWidget* window, const char* button)
{
    QWidget* b = Child<CMyButton>(window, button);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
}

// Ctrl+A selects the box's whole text so the typed text replaces the old value rather than adding
// to it; Return then applies it. Only key events are sent, so this serves both the time line edits
// and the crop spin boxes.
void Type(QWidget* window, const char* edit, const QString& text)
{
    QWidget* e = window->findChild<QWidget*>(QString::fromLatin1(edit));
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

// Field-by-field equality for QVERIFY, paired with Show below for the failure text.
bool Same(const ZRect& a, const ZRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Formats a rectangle as "(left, top, right, bottom)" for QVERIFY2 messages.
QString Show(const ZRect& r) { return QStringLiteral("(%1, %2, %3, %4)").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom); }

// qGray weights red, green and blue into a single 0 to 255 brightness, so dark and bright areas of
// a grabbed pane can be told apart with one threshold.
int Luma(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)); }

}  // namespace

// Each test slot gets a fresh Bench from init and drops it in cleanup, so no slot sees another's
// session, messages or sound.
class CropDlgTest : public QObject {
    Q_OBJECT

private:
    // Holds the services, the disc session, the posted messages and the captured sound;
    // chosenMpegAudioTrackIsHeard replaces it with a bench on a different disc.
    std::unique_ptr<Bench> bench;
    // A copy of the first session entry's clip; the editor is built on this member, and
    // cancelLeavesTheEntryAndOkWritesIt checks that OK writes back into it while Cancel does not.
    ClipItem entry;

    // Builds the editor on the given page without showing it, so nothing plays; the rule tests use
    // this and drive the controls directly.
    std::unique_ptr<CCropDlg> Open(int page)
    {
        return std::make_unique<CCropDlg>(bench->Services(), bench->Session(), entry, Mp4Profile(), page);
    }
    // Shows the editor and waits until both panes have shown pictures.
    std::unique_ptr<CCropDlg> Playing(int page)
    {
        // Shown, so playback starts; the panes count the pictures they take.
        auto editor = Open(page);
        editor->show();
        // qWaitFor keeps processing events while it polls, so decoding and painting go on; more
        // than 10 pictures in each pane, within 10 s, counts as playing.
        const bool moving = QTest::qWaitFor([&] {
            return editor->SourcePane()->picturesTaken() > 10 && editor->ResultPane()->picturesTaken() > 10;
        }, 10000);
        // On a timeout the bench's messages are logged joined by "; " and null is returned, so the
        // caller's QVERIFY(editor) fails with the reason already printed.
        if (!moving)
            qWarning("no pictures: %s", qPrintable(bench->Messages().texts.join(QStringLiteral("; "))));
        return moving ? std::move(editor) : nullptr;
    }

private slots:
    void init()
    {
        // Every slot starts from a newly loaded disc.
        bench = std::make_unique<Bench>();
        QVERIFY(bench->Loaded());
        entry = bench->Session().Entries().front().clip;
        // The trim tests type 00:00:07 and 00:00:09, so the first title must be longer than 7 s.
        QVERIFY(entry.lengthMs > 7000);
    }
    // Releasing the bench here ends its playback and sound before the next slot builds a new one.
    void cleanup() { bench.reset(); }

    void trimTimesAreClamped()
    {
        auto editor = Open(kTrimPage);
        QCOMPARE(editor->Page(), int(kTrimPage));
        // With start 0, an end of 7 s gives a length of 7 s, which the length box shows at once.
        Type(editor.get(), "endEdit", QStringLiteral("00:00:07"));
        QCOMPARE(editor->Model().EndMs(), int64_t(7000));
        QCOMPARE(Child<QLineEdit>(editor.get(), "lengthEdit")->text(), QStringLiteral("00:00:07"));
        // A start after the end becomes end - 1 s (Return in the box applies it, as Set does).
        Type(editor.get(), "startEdit", QStringLiteral("00:00:09"));
        // The typed 9 s start lies after the 7 s end, so it becomes 7000 - 1000 = 6000 ms, leaving
        // 1000 ms.
        QCOMPARE(editor->Model().StartMs(), int64_t(6000));
        QCOMPARE(editor->Model().LengthMs(), int64_t(1000));
        QCOMPARE(Child<QLineEdit>(editor.get(), "startEdit")->text(), QStringLiteral("00:00:06"));
        // Return applies the box only; it must not reach the dialog's default button.
        QVERIFY(editor->result() != int(QDialog::Accepted));   // Return did not press OK
        // An end before the start becomes start + 1 s, through the Set button.
        Child<QLineEdit>(editor.get(), "endEdit")->setText(QStringLiteral("00:00:02"));
        Click(editor.get(), "setEnd");
        // The 2 s end lies before the 6 s start, so it becomes 6000 + 1000 = 7000 ms.
        QCOMPARE(editor->Model().EndMs(), int64_t(7000));
        // The position slider's selection and the range markers follow.
        auto* position = Child<CMySliderCtrl>(editor.get(), "position");
        // The position slider runs in thousandths of the clip: for an 8000 ms clip a 6000 ms start
        // is 6000 / 8000 * 1000 = 750 units, computed in float as the editor does.
        QCOMPARE(position->Model().SelectionStart(), int(6000.0f / float(entry.lengthMs) * 1000));
        auto* range = Child<CMySelectCtrl>(editor.get(), "range");
        // The range selector holds fractions of the clip from 0 to 1, so the start is compared as
        // 6000 / length.
        QVERIFY(qAbs(range->Model().Start() - 6000.0 / double(entry.lengthMs)) < 1e-9);
    }

    void startMarkerDraggedToZeroIsNotApplied()
    {
        auto editor = Open(kTrimPage);
        auto* range = Child<CMySelectCtrl>(editor.get(), "range");
        const QPoint marker = range->StartMarkerRect().center();
        // Drag the start marker to the middle, then fully to the left.
        Mouse(range, QEvent::MouseButtonPress, marker, true);
        Mouse(range, QEvent::MouseMove, QPoint(range->width() / 2, marker.y()), true);
        const int64_t middle = editor->Model().StartMs();
        // More than a third of the clip shows that the drag to the middle really moved the start.
        QVERIFY(middle > entry.lengthMs / 3);
        Mouse(range, QEvent::MouseMove, QPoint(0, marker.y()), true);
        Mouse(range, QEvent::MouseButtonRelease, QPoint(0, marker.y()), false);
        // The selector itself shows its marker at 0, but the model keeps the middle start because
        // a start reported as 0 is not applied.
        QCOMPARE(range->Model().Start(), 0.0);
        QCOMPARE(editor->Model().StartMs(), middle);
        QCOMPARE(editor->Model().EndMs(), entry.lengthMs);
        // Mark in copies the range selector's start onto the position slider's selection.
        Click(editor.get(), "markIn");
        // Mark in copies the selector's 0, not the model's start, onto the slider's selection.
        QCOMPARE(Child<CMySliderCtrl>(editor.get(), "position")->Model().SelectionStart(), 0);
    }

    void cropEditsAreClamped()
    {
        auto editor = Open(kCropPage);
        Type(editor.get(), "cropRight", QStringLiteral("700"));
        // Left 800 with right 700 is stored as 700 - 1 = 699, and the spin box is rewritten to
        // match.
        Type(editor.get(), "cropLeft", QStringLiteral("800"));
        QCOMPARE(editor->Model().Crop().left, 699);
        QCOMPARE(editor->Model().Crop().right, 700);
        QCOMPARE(Child<QSpinBox>(editor.get(), "cropLeft")->value(), 699);
        // Beyond the picture: the part inside is kept.
        Type(editor.get(), "cropBottom", QStringLiteral("900"));
        // A bottom of 900 on a 480-line picture keeps only the part inside, so the box shows 480.
        QCOMPARE(Child<QSpinBox>(editor.get(), "cropBottom")->value(), 480);
        QVERIFY(editor->result() != int(QDialog::Accepted));
        // The tracker follows the typed crop.
        const ZRect expected = ViewOfCrop(editor->Model().Crop(), 720, 480, editor->SourceView());
        QVERIFY2(Same(editor->Tracker().Rect(), expected), qPrintable(Show(editor->Tracker().Rect())));
    }

    void autoCropTakesTheFoundBandsOrSaysWhyNot()
    {
        auto editor = Open(kCropPage);
        // Without a finder the auto-crop button is hidden.
        QVERIFY(!Child<CMyButton>(editor.get(), "autoCrop")->isVisibleTo(editor.get()));  // no finder, no button
        int asked = -1;
        // The finder records the title it is asked about and returns bands of 60 rows at top and
        // bottom; on 480 lines that is a crop from 60 to 420.
        editor->SetAutoCropFinder([&](DvdHandle, int titleIndex, int32_t width, int32_t height) -> std::optional<ZRect> {
            asked = titleIndex;
            return ZRect{0, 60, width, height - 60};
        });
        QVERIFY(Child<CMyButton>(editor.get(), "autoCrop")->isVisibleTo(editor.get()));
        Click(editor.get(), "autoCrop");
        QCOMPARE(asked, entry.titleIndex);
        QCOMPARE(editor->Model().Crop().top, 60);
        QCOMPARE(editor->Model().Crop().bottom, 420);
        QCOMPARE(Child<QSpinBox>(editor.get(), "cropTop")->value(), 60);
        // A crop that was found posts no message.
        QVERIFY(bench->Messages().texts.isEmpty());
        // A title whose pictures cannot be read: the crop stays and the user is told.
        editor->SetAutoCropFinder([](DvdHandle, int, int32_t, int32_t) -> std::optional<ZRect> { return std::nullopt; });
        Click(editor.get(), "autoCrop");
        QCOMPARE(editor->Model().Crop().top, 60);
        QCOMPARE(bench->Messages().texts.size(), 1);
    }

    void resetSetsEachPagesValues()
    {
        auto editor = Open(kEffectPage);
        Child<CMySliderCtrl>(editor.get(), "brightness")->ChoosePosition(200);
        Child<CMySliderCtrl>(editor.get(), "saturation")->ChoosePosition(100);
        Child<CMySliderCtrl>(editor.get(), "contrast")->ChoosePosition(300);
        Child<CMySliderCtrl>(editor.get(), "volume")->ChoosePosition(400);
        // The slider named contrast drives the hue: its position less 180 is the hue, so 300 gives
        // 120, shown as "+120°".
        QCOMPARE(editor->Model().Picture().hue, 120);
        QCOMPARE(Child<CMyStatic>(editor.get(), "contrastValue")->text(), QStringLiteral("+120\u00B0"));
        Click(editor.get(), "reset");
        // Reset on the effect page restores brightness 128, saturation 64, the hue slider's 180
        // (hue 0) and volume 256.
        QCOMPARE(Child<CMySliderCtrl>(editor.get(), "brightness")->GetPos(), 128);
        QCOMPARE(Child<CMySliderCtrl>(editor.get(), "saturation")->GetPos(), 64);
        QCOMPARE(Child<CMySliderCtrl>(editor.get(), "contrast")->GetPos(), 180);
        QCOMPARE(Child<CMySliderCtrl>(editor.get(), "volume")->GetPos(), 256);
        QCOMPARE(editor->Model().Picture().hue, 0);

        // Reset on the trim page restores start 0 and the whole clip, and the range selector
        // follows with 0 to 1.
        editor->ShowPage(kTrimPage);
        Type(editor.get(), "startEdit", QStringLiteral("00:00:03"));
        Click(editor.get(), "reset");
        QCOMPARE(editor->Model().StartMs(), int64_t(0));
        QCOMPARE(editor->Model().LengthMs(), entry.lengthMs);
        QCOMPARE(Child<CMySelectCtrl>(editor.get(), "range")->Model().Start(), 0.0);
        QCOMPARE(Child<CMySelectCtrl>(editor.get(), "range")->Model().End(), 1.0);

        // The tab button switches the page, which decides what Reset resets.
        Click(editor.get(), "tabCrop");
        QCOMPARE(editor->Page(), int(kCropPage));
        Type(editor.get(), "cropTop", QStringLiteral("40"));
        // Reset on the crop page restores the whole 720 x 480 picture and zoom index 0.
        Click(editor.get(), "reset");
        QVERIFY(Same(editor->Model().Crop(), ZRect{0, 0, 720, 480}));
        QCOMPARE(Child<QComboBox>(editor.get(), "zoom")->currentIndex(), 0);
    }

    void cancelLeavesTheEntryAndOkWritesIt()
    {
        entry.trimStartMs = 1000;
        entry.trimLengthMs = 5000;
        entry.picture.cropLeft = 16;
        // Copy of the entry to compare against after Cancel and Close.
        const ClipItem before = entry;
        // The same edits on three pages before each close; Cancel and Close must reject and leave
        // the entry, OK must accept and write all of it.
        for (const char* close : {"cancel", "close", "ok"}) {
            auto editor = Open(kTrimPage);
            Type(editor.get(), "startEdit", QStringLiteral("00:00:02"));
            editor->ShowPage(kCropPage);
            Type(editor.get(), "cropTop", QStringLiteral("24"));
            Child<CMySliderCtrl>(editor.get(), "volume")->ChoosePosition(500);
            editor->ShowPage(kEffectPage);
            Child<CMySliderCtrl>(editor.get(), "brightness")->ChoosePosition(10);
            Click(editor.get(), close);
            // QByteArray compares its bytes with the string literal, not the pointers.
            if (QByteArray(close) != "ok") {
                QCOMPARE(editor->result(), int(QDialog::Rejected));
                QVERIFY(entry.trimStartMs == before.trimStartMs && entry.trimLengthMs == before.trimLengthMs);
                QVERIFY(entry.picture == before.picture);
            } else {
                QCOMPARE(editor->result(), int(QDialog::Accepted));
                QCOMPARE(entry.trimStartMs, int64_t(2000));
                // The start typed is 2000 and the end stays 1000 + 5000 = 6000, so the length
                // becomes 4000.
                QCOMPARE(entry.trimLengthMs, int64_t(4000));
                QCOMPARE(entry.picture.cropTop, 24);
                // The left edge was not touched, so the entry's 16 is written back unchanged.
                QCOMPARE(entry.picture.cropLeft, 16);
                QCOMPARE(entry.picture.volume, 500);
                QCOMPARE(entry.picture.brightness, 10);
            }
        }
        // Escape is Cancel.
        auto editor = Open(kTrimPage);
        Type(editor.get(), "startEdit", QStringLiteral("00:00:04"));
        // Escape rejects; the entry keeps the 2000 written by the OK round, not the 4 s typed
        // here.
        QTest::keyClick(editor.get(), Qt::Key_Escape);
        QCOMPARE(editor->result(), int(QDialog::Rejected));
        QCOMPARE(entry.trimStartMs, int64_t(2000));
    }

    void bothPanesPlayAndTheDraggedCropReachesEditsAndResult()
    {
        auto editor = Playing(kCropPage);
        QVERIFY(editor);
        QVERIFY(editor->IsPlaying());
        QVERIFY(Child<CMyButton>(editor.get(), "pause")->isVisible());
        auto* pane = editor->SourcePane();
        const ZRect view = editor->SourceView();
        // The frame is drawn over the source picture: yellow on its left edge.
        const QImage before = pane->grab().toImage();
        // SourceView is in the editor's coordinates, so the pane's x and y are subtracted; one
        // pixel inside the view's left edge at mid height is where the frame is drawn, and yellow
        // means strong red and green with little blue.
        const QColor edge = before.pixelColor(view.left - pane->x() + 1, (view.top + view.bottom) / 2 - pane->y());
        QVERIFY2(edge.red() > 200 && edge.green() > 200 && edge.blue() < 80, qPrintable(edge.name()));

        // Drag the bottom-right corner a third of the way in.
        const QPoint corner(view.right - 2 - pane->x(), view.bottom - 2 - pane->y());
        // Moving the bottom-right corner in by a third of the view makes the crop about two thirds
        // of 720 x 480, near 480 by 320, hence the ranges 440 to 520 and 300 to 340.
        const QPoint to = corner - QPoint(view.Width() / 3, view.Height() / 3);
        Drag(pane, corner, to);
        const ZRect crop = editor->Model().Crop();
        QVERIFY2(crop.right < 520 && crop.right > 440 && crop.bottom < 340 && crop.bottom > 300, qPrintable(Show(crop)));
        QCOMPARE(crop.left, 0);
        QCOMPARE(crop.top, 0);
        QCOMPARE(Child<QSpinBox>(editor.get(), "cropRight")->value(), crop.right);
        QCOMPARE(Child<QSpinBox>(editor.get(), "cropBottom")->value(), crop.bottom);
        // The preview must crop with the same rectangle the model holds.
        QVERIFY(Same(editor->Preview()->CurrentCrop(), crop));
        // The result keeps coming, now of the crop.
        const int64_t taken = editor->ResultPane()->picturesTaken();
        QVERIFY(QTest::qWaitFor([&] { return editor->ResultPane()->picturesTaken() > taken + 5; }, 5000));
        // A press outside the frame moves nothing.
        Drag(pane, QPoint(5, 5), QPoint(60, 60));
        QVERIFY(Same(editor->Model().Crop(), crop));
        editor->reject();
        // Rejecting the dialog releases its preview.
        QVERIFY(!editor->Preview());
    }

    void zoomSixteenNineLetterboxesInsideTheOutputFrame()
    {
        auto editor = Playing(kCropPage);
        QVERIFY(editor);
        // Averages the luma of column x over the result picture's rows; the first width * height
        // bytes of the yv12 buffer are its Y plane.
        auto column = [&](int x) {
            const auto picture = editor->ResultPane()->currentPicture();
            double sum = 0;
            for (int y = 0; y < picture->height; ++y)
                sum += picture->yv12[size_t(y) * picture->width + x];
            return sum / picture->height;
        };
        // Waits for five more result pictures, so the next check sees pictures made after the
        // change.
        auto newPictures = [&] {
            const int64_t taken = editor->ResultPane()->picturesTaken();
            return QTest::qWaitFor([&] { return editor->ResultPane()->picturesTaken() > taken + 5; }, 5000);
        };
        // The left half of the 16:9 picture, kept in its shape: pillarboxed in the 4:3 file.
        Type(editor.get(), "cropRight", QStringLiteral("360"));
        QVERIFY(newPictures());
        QVERIFY(column(50) < 20);
        QVERIFY(column(320) > 40);
        auto* zoom = Child<QComboBox>(editor.get(), "zoom");
        // setCurrentIndex does not emit activated, which QComboBox sends only on user choice, so
        // it is emitted by hand to run the editor's handler.
        zoom->setCurrentIndex(ZoomFullScreen);
        emit zoom->activated(ZoomFullScreen);
        QVERIFY(newPictures());
        QVERIFY(column(50) > 40);   // stretched over the whole frame
        Type(editor.get(), "cropRight", QStringLiteral("720"));
        zoom->setCurrentIndex(ZoomFullScreen);
        emit zoom->activated(ZoomFullScreen);
        zoom->setCurrentIndex(Zoom16x9);
        emit zoom->activated(Zoom16x9);
        QCOMPARE(editor->Model().Picture().zoomMode, int(Zoom16x9));
        const int64_t taken = editor->ResultPane()->picturesTaken();
        QVERIFY(QTest::qWaitFor([&] { return editor->ResultPane()->picturesTaken() > taken + 5; }, 5000));
        // The file's picture: 640 x 480 with 60 black rows above and below the 16:9 picture.
        const auto picture = editor->ResultPane()->currentPicture();
        QVERIFY(picture);
        QCOMPARE(picture->width, 640);
        QCOMPARE(picture->height, 480);
        auto row = [&](int y) {
            double sum = 0;
            for (int x = 0; x < picture->width; ++x)
                sum += picture->yv12[size_t(y) * picture->width + x];
            return sum / picture->width;
        };
        // Rows 30 and 450 lie inside the black bands, row 240 inside the picture.
        QVERIFY(row(30) < 20);
        QVERIFY(row(450) < 20);
        QVERIFY(row(240) > 40);
        // On screen the picture lies where ZoomRect says: black just above its top edge inside
        // the 4:3 frame, picture just below.
        const ZRect zoomed = editor->ResultPictureRect();
        const QImage shown = editor->ResultPane()->grab().toImage();
        const int x = (zoomed.left + zoomed.right) / 2 - editor->ResultPane()->x();
        const int top = zoomed.top - editor->ResultPane()->y();
        QVERIFY(Luma(shown, x, top - 4) < 24);
        // A second point 40 pixels to the right allows for a dark spot in the picture itself.
        QVERIFY(Luma(shown, x, top + 6) > 30 || Luma(shown, x + 40, top + 6) > 30);
    }

    void framesStepWithTheArrowKeysAndStartHereTakesThePicture()
    {
        auto editor = Playing(kTrimPage);
        QVERIFY(editor);
        // Half a second of play before the pause, so there are frames on both sides to step to.
        QTest::qWait(500);
        editor->Pause();
        QVERIFY(Child<CMyButton>(editor.get(), "play")->isVisible());
        const double at = editor->Preview()->ShownPosition();
        QTest::keyClick(editor.get(), Qt::Key_Right);
        // Right steps one frame forward: more than 0.02 s, and the next check bounds it below 0.05
        // s, about one NTSC frame of 33 ms.
        QVERIFY(QTest::qWaitFor([&] { return editor->Preview()->ShownPosition() > at + 0.02; }, 3000));
        const double next = editor->Preview()->ShownPosition();
        QVERIFY2(next - at < 0.05, qPrintable(QString::number(next - at)));
        // The time to the frame.
        const QString time = Child<CMyStatic>(editor.get(), "time")->text();
        // The time shows milliseconds after a dot and the clip's 8 s total.
        QVERIFY2(time.contains(QLatin1Char('.')) && time.endsWith(QStringLiteral(" / 00:00:08")), qPrintable(time));
        QTest::keyClick(editor.get(), Qt::Key_Left);
        QVERIFY(QTest::qWaitFor([&] { return editor->Preview()->ShownPosition() < next - 0.02; }, 3000));
        // The shown position in seconds, rounded to whole milliseconds as Start here takes it.
        const int64_t shownMs = int64_t(editor->Preview()->ShownPosition() * 1000 + 0.5);
        Click(editor.get(), "startHere");
        // Start here puts the start at the shown frame and leaves the end at the clip's end.
        QCOMPARE(editor->Model().StartMs(), shownMs);
        QCOMPARE(editor->Model().EndMs(), entry.lengthMs);
        // A step forward again and "end here".
        editor->StepFrame(1);
        QVERIFY(QTest::qWaitFor([&] { return editor->Preview()->ShownPosition() > shownMs / 1000.0 + 0.02; }, 3000));
        Click(editor.get(), "endHere");
        // One frame after the start, so End here gives a length of about 33 ms, between 20 and 50.
        QVERIFY(editor->Model().LengthMs() > 20 && editor->Model().LengthMs() < 50);
    }

    void pausedChangesShowOnThePictureInView()
    {
        auto editor = Playing(kCropPage);
        QVERIFY(editor);
        QTest::qWait(300);
        editor->Pause();
        QTest::qWait(300);
        const double at = editor->Preview()->ShownPosition();
        const int64_t taken = editor->ResultPane()->picturesTaken();
        Type(editor.get(), "cropRight", QStringLiteral("360"));
        // Even while paused, a crop change makes a new result picture.
        QVERIFY(QTest::qWaitFor([&] { return editor->ResultPane()->picturesTaken() > taken; }, 3000));
        QTest::qWait(200);
        const auto picture = editor->ResultPane()->currentPicture();
        double left = 0;
        for (int y = 0; y < picture->height; ++y)
            left += picture->yv12[size_t(y) * picture->width + 50];
        // Column 50 is dark: the left half of the picture, pillarboxed.
        QVERIFY(left / picture->height < 20);   // the left half, pillarboxed
        // Within 0.04 s, a little more than one frame, the paused position has not moved, so the
        // same picture was redrawn.
        QVERIFY(qAbs(editor->Preview()->ShownPosition() - at) < 0.04);   // the same picture
        QVERIFY(editor->Preview()->IsPaused());
    }

    void aspectLockGivesAndKeepsTheOutputShape()
    {
        auto editor = Playing(kCropPage);
        QVERIFY(editor);
        auto displayedRatio = [&] {
            const ZRect c = editor->Model().Crop();
            // NTSC 16:9 pixels are 32:27 wide, so the whole 720 x 480 crop shows 720 * 32 / 27 /
            // 480 = 1.78, and a 4:3 crop of 480 lines is 540 wide.
            return c.Width() * (32.0 / 27.0) / c.Height();   // 16:9 NTSC pixels are 32:27
        };
        // Locking the aspect reshapes the crop to the 4:3 output shape at once.
        Child<CMyCheckBox>(editor.get(), "aspectLock")->click();
        QVERIFY2(qAbs(displayedRatio() - 4.0 / 3.0) < 0.02, qPrintable(QString::number(displayedRatio())));
        auto* pane = editor->SourcePane();
        const ZRect frame = editor->Tracker().Rect();
        const QPoint corner(frame.left + 1 - pane->x(), frame.top + 1 - pane->y());
        // Dragging the top-left corner 50 right and 40 down must shrink the frame by more than 30
        // pixels while the ratio stays within 0.03 of 4:3.
        Drag(pane, corner, corner + QPoint(50, 40));
        QVERIFY(editor->Tracker().Rect().Width() < frame.Width() - 30);
        QVERIFY2(qAbs(displayedRatio() - 4.0 / 3.0) < 0.03, qPrintable(QString::number(displayedRatio())));
        QVERIFY(Same(editor->Preview()->CurrentCrop(), editor->Model().Crop()));
    }

    void volumeIsHeardAtOnce()
    {
        auto editor = Playing(kEffectPage);
        QVERIFY(editor);
        QTest::qWait(300);
        // Sound is measured only from this offset of the captured output, so what played earlier
        // is left out.
        size_t from = bench->SoundSize();
        QTest::qWait(1000);
        const double normal = bench->RmsSince(from);
        // An RMS above 1000 shows the title is audible at the default volume.
        QVERIFY(normal > 1000);
        // 512 is twice the default 256, so the RMS must come out 2 within 5 %.
        Child<CMySliderCtrl>(editor.get(), "volume")->ChoosePosition(512);
        // Sound already queued at the old volume is let play out before measuring.
        QTest::qWait(500);   // what was queued at the old volume plays out
        from = bench->SoundSize();
        QTest::qWait(1000);
        const double doubled = bench->RmsSince(from);
        QVERIFY2(qAbs(doubled / normal - 2.0) < 0.1, qPrintable(QStringLiteral("%1 -> %2").arg(normal).arg(doubled)));
    }

    void chosenMpegAudioTrackIsHeard()
    {
        // MPEG audio tracks 0xC000 (500 Hz) and 0xC100 (750 Hz) share the sub-stream id 0: the
        // one chosen in the main window is the one the editor plays.
        bench = std::make_unique<Bench>("mpeg-tracks");
        QVERIFY(bench->Loaded());
        entry = bench->Session().Entries().front().clip;
        const struct {
            int32_t streamId;
            double tone;
        } tracks[] = {{0xC100, 750}, {0xC000, 500}};
        for (const auto& track : tracks) {
            // The track is chosen in the session before the editor opens, and the editor plays
            // that one.
            bench->Session().SetSelectedAudioStreamId(track.streamId);
            auto editor = Playing(kTrimPage);
            QVERIFY(editor);
            const size_t from = bench->SoundSize();
            QTest::qWait(1000);
            const double tone = bench->ToneSince(from);
            // The measured tone must lie within 2 % of the track's frequency.
            QVERIFY2(qAbs(tone - track.tone) < track.tone * 0.02,
                     qPrintable(QStringLiteral("0x%1: %2 Hz").arg(track.streamId, 0, 16).arg(tone)));
        }
    }

    void withoutAPreviewTheValuesAreStillEdited()
    {
        // A default-constructed session holding one entry copied from the fixture; the editor
        // opened on it cannot play and posts a message.
        DiscSession empty;
        TitleEntry row;
        row.clip = entry;
        empty.Entries().push_back(row);
        CCropDlg editor(bench->Services(), empty, empty.Entries().front().clip, Mp4Profile(), kCropPage);
        editor.show();
        QVERIFY(QTest::qWaitFor([&] { return !bench->Messages().texts.isEmpty(); }, 3000));
        QVERIFY(!editor.IsPlaying());
        Type(&editor, "cropLeft", QStringLiteral("100"));
        QCOMPARE(editor.Model().Crop().left, 100);
        // The frame can be dragged over the empty pane.
        auto* pane = editor.SourcePane();
        const ZRect frame = editor.Tracker().Rect();
        // The right edge of the frame is pressed 2 pixels inside and dragged 58 pixels left over
        // the empty pane.
        Drag(pane, QPoint(frame.right - 2 - pane->x(), (frame.top + frame.bottom) / 2 - pane->y()),
             QPoint(frame.right - 60 - pane->x(), (frame.top + frame.bottom) / 2 - pane->y()));
        QVERIFY(editor.Model().Crop().right < 640);
        Click(&editor, "ok");
        // OK writes into the entry held by this session, which the editor was given.
        QCOMPARE(empty.Entries().front().clip.picture.cropLeft, 100);
    }
};

QTEST_MAIN(CropDlgTest)
#include "CropDlgTest.moc"
