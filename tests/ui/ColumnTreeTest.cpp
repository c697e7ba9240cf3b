// The column tree: its item model under QAbstractItemModelTester, check boxes clicked in the
// view, the first column's minimum width, tab-joined texts and sideways scrolling.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "tests/ui/UiTest.h"
#include "ui/CColumnTreeCtrl.h"

namespace {

// The title list's shape: VIDEO_TS, three titles, the second with three chapters.
struct TitleTree {
    ColumnTreeNode* root;
    ColumnTreeNode* titles[3];
    ColumnTreeNode* chapters[3];

    // Builds four columns 150, 120, 100 and 120 pixels wide, with every item starting as kChecked,
    // so the three-state results in the tests start from a fully checked tree. Expanding the root
    // and titles[1] lays out all seven rows, which the click tests need because ClickCheck clicks
    // where the view draws each box.
    explicit TitleTree(CColumnTreeCtrl& tree)
    {
        // The last argument is the starting width; firstColumnKeepsItsMinimum expects column 0 to
        // report exactly this 150. The third argument is the column flags: 0 here, while the model
        // tests pass kColumnRight to right-align a column.
        tree.InsertColumn(0, QStringLiteral("Source file"), 0, 150);
        tree.InsertColumn(1, QStringLiteral("Original Length"), 0, 120);
        tree.InsertColumn(2, QStringLiteral("Trimmed Length"), 0, 100);
        tree.InsertColumn(3, QStringLiteral("Output Format"), 0, 120);
        root = tree.InsertItem(nullptr, QStringLiteral("VIDEO_TS"), kChecked);
        for (int t = 0; t < 3; ++t) {
            titles[t] = tree.InsertItem(root, QStringLiteral("Title_0%1").arg(t + 1), kChecked);
            // Column 3 gets "Title_01.mp4", "Title_02.mp4" and "Title_03.mp4";
            // clickingTheTextSelectsWithoutToggling clicks this cell because it lies far from the
            // check box.
            tree.SetItemText(titles[t], 3, QStringLiteral("Title_0%1.mp4").arg(t + 1));
        }
        for (int c = 0; c < 3; ++c)
            chapters[c] = tree.InsertItem(titles[1], QStringLiteral("Chapter_02_0%1").arg(c + 1), kChecked);
        tree.Expand(root);
        tree.Expand(titles[1]);
    }
};

} // namespace

class ColumnTreeTest : public QObject {
    Q_OBJECT

private:
    // Maps the node's column-0 index to its check box rectangle in viewport coordinates and clicks
    // the centre on the viewport, which is the widget that receives the view's mouse events. A
    // failed QVERIFY returns only from this helper, but QTest still records the test as failed.
    void ClickCheck(CColumnTreeCtrl& tree, ColumnTreeNode* node)
    {
        const QRect box = tree.Tree()->CheckRect(tree.Model()->IndexOf(node));
        QVERIFY(!box.isEmpty());
        QTest::mouseClick(tree.Tree()->viewport(), Qt::LeftButton, {}, box.center());
    }

private slots:
    // The tester watches the model's signals and checks its indexes after each of these changes,
    // reporting problems as QtTest failures. The calls go through insert, text, check, subtree,
    // delete and column changes, so every kind of notification the model emits gets checked.
    void modelPassesTheTester()
    {
        ColumnTreeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.InsertColumn(0, QStringLiteral("Source file"), 0);
        model.InsertColumn(1, QStringLiteral("Original Length"), kColumnRight);
        ColumnTreeNode* root = model.InsertItem(nullptr, QStringLiteral("VIDEO_TS"), kChecked);
        ColumnTreeNode* first = model.InsertItem(root, QStringLiteral("Title_01"), kChecked);
        model.InsertItem(root, QStringLiteral("Title_02"), kChecked);
        model.InsertItem(first, QStringLiteral("Chapter_01_01"), kChecked);
        model.InsertItem(root, QStringLiteral("Title_00"), kUnchecked, 0);
        model.SetItemText(first, 1, QStringLiteral("00:10:00"));
        // Toggling the only chapter of Title_01 changes its ancestors' states as well, as
        // clickedCheckBoxesFollowTheRules shows, so the tester sees changes on several levels at
        // once.
        model.ToggleCheck(first->children[0].get());
        // setData with CheckStateRole must succeed on a checkable item; a false return would mean
        // the view's own check handling is refused.
        QVERIFY(model.setData(model.IndexOf(first), Qt::Checked, Qt::CheckStateRole));
        model.SetSubtreeState(root, kUnchecked);
        model.DeleteItem(first);
        model.DeleteColumn(1);
        model.DeleteAllItems();
        QCOMPARE(model.rowCount(), 0);
    }

