// The profile pane: pages, Prev/Next, hover switching, the closing rules, keys and placement.
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "tests/ui/UiTest.h"
#include "ui/CStartPane.h"
#include "ui/WebAddress.h"

// Receives the addresses the pane asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Each address the pane opens is appended in arrival order, so the link test can compare the
    // whole list against exactly one expected page.
    QList<QUrl> urls;

public slots:
    // QDesktopServices::setUrlHandler calls this slot by its name "Open", so the slot's name and
    // signature must stay as they are.
    void Open(const QUrl& url) { urls.append(url); }
};

class StartPaneTest : public QObject {
    Q_OBJECT

private:
    // This is the parent of every pane made here. It is shown once in initTestCase and reused by
    // all tests, so no test should hide or move it.
    QWidget m_owner;

    // Category 1 with nine entries (two pages), category 2 with one, category 3 empty.
    std::unique_ptr<CStartPane> MakePane()
    {
        // The pane has m_owner as its parent, and the unique_ptr returned to the test owns and
        // destroys it.
        auto pane = std::make_unique<CStartPane>(&m_owner);
        pane->AddCategory(1, QStringLiteral("General Video"), QString());
        pane->AddCategory(2, QStringLiteral("General Audio"), QString());
        pane->AddCategory(3, QStringLiteral("Nothing"), QString());
        // This makes commands 32801 to 32809. Eight of them fill page one, so 32809 alone goes to
        // page two.
        for (int i = 0; i < 9; ++i)
            pane->AddItem(1, 32801 + i, QStringLiteral("Video %1(*.x)/nDescription").arg(i + 1), QString());
        pane->AddItem(2, 32815, QStringLiteral("AAC(*.aac)/nSound"), QString());
        // 32801 is the entry chosen before any clicks, and the tests that close without choosing
        // expect it to stay chosen.
        pane->Select(1, 32801);
        return pane;
    }

