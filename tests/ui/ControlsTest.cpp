// The skinned controls under the offscreen platform: pictures probed in rendered images,
// mouse and keys through QTest, the notifications as signals.
#include <QAccessible>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "profiles/ProfileCatalogue.h"
#include "tests/ui/UiTest.h"
#include "ui/BeautyCombobox.h"
#include "ui/CMyButton.h"
#include "ui/CMyCheckBox.h"
#include "ui/CMyProgressCtrl.h"
#include "ui/CMySelectCtrl.h"
#include "ui/CMySliderCtrl.h"
#include "ui/CMyStatic.h"

using uitest::At;
using uitest::Near;
using uitest::Render;

namespace {

// These are the four cells of the button strip in face order: 0 is normal, 1 hover, 2 pressed and
// 3 disabled. The colours below them are for the slider's track, fill and thumb pictures.
const QColor kNormal(220, 40, 40);
const QColor kHover(40, 200, 40);
const QColor kPressed(40, 40, 220);
const QColor kDisabled(128, 128, 128);
const QColor kTrack(200, 200, 200);
const QColor kFill(30, 90, 200);
const QColor kThumb(230, 60, 60);

} // namespace

class ControlsTest : public QObject {
    Q_OBJECT

private:
    // The temporary directory holds the pictures made in initTestCase and is removed along with
    // the test object.
    QTemporaryDir m_dir;
    QString m_strip, m_track, m_fill, m_thumb, m_marker, m_tile;

    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // A slider of 200 x 10 with a 10 x 10 thumb, inside a shown window.
    CMySliderCtrl* Slider(QWidget& window)
    {
        // The id 1033 comes back as the first argument of PositionChanging and Released. The
        // slider's size is taken from the 200 x 10 track picture, as
        // sliderModeOneFillFollowsTheThumb checks.
        auto* slider = new CMySliderCtrl(1033, &window);
        slider->move(10, 10);
        // A failed load gives nullptr, which each caller checks with QVERIFY before using the
        // slider.
        if (!slider->SetImage(m_track, m_fill, m_thumb))
            return nullptr;
        // With a range of 0 to 1000 on a 200-pixel control, a press at x = 50 gives 250 and a
        // press at x = 150 gives 750.
        slider->SetRange(0, 1000);
        return slider;
    }

private slots:
    // Builds all the pictures once, before any test runs. The size is one cell: the four-colour
    // strip gives a 20 x 10 button. By default a matching @2x picture is written too, which
    // sharpPictureAtTwiceTheSize relies on.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_strip = Path("strip.png");
        m_track = Path("track.png");
        m_fill = Path("fill.png");
        m_thumb = Path("thumb.png");
        m_marker = Path("marker.png");
        m_tile = Path("tile.png");
        QVERIFY(uitest::MakeStrip(m_strip, QSize(20, 10), {kNormal, kHover, kPressed, kDisabled}));
        QVERIFY(uitest::MakeStrip(m_track, QSize(200, 10), {kTrack}));
        QVERIFY(uitest::MakeStrip(m_fill, QSize(200, 10), {kFill}));
        QVERIFY(uitest::MakeStrip(m_thumb, QSize(10, 10), {kThumb}));
        QVERIFY(uitest::MakeStrip(m_marker, QSize(12, 16), {kThumb}));
        QVERIFY(uitest::MakeStrip(m_tile, QSize(8, 16), {kFill}));
    }

    // When the picture is missing, SetImage reports failure and keeps the geometry that was set by
    // hand. The button still emits clicked, and it draws nothing: the pixel stays fully
    // transparent.
    void buttonWithoutPictureStillClicks()
    {
        QWidget window;
        auto* button = new CMyButton(QStringLiteral("Play"), &window);
        button->setGeometry(5, 5, 40, 20);
        QVERIFY(!button->SetImage(Path("missing.png"), 5, 5));
        window.resize(60, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(button->geometry(), QRect(5, 5, 40, 20));
        // Nothing is drawn.
        const QImage image = Render(button);
        QCOMPARE(At(image, 10, 10).alpha(), 0);
    }

    // Latched shows the pressed face (2), and disabled wins over latched (3). Each row gives the
    // expected face index and the colour probed at the middle of the 20 x 10 button.
    void buttonFaces_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("face");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("normal") << "normal" << 0 << kNormal;
        QTest::newRow("hover") << "hover" << 1 << kHover;
        QTest::newRow("pressed") << "pressed" << 2 << kPressed;
        QTest::newRow("latched") << "latched" << 2 << kPressed;
        QTest::newRow("disabled") << "disabled" << 3 << kDisabled;
        QTest::newRow("disabled and latched") << "disabled latched" << 3 << kDisabled;
    }

    void buttonFaces()
    {
        QFETCH(QString, state);
        QFETCH(int, face);
        QFETCH(QColor, colour);
        QWidget window;
        window.resize(100, 60);
        auto* button = new CMyButton(QStringLiteral("Stop"), &window);
        QVERIFY(button->SetImage(m_strip, 30, 20));
        // SetImage places the button at the given (30, 20) and sizes it to one cell of the strip.
        QCOMPARE(button->geometry(), QRect(30, 20, 20, 10));   // one cell, at the place given
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (state == QLatin1String("hover"))
            QTest::mouseMove(button, QPoint(5, 5));
        if (state == QLatin1String("pressed"))
            button->setDown(true);
        if (state.contains(QLatin1String("latched")))
            button->SetLatched(true);
        if (state.contains(QLatin1String("disabled")))
            button->setEnabled(false);
        // QTRY_COMPARE lets the event loop run, so the face can change after the queued hover
        // events have been handled.
        QTRY_COMPARE(button->FaceIndex(), face);
        QVERIFY2(Near(At(Render(button), 10, 5), colour), qPrintable(At(Render(button), 10, 5).name()));
    }

    void hoverEndsWhenTheMouseLeaves()
    {
        QWidget window;
        window.resize(100, 60);
        auto* button = new CMyButton(QStringLiteral("Next"), &window);
        QVERIFY(button->SetImage(m_strip, 30, 20));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(button, QPoint(5, 5));
        QTRY_COMPARE(button->FaceIndex(), 1);
        QEvent leave(QEvent::Leave);
        // sendEvent delivers the Leave event at once, so the face is back to 0 without any
        // waiting.
        QCoreApplication::sendEvent(button, &leave);
        QCOMPARE(button->FaceIndex(), 0);
    }

    void sharpPictureAtTwiceTheSize()
    {
        CMyButton button(QStringLiteral("Play"));
        QVERIFY(button.SetImage(m_strip, 0, 0));
        // At a scale of 2.0, At reads the pixel at logical point (10, 5). The @2x picture is drawn
        // darker by 150, which tells it apart from the 1x picture scaled up.
        QVERIFY(Near(At(Render(&button, 1.0), 10, 5), kNormal));
        // At 200% the @2x picture is drawn (its shade differs), not the 1x one scaled up.
        QVERIFY(Near(At(Render(&button, 2.0), 10, 5, 2.0), kNormal.darker(150)));
        // Without a companion the 1x picture is scaled.
        const QString single = Path("single.png");
        // The final false leaves out the @2x picture, so at 200% the 1x cell is scaled and keeps
        // kNormal.
        QVERIFY(uitest::MakeStrip(single, QSize(20, 10), {kNormal, kHover, kPressed, kDisabled}, false));
        CMyButton plain(QStringLiteral("Play"));
        QVERIFY(plain.SetImage(single, 0, 0));
        QVERIFY(Near(At(Render(&plain, 2.0), 10, 5, 2.0), kNormal));
    }

    // The button text becomes the accessible name, so the Play button can be found by its name,
    // and it has the Button role. Space and Return each count as one click, which gives two.
    void keyboardAndAccessibleName()
    {
        QWidget window;
        window.resize(200, 60);
        auto* stop = new CMyButton(QStringLiteral("Stop"), &window);
        stop->SetImage(m_strip, 10, 10);
        auto* play = new CMyButton(QStringLiteral("Play"), &window);
        play->SetImage(m_strip, 40, 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        CMyButton* found = nullptr;
        for (auto* button : window.findChildren<CMyButton*>()) {
            if (button->accessibleName() == QLatin1String("Play"))
                found = button;
        }
        QCOMPARE(found, play);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(play);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Play"));
        QVERIFY(play->focusPolicy() & Qt::TabFocus);

        QSignalSpy clicked(play, &QAbstractButton::clicked);
        play->setFocus();
        QTest::keyClick(play, Qt::Key_Space);
        QTest::keyClick(play, Qt::Key_Return);
        QCOMPARE(clicked.count(), 2);
    }

    void staticTextIsTransparent()
    {
        CMyStatic text(QStringLiteral("Converting"));
        text.resize(100, 20);
        QVERIFY(!text.autoFillBackground());
        const QImage image = Render(&text);
        // The pixel (95, 18) is in the corner, away from the text. Alpha 0 there shows that no
        // background was filled.
        QCOMPARE(At(image, 95, 18).alpha(), 0);
    }

    // A press at x = 50 signals position 250 at once. Dragging to x = 150 signals 750, and
    // Released waits for the mouse to come up. The thumb is drawn from 142 to 151 pixels, so x =
    // 147 is inside it; the fill covers x = 60, and x = 180 shows the track.
    void sliderModeOneFillFollowsTheThumb()
    {
        QWidget window;
        window.resize(240, 40);
        CMySliderCtrl* slider = Slider(window);
        QVERIFY(slider);
        QCOMPARE(slider->size(), QSize(200, 10));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy moved(slider, &CMySliderCtrl::PositionChanging);
        QSignalSpy released(slider, &CMySliderCtrl::Released);

        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(50, 5));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.last().at(0).toInt(), 1033);
        QCOMPARE(moved.last().at(1).toInt(), 250);
        QTest::mouseMove(slider, QPoint(150, 5));
        QTRY_COMPARE(slider->GetPos(), 750);
        QCOMPARE(moved.last().at(1).toInt(), 750);
        QCOMPARE(released.count(), 0);
        // While dragging, the fill runs from the selection start (0) to the thumb.
        const QImage image = Render(slider);
        QVERIFY(Near(At(image, 60, 5), kFill));
        QVERIFY(Near(At(image, 147, 5), kThumb));   // thumb at (200 - 10) x 0.75 = 142
        QVERIFY(Near(At(image, 180, 5), kTrack));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(150, 5));
        QCOMPARE(released.count(), 1);
        QCOMPARE(released.last().at(0).toInt(), 1033);
    }

    void sliderModeTwoKeepsItsSelection()
    {
        QWidget window;
        window.resize(240, 40);
        CMySliderCtrl* slider = Slider(window);
        QVERIFY(slider);
        // In kIndependent mode the selection set by OnSetSelection stays put while the thumb is
        // dragged across it.
        slider->SetMode(SliderModel::kIndependent);
        slider->OnSetSelection(200, 600);   // the set-selection message
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(20, 5));
        QTest::mouseMove(slider, QPoint(190, 5));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(190, 5));
        QCOMPARE(slider->Model().SelectionStart(), 200);
        QCOMPARE(slider->Model().SelectionEnd(), 600);
        // The selection of 200 to 600 out of 1000 covers roughly pixels 40 to 120. So x = 80 shows
        // the fill, and x = 30 and x = 130 show the track.
        const QImage image = Render(slider);
        QVERIFY(Near(At(image, 30, 5), kTrack));
        QVERIFY(Near(At(image, 80, 5), kFill));
        QVERIFY(Near(At(image, 130, 5), kTrack));
    }

    void sliderSetPosIsIgnoredWhileDragging()
    {
        QWidget window;
        window.resize(240, 40);
        CMySliderCtrl* slider = Slider(window);
        QVERIFY(slider);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A press at x = 100 puts the thumb at 500, drawn from (200 - 10) x 0.5 = 95 to 104, so
        // pixel 99 is thumb-coloured. The SetPos(0) calls made during the drag are dropped; only
        // the one made after release moves the thumb.
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(100, 5));
        QCOMPARE(slider->GetPos(), 500);
        slider->SetPos(0);   // the position timer of a window
        QCOMPARE(slider->GetPos(), 500);
        QVERIFY(Near(At(Render(slider), 99, 5), kThumb));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(100, 5));
        slider->SetPos(0);
        QCOMPARE(slider->GetPos(), 0);
    }

    // Right steps by 10 and PageUp by 100, giving 0 → 10 → 110. End jumps to 1000, Right stays at
    // 1000, and Home goes back to 0. All five keys emit both PositionChanging and Released, even
    // the one that could not move past 1000.
    void sliderKeys()
    {
        QWidget window;
        window.resize(240, 40);
        CMySliderCtrl* slider = Slider(window);
        QVERIFY(slider);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        slider->setFocus();
        QSignalSpy moved(slider, &CMySliderCtrl::PositionChanging);
        QSignalSpy released(slider, &CMySliderCtrl::Released);
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(slider->GetPos(), 10);
        QTest::keyClick(slider, Qt::Key_PageUp);
        QCOMPARE(slider->GetPos(), 110);
        QTest::keyClick(slider, Qt::Key_End);
        QCOMPARE(slider->GetPos(), 1000);
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(slider->GetPos(), 1000);
        QTest::keyClick(slider, Qt::Key_Home);
        QCOMPARE(slider->GetPos(), 0);
        QCOMPARE(moved.count(), 5);
        QCOMPARE(released.count(), 5);
    }

    // Setting the value through the accessibility interface moves the slider and emits Released
    // once, the same as letting go of a mouse drag.
    void sliderIsASliderForAssistiveTechnology()
    {
        QWidget window;
        window.resize(240, 40);
        CMySliderCtrl* slider = Slider(window);
        QVERIFY(slider);
        slider->setAccessibleName(QStringLiteral("Position"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Slider);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Position"));
        QAccessibleValueInterface* value = accessible->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->maximumValue().toInt(), 1000);
        QSignalSpy released(slider, &CMySliderCtrl::Released);
        value->setCurrentValue(420);
        QCOMPARE(slider->GetPos(), 420);
        QCOMPARE(value->currentValue().toInt(), 420);
        QCOMPARE(released.count(), 1);
    }

    void sliderNeedsAllThreePictures()
    {
        CMySliderCtrl slider;
        // One missing picture out of the three is enough to make SetImage fail.
        QVERIFY(!slider.SetImage(m_track, Path("missing.png"), m_thumb));
        QVERIFY(slider.SetImage(m_track, m_fill, m_thumb));
    }

    // The markers start at 25% and 60% of the 400-pixel control. Dragging the start marker far to
    // the right stops it just before the end marker, so its right edge + 1 meets the end marker's
    // left edge. Dragging the end marker to x = 0 stops it against the start marker, and Start
    // stays below End. RangeChanged reports the model's values.
    void rangeMarkersStopOneMarkerWidthApart()
    {
        QWidget window;
        window.resize(440, 40);
        auto* range = new CMySelectCtrl(&window);
        range->setGeometry(10, 10, 400, 16);
        QVERIFY(range->SetImage(m_marker));
        range->SetMarkers(0.25, 0.6);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy changed(range, &CMySelectCtrl::RangeChanged);

        const QPoint start = range->StartMarkerRect().center();
        QTest::mousePress(range, Qt::LeftButton, {}, start);
        QTest::mouseMove(range, QPoint(399, 8));
        QTest::mouseRelease(range, Qt::LeftButton, {}, QPoint(399, 8));
        QVERIFY(changed.count() >= 1);
        QCOMPARE(range->StartMarkerRect().right() + 1, range->EndMarkerRect().left());
        QCOMPARE(changed.last().at(0).toInt(), range->Model().StartValue());
        QCOMPARE(changed.last().at(1).toInt(), range->Model().EndValue());

        const QPoint end = range->EndMarkerRect().center();
        QTest::mousePress(range, Qt::LeftButton, {}, end);
        QTest::mouseMove(range, QPoint(0, 8));
        QTest::mouseRelease(range, Qt::LeftButton, {}, QPoint(0, 8));
        QCOMPARE(range->EndMarkerRect().left(), range->StartMarkerRect().right() + 1);
        QVERIFY(range->Model().Start() < range->Model().End());
    }

    // The percentage is rounded to the nearest whole number: 1/3 is 33.3%, giving "33%", and 2/3
    // is 66.7%, giving "67%".
    void progressText_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1 of 3") << 3 << 1 << "33%";
        QTest::newRow("2 of 3") << 3 << 2 << "67%";
        QTest::newRow("start") << 1000 << 0 << "0%";
        QTest::newRow("end") << 1000 << 1000 << "100%";
    }

    void progressText()
    {
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(QString, text);
        CMyProgressCtrl bar;
        bar.setRange(0, maximum);
        bar.setValue(value);
        QCOMPARE(bar.text(), text);
    }

    void progressFillAtOneThird()
    {
        CMyProgressCtrl bar;
        bar.resize(300, 30);
        QVERIFY(bar.SetImage(m_tile));
        // SetImage sets the height from the 16-pixel tile, overriding the 30 set by resize.
        QCOMPARE(bar.height(), 16);   // the tile's height
        bar.setRange(0, 3);
        bar.setValue(1);
        // One third of the 300-pixel width gives 100 filled pixels, so x = 95 shows the fill and x
        // = 105 shows white.
        QCOMPARE(bar.FilledWidth(), 100);
        const QImage image = Render(&bar);
        QVERIFY(Near(At(image, 20, 8), kFill));
        QVERIFY(Near(At(image, 95, 8), kFill));
        QVERIFY(Near(At(image, 105, 8), Qt::white));
        QVERIFY(Near(At(image, 250, 8), Qt::white));
        // The label sits in the middle: some pixels there are neither white nor the fill.
        bool label = false;
        // The fill ends at x = 100, so any pixel in this box (x 135 to 164, y 3 to 12) that is not
        // near white can only come from the label.
        for (int x = 135; x < 165 && !label; ++x) {
            for (int y = 3; y < 13 && !label; ++y)
                label = !Near(At(image, x, y), Qt::white, 40);
        }
        QVERIFY(label);
    }

    void checkBoxTogglesOnItsText()
    {
        QWidget window;
        window.resize(220, 40);
        auto* box = new CMyCheckBox(QStringLiteral("Merge into one file"), &window);
        box->setGeometry(10, 10, 200, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!box->isChecked());
        // The click at x = 150 lands on the text, well to the right of the box, and still toggles
        // the check.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(150, 10));
        QVERIFY(box->isChecked());
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(!box->isChecked());
        QCOMPARE(QAccessible::queryAccessibleInterface(box)->role(), QAccessible::CheckBox);
    }

    void selectorShowsTheTitleUpToTheParenthesis()
    {
        BeautyCombobox selector;
        // The selector is filled from the shared profile catalogue, with each category's entries
        // added under that category's number.
        for (const CatalogueCategory& category : ProfileCategories()) {
            selector.AddCategory(category.number, QString::fromUtf8(category.name), QString());
            for (const CatalogueEntry& entry : category.entries)
                selector.AddItem(category.number, entry.commandId, QString::fromUtf8(entry.text), QString());
        }
        QVERIFY(selector.Select(1, 32801));
        // The face keeps the title up to and including its closing parenthesis, for example
        // "…(*.asf)".
        QCOMPARE(selector.FaceText(), QStringLiteral("ASF-Advanced Streaming Format(*.asf)"));
        QCOMPARE(selector.ChosenCategory(), 1);
        QCOMPARE(selector.ChosenCommand(), 32801);
        // Select needs both the category and the command, so asking for a command under the wrong
        // category fails.
        QVERIFY(!selector.Select(1, 32821));   // MP3 is in category 2
        QVERIFY(selector.Select(2, 32821));
        QCOMPARE(selector.FaceText(), QStringLiteral("MP3-MPEG Layer-3 Audio(*.mp3)"));
    }

    void selectorChoiceComesFromThePane()
    {
        QWidget window;
        window.resize(400, 60);
        auto* selector = new BeautyCombobox(&window);
        selector->setGeometry(10, 10, 320, 26);
        selector->AddCategory(1, QStringLiteral("General Video"), QString());
        selector->AddItem(1, 32801, QStringLiteral("ASF-Advanced Streaming Format(*.asf)/nA"), QString());
        selector->AddItem(1, 32802, QStringLiteral("AVI-Audio-Video Interleaved(*.avi)/nB"), QString());
        selector->Select(1, 32801);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy chosen(selector, &BeautyCombobox::CommandChosen);
        // A click on the face opens the pane. Clicking its second entry row chooses 32802 and
        // closes the pane, and CommandChosen is emitted just once. The face then shows the text up
        // to ")", without the "/nB" that follows.
        QTest::mouseClick(selector, Qt::LeftButton, {}, QPoint(50, 12));
        CStartPane* pane = selector->Pane();
        QTRY_VERIFY(pane->isVisible());
        QTest::mouseClick(pane, Qt::LeftButton, {}, pane->EntryRowRect(1).center());
        QTRY_VERIFY(!pane->isVisible());
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.last().at(0).toInt(), 32802);
        QCOMPARE(selector->ChosenCommand(), 32802);
        QCOMPARE(selector->FaceText(), QStringLiteral("AVI-Audio-Video Interleaved(*.avi)"));
    }
};

// QTEST_MAIN creates the application object and runs initTestCase first, then each test slot, with
// every _data slot feeding the test of the same name.
QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