    void modelRoles()
    {
        ColumnTreeModel model;
        model.InsertColumn(0, QStringLiteral("Source file"), 0);
        model.InsertColumn(1, QStringLiteral("Length"), kColumnRight);
        int clip = 0;
        // A tab in the inserted text splits it across columns: "Title_01" goes to column 0 and
        // "00:01:00" to column 1.
        ColumnTreeNode* item = model.InsertItem(nullptr, QStringLiteral("Title_01\t00:01:00"), kPartlyChecked);
        // The model keeps only the address. ItemData returns it as a void*, and kItemDataRole
        // returns the same address as a quintptr.
        model.SetItemData(item, &clip);
        // kNoCheckBox leaves out Qt::ItemIsUserCheckable and gives no CheckStateRole value, so the
        // view draws no box for this row.
        ColumnTreeNode* plain = model.InsertItem(nullptr, QStringLiteral("no box"), kNoCheckBox);
        const QModelIndex first = model.IndexOf(item, 0);
        QCOMPARE(first.data().toString(), QStringLiteral("Title_01"));
        QCOMPARE(model.IndexOf(item, 1).data().toString(), QStringLiteral("00:01:00"));
        QCOMPARE(first.data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
        QVERIFY(first.flags() & Qt::ItemIsUserCheckable);
        QVERIFY(!(model.IndexOf(plain).flags() & Qt::ItemIsUserCheckable));
        QVERIFY(!model.IndexOf(plain).data(Qt::CheckStateRole).isValid());
        // The mask keeps only the horizontal bits, so any vertical alignment the model adds does
        // not break the comparison.
        QCOMPARE(Qt::Alignment(model.IndexOf(item, 1).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask,
                 Qt::AlignRight);
        QCOMPARE(model.ItemData(item), static_cast<void*>(&clip));
        QCOMPARE(first.data(ColumnTreeModel::kItemDataRole).value<quintptr>(), reinterpret_cast<quintptr>(&clip));
    }

    // All columns live in one tab-joined string. Setting column 2 on "a" pads the missing column 1
    // with an empty field, which gives "a", "", "x", joined as "a\t\tx".
    void setItemTextKeepsTheOtherFields()
    {
        CColumnTreeCtrl tree;
        tree.InsertColumn(0, QStringLiteral("A"), 0, 100);
        tree.InsertColumn(1, QStringLiteral("B"), 0, 100);
        tree.InsertColumn(2, QStringLiteral("C"), 0, 100);
        ColumnTreeNode* item = tree.InsertItem(nullptr, QStringLiteral("a"));
        tree.SetItemText(item, 2, QStringLiteral("x"));
        QCOMPARE(tree.GetItemText(item, 0), QStringLiteral("a"));
        QCOMPARE(tree.GetItemText(item, 1), QString());
        QCOMPARE(tree.GetItemText(item, 2), QStringLiteral("x"));
        QCOMPARE(QString::fromStdString(item->text), QStringLiteral("a\t\tx"));
    }

    // Every item starts checked. Unchecking chapter 0 leaves two checked siblings, so Title_02 and
    // the root are partly checked. Once all three chapters are unchecked, Title_02 becomes
    // unchecked, but the root stays partly checked because Title_01 and Title_03 are still
    // checked. The four clicks give four CheckToggled and four ItemClicked signals.
    void clickedCheckBoxesFollowTheRules()
    {
        CColumnTreeCtrl tree;
        tree.resize(500, 300);
        TitleTree t(tree);
        tree.show();
        // The check rectangles come from the laid-out view, so clicks are sent only once the
        // window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QSignalSpy toggled(&tree, &CColumnTreeCtrl::CheckToggled);
        QSignalSpy clicked(&tree, &CColumnTreeCtrl::ItemClicked);

        ClickCheck(tree, t.chapters[0]);
        QCOMPARE(tree.GetCheck(t.chapters[0]), int(kUnchecked));
        QCOMPARE(tree.GetCheck(t.titles[1]), int(kPartlyChecked));
        QCOMPARE(tree.GetCheck(t.root), int(kPartlyChecked));
        QCOMPARE(tree.SelectedItem(), t.chapters[0]);   // the clicked item is selected
        ClickCheck(tree, t.chapters[1]);
        ClickCheck(tree, t.chapters[2]);
        QCOMPARE(tree.GetCheck(t.titles[1]), int(kUnchecked));
        QCOMPARE(tree.GetCheck(t.root), int(kPartlyChecked));
        // Checking the title checks its chapters, and with every title checked, the root.
        ClickCheck(tree, t.titles[1]);
        for (ColumnTreeNode* chapter : t.chapters)
            QCOMPARE(tree.GetCheck(chapter), int(kChecked));
        QCOMPARE(tree.GetCheck(t.root), int(kChecked));
        QCOMPARE(toggled.count(), 4);
        QCOMPARE(clicked.count(), 4);
        QCOMPARE(clicked.last().at(0).value<ColumnTreeNode*>(), t.titles[1]);

        // Space does the same for the current item.
        tree.Tree()->setFocus();
        tree.Select(t.titles[0]);
        QTest::keyClick(tree.Tree(), Qt::Key_Space);
        QCOMPARE(tree.GetCheck(t.titles[0]), int(kUnchecked));
        QCOMPARE(tree.GetCheck(t.root), int(kPartlyChecked));
    }

    void clickingTheTextSelectsWithoutToggling()
    {
        CColumnTreeCtrl tree;
        tree.resize(500, 300);
        TitleTree t(tree);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        // The cell of column 3 is far from the check box at the start of column 0, so this click
        // reaches only the row's text.
        const QRect row = tree.Tree()->visualRect(tree.Model()->IndexOf(t.titles[2], 3));
        QTest::mouseClick(tree.Tree()->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(tree.SelectedItem(), t.titles[2]);
        QCOMPARE(tree.GetCheck(t.titles[2]), int(kChecked));
    }

    // The start width of 150 is not the limit. Both 99 and 60 are refused, and 100 is accepted, so
    // the first column's minimum is 100 pixels. A refused request leaves the earlier width in
    // place, whether it comes from SetColumnWidth or from the header.
    void firstColumnKeepsItsMinimum()
    {
        CColumnTreeCtrl tree;
        tree.resize(500, 300);
        TitleTree t(tree);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QCOMPARE(tree.ColumnWidth(0), 150);
        QVERIFY(!tree.SetColumnWidth(0, 99));
        QCOMPARE(tree.ColumnWidth(0), 150);
        // A drag of the header edge asks the header for the size: refused the same way.
        tree.Header()->resizeSection(0, 60);
        QCOMPARE(tree.ColumnWidth(0), 150);
        QVERIFY(tree.SetColumnWidth(0, 100));
        QCOMPARE(tree.ColumnWidth(0), 100);
        tree.Header()->resizeSection(0, 99);
        QCOMPARE(tree.ColumnWidth(0), 100);
        // Other columns may be narrower.
        QVERIFY(tree.SetColumnWidth(2, 40));
        QCOMPARE(tree.ColumnWidth(2), 40);
    }

    // The columns add up to 150 + 120 + 100 + 120 = 490 pixels, which is more than the 300-pixel
    // control, so a horizontal bar appears. At 700 pixels the columns fit and the bar goes away.
    void headerAndTreeScrollTogether()
    {
        CColumnTreeCtrl tree;
        tree.resize(300, 200);
        TitleTree t(tree);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QScrollBar* bar = tree.Tree()->horizontalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        bar->setValue(bar->maximum());
        QHeaderView* header = tree.Header();
        const int last = header->count() - 1;
        // sectionViewportPosition already subtracts the header offset. With the bar at its
        // maximum, the last column's right edge must meet the viewport's right edge exactly.
        QCOMPARE(header->sectionViewportPosition(last) + header->sectionSize(last), tree.Tree()->viewport()->width());
        // The header's offset matches the bar's value, which shows that the header scrolls
        // together with the tree's contents.
        QCOMPARE(header->offset(), bar->value());
        // A wide control needs no bar.
        tree.resize(700, 200);
        QTRY_VERIFY(!bar->isVisible());
    }

    void checkPicturesAreDrawn()
    {
        CColumnTreeCtrl tree;
        QVERIFY(tree.SetCheckImages(uitest::BuildSkin().Path(QStringLiteral("checkstates.png"))));
        tree.resize(500, 300);
        TitleTree t(tree);
        // Title_03 is toggled from checked to unchecked before showing, so the same picture gives
        // one checked box (Title_01) and one unchecked box (Title_03) to probe.
        tree.Model()->ToggleCheck(t.titles[2]);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        const QImage image = uitest::Render(tree.Tree()->viewport());
        // A checked box is filled with the accent colour; an unchecked one is white inside.
        const QRect checked = tree.Tree()->CheckRect(tree.Model()->IndexOf(t.titles[0]));
        const QRect unchecked = tree.Tree()->CheckRect(tree.Model()->IndexOf(t.titles[2]));
        // The probes sit 3 and 4 pixels inside each box to stay clear of its border.
        const QColor accent = uitest::At(image, checked.left() + 3, checked.top() + 3);
        QVERIFY2(accent.blue() > 150 && accent.red() < 120, qPrintable(accent.name()));
        QVERIFY(uitest::Near(uitest::At(image, unchecked.left() + 4, unchecked.top() + 4), Qt::white, 12));
    }
};

// QTEST_MAIN creates the application object and runs each private slot as a test function. The
// .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ColumnTreeTest)
#include "ColumnTreeTest.moc"