    // A failing QVERIFY here returns only from this helper, so the calling test goes on after a
    // failed exposure.
    void Open(CStartPane& pane, const QPoint& at = QPoint(40, 40))
    {
        pane.Show(at);
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
    }

private slots:
    void initTestCase()
    {
        m_owner.resize(300, 200);
        m_owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_owner));
    }

    void theNinthEntryIsOnPageTwo()
    {
        auto pane = MakePane();
        Open(*pane);
        // The pane has a fixed size whatever it holds.
        QCOMPARE(pane->size(), QSize(562, 500));
        // There are nine entries and eight per page, which gives two pages. The counter counts
        // from one, while CurrentPage counts from zero.
        QCOMPARE(pane->Model().PageCounter(), std::string("1 / 2"));
        QCOMPARE(pane->Model().ShownEntries().size(), size_t(8));
        QTest::mouseClick(pane.get(), Qt::LeftButton, {}, pane->NextRect().center());
        QVERIFY(pane->isVisible());
        QCOMPARE(pane->Model().PageCounter(), std::string("2 / 2"));
        // Page two starts with the ninth entry.
        QCOMPARE(pane->Model().ShownEntries().front().command, 32809);
        // Next on the last page, Prev on the first: nothing.
        QTest::mouseClick(pane.get(), Qt::LeftButton, {}, pane->NextRect().center());
        // Next on the last page leaves the page index at 1 rather than wrapping around.
        QCOMPARE(pane->Model().CurrentPage(), 1);
        QTest::mouseClick(pane.get(), Qt::LeftButton, {}, pane->PrevRect().center());
        QCOMPARE(pane->Model().CurrentPage(), 0);
        QTest::mouseClick(pane.get(), Qt::LeftButton, {}, pane->PrevRect().center());
        QCOMPARE(pane->Model().CurrentPage(), 0);
        QVERIFY(pane->isVisible());
    }

    void choosingAnEntryClosesAndReportsIt()
    {
        auto pane = MakePane();
        Open(*pane);
        QSignalSpy chosen(pane.get(), &CStartPane::EntryChosen);
        QSignalSpy closed(pane.get(), &CStartPane::Closed);
        // Row 2 is the third row of page one, so the reported and chosen command is 32801 + 2 =
        // 32803.
        QTest::mouseClick(pane.get(), Qt::LeftButton, {}, pane->EntryRowRect(2).center());
        QTRY_VERIFY(!pane->isVisible());
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.last().at(0).toInt(), 32803);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(pane->Model().ChosenCommand(), 32803);
    }

    void clickingACategoryKeepsThePaneOpen()
    {
        auto pane = MakePane();
        Open(*pane);
        QSignalSpy chosen(pane.get(), &CStartPane::EntryChosen);
        // Category row 1 is the second category added, which has id 2.
        QTest::mouseClick(pane.get(), Qt::LeftButton, {}, pane->CategoryRowRect(1).center());
        QVERIFY(pane->isVisible());
        QCOMPARE(pane->Model().CurrentCategory(), 2);
        // An empty area of the pane (below the one entry of "General Audio") closes it.
        QTest::mouseClick(pane.get(), Qt::LeftButton, {}, pane->EntryRowRect(4).center());
        QTRY_VERIFY(!pane->isVisible());
        QCOMPARE(chosen.count(), 0);
        // Closing without a choice keeps the entry selected in MakePane.
        QCOMPARE(pane->Model().ChosenCommand(), 32801);
    }

    void clickingOutsideClosesWithoutChoosing()
    {
        auto pane = MakePane();
        Open(*pane);
        QSignalSpy chosen(pane.get(), &CStartPane::EntryChosen);
        // The click is sent to the pane but lands 30 px past its right edge, so the pane must
        // handle a press outside its own rectangle.
        QTest::mouseClick(pane.get(), Qt::LeftButton, {}, QPoint(pane->width() + 30, 10));
        QTRY_VERIFY(!pane->isVisible());
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(pane->Model().ChosenCommand(), 32801);
    }

    void restingOnACategoryShowsIt()
    {
        auto pane = MakePane();
        Open(*pane);
        QCOMPARE(pane->Model().CurrentCategory(), 1);
        // Resting the pointer switches the category. QTRY_COMPARE waits for the change, so it does
        // not need to happen at once.
        QTest::mouseMove(pane.get(), pane->CategoryRowRect(1).center());
        QTRY_COMPARE(pane->Model().CurrentCategory(), 2);
        QTest::mouseMove(pane.get(), pane->CategoryRowRect(2).center());
        QTRY_COMPARE(pane->Model().CurrentCategory(), 3);
        // Category 3 was added with no entries, so nothing is shown.
        QVERIFY(pane->Model().ShownEntries().empty());
        // Reopened, it shows the chosen entry's category again.
        pane->close();
        Open(*pane);
        // On reopening, the pane returns to category 1, where the chosen entry 32801 lives, and
        // not to the last category it hovered over.
        QCOMPARE(pane->Model().CurrentCategory(), 1);
    }

    void theFooterLinkShowsOnlyWithAnAddressAndOpensItStayingOpen()
    {
        auto pane = MakePane();
        // The pane is not opened yet, and the link has no rectangle until an address is set.
        QVERIFY(pane->LinkRect().isEmpty());   // no formats service: no link
        const QUrl page(QStringLiteral("https://formats.test/"));
        pane->SetMoreFormatsAddress(page);
        UrlRecorder urls;
        // Https requests go to urls.Open. The handler is unset right after the click so the
        // registration does not outlive the local recorder.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "Open");
        Open(*pane);
        QTest::mouseClick(pane.get(), Qt::LeftButton, {}, pane->LinkRect().center());
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(urls.urls, QList<QUrl>{page});
        QVERIFY(pane->isVisible());
    }

    void switchingToAnotherApplicationCloses()
    {
        auto pane = MakePane();
        Open(*pane);
        // The signal is emitted directly, so the application becomes inactive without needing a
        // second window.
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        QTRY_VERIFY(!pane->isVisible());
    }

    void keys()
    {
        auto pane = MakePane();
        Open(*pane);
        QSignalSpy chosen(pane.get(), &CStartPane::EntryChosen);
        // PageDown then PageUp returns to page 0. Right moves from the category column to the
        // entries, and Down moves to the second entry. Return then chooses 32802.
        QTest::keyClick(pane.get(), Qt::Key_PageDown);
        QCOMPARE(pane->Model().CurrentPage(), 1);
        QTest::keyClick(pane.get(), Qt::Key_PageUp);
        QTest::keyClick(pane.get(), Qt::Key_Right);
        QTest::keyClick(pane.get(), Qt::Key_Down);
        QTest::keyClick(pane.get(), Qt::Key_Return);
        QTRY_VERIFY(!pane->isVisible());
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.last().at(0).toInt(), 32802);

        Open(*pane);
        // After reopening, Down moves between categories (1 to 2), so the keys start again in the
        // category column.
        QTest::keyClick(pane.get(), Qt::Key_Down);
        QCOMPARE(pane->Model().CurrentCategory(), 2);
        QTest::keyClick(pane.get(), Qt::Key_Escape);
        QTRY_VERIFY(!pane->isVisible());
        QCOMPARE(chosen.count(), 1);
    }

    void anEditableCategoryAsksToRenameAndDeleteItsEntries()
    {
        auto pane = MakePane();
        // The last argument marks the category as editable, so its entries get rename and delete
        // areas.
        pane->AddCategory(19, QStringLiteral("My Profiles"), QString(), true);
        pane->AddItem(19, 33000, QStringLiteral("My HEVC(*.mkv)/nYour own"), QString());
        pane->AddItem(19, 33004, QStringLiteral("Phone(*.mp4)/nYour own"), QString());
        QSignalSpy chosen(pane.get(), &CStartPane::EntryChosen);
        QSignalSpy rename(pane.get(), &CStartPane::RenameAsked);
        QSignalSpy remove(pane.get(), &CStartPane::DeleteAsked);
        Open(*pane);
        // The catalogue's entries have neither.
        QVERIFY(pane->RenameRect(0).isEmpty());
        QVERIFY(pane->DeleteRect(0).isEmpty());
        // Category row 3 is the fourth category added, id 19.
        QTest::mouseClick(pane.get(), Qt::LeftButton, {}, pane->CategoryRowRect(3).center());
        QCOMPARE(pane->Model().CurrentCategory(), 19);
        QVERIFY(!pane->RenameRect(1).isEmpty());
        // Category 19 has only entries 0 and 1.
        QVERIFY(pane->RenameRect(2).isEmpty());   // no third entry
        QVERIFY(pane->EntryRowRect(1).contains(pane->DeleteRect(1)));
        QVERIFY(!pane->RenameRect(1).intersects(pane->DeleteRect(1)));
        // The words are drawn where they are clicked.
        const QImage shown = uitest::Render(pane.get());
        bool inked = false;
        // Pixels inside the delete area with lightness below 200 count as drawn ink.
        for (int x = pane->DeleteRect(1).left(); x < pane->DeleteRect(1).right(); ++x)
            for (int y = pane->DeleteRect(1).top(); y < pane->DeleteRect(1).bottom(); ++y)
                inked = inked || shown.pixelColor(x, y).lightness() < 200;
        QVERIFY(inked);

        QTest::mouseClick(pane.get(), Qt::LeftButton, {}, pane->DeleteRect(1).center());
        QTRY_VERIFY(!pane->isVisible());
        QCOMPARE(remove.count(), 1);
        QCOMPARE(remove.last().at(0).toInt(), 33004);
        Open(*pane);
        // Reopening shows category 1, where 32801 lives, so the test switches to 19 through the
        // model before clicking.
        pane->Model().ShowCategory(19);
        QTest::mouseClick(pane.get(), Qt::LeftButton, {}, pane->RenameRect(0).center());
        QTRY_VERIFY(!pane->isVisible());
        QCOMPARE(rename.count(), 1);
        QCOMPARE(rename.last().at(0).toInt(), 33000);
        // F2 and Delete on the entry the keys are on.
        Open(*pane);
        pane->Model().ShowCategory(19);
        QTest::keyClick(pane.get(), Qt::Key_Right);
        QTest::keyClick(pane.get(), Qt::Key_Down);
        QTest::keyClick(pane.get(), Qt::Key_F2);
        QTRY_VERIFY(!pane->isVisible());
        QCOMPARE(rename.last().at(0).toInt(), 33004);
        Open(*pane);
        pane->Model().ShowCategory(19);
        QTest::keyClick(pane.get(), Qt::Key_Right);
        QTest::keyClick(pane.get(), Qt::Key_Delete);
        QTRY_VERIFY(!pane->isVisible());
        QCOMPARE(remove.last().at(0).toInt(), 33000);
        QCOMPARE(chosen.count(), 0);
        // Elsewhere on the row, the entry is chosen.
        Open(*pane);
        pane->Model().ShowCategory(19);
        // Moving 100 px left of the row center keeps the click away from the rename and delete
        // areas on that row.
        QTest::mouseClick(pane.get(), Qt::LeftButton, {}, pane->EntryRowRect(0).center() - QPoint(100, 0));
        QTRY_VERIFY(!pane->isVisible());
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.last().at(0).toInt(), 33000);
        // The category goes as it came.
        QVERIFY(pane->RemoveCategory(19));
        QCOMPARE(pane->Model().Categories().size(), size_t(3));
    }

    void opensInsideTheScreen_data()
    {
        // Each row names the screen corner where the pane is asked to open.
        QTest::addColumn<QString>("corner");
        QTest::newRow("top left") << "top left";
        QTest::newRow("near the right edge") << "right";
        QTest::newRow("near the bottom edge") << "bottom";
        QTest::newRow("bottom right corner") << "bottom right";
    }

    void opensInsideTheScreen()
    {
        QFETCH(QString, corner);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The default point sits 10 px inside the top-left corner of the available area, where a
        // 562×500 pane fits as placed.
        QPoint at = area.topLeft() + QPoint(10, 10);
        if (corner.contains(QLatin1String("right")))
            at.setX(area.right() - 40);
        if (corner.contains(QLatin1String("bottom")))
            at.setY(area.bottom() - 40);
        auto pane = MakePane();
        Open(*pane, at);
        // On failure, the message gives the pane's position and size and the size of the available
        // area.
        QVERIFY2(area.contains(pane->geometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6").arg(pane->x()).arg(pane->y())
                                .arg(pane->width()).arg(pane->height()).arg(area.width()).arg(area.height())));
        if (corner == QLatin1String("top left"))
            QCOMPARE(pane->pos(), at);
        pane->close();
    }
};

// QTEST_MAIN creates the application object that the widgets need, then runs every private slot as
// a test.
QTEST_MAIN(StartPaneTest)
#include "StartPaneTest.moc"
