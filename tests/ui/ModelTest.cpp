// The windows' logic without windows: slider and range selector arithmetic, the column tree's
// check rules, the profile pane's paging and placement, and the texts the controls show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <utility>

#include "ui/model/ColumnTree.h"
#include "ui/model/ControlTexts.h"
#include "profiles/DataFolders.h"
#include "ui/model/PaneModel.h"
#include "ui/model/RangeSelectorModel.h"
#include "ui/model/SliderModel.h"

namespace {

TEST(SliderModel, ModeOneFillFollowsTheThumbWhileDragging)
{
    SliderModel slider;
    slider.SetRange(0, 1000);
    slider.SetSelection(100, 100);
    // Pressing at pixel 50 of a 200-pixel track maps to 50 * 1000 / 200 = 250. In the default mode
    // the selection end jumps there too, and SelectionEnd reports that.
    EXPECT_EQ(slider.Press(50, 200), 250);
    EXPECT_EQ(slider.SelectionEnd(), 250);
    EXPECT_EQ(slider.Move(150, 200), 750);
    EXPECT_EQ(slider.SelectionEnd(), 750);
    // Fill pixels scale the selection by width over range: the start 100 gives 100 * 200 / 1000 =
    // 20, and the dragged end 750 gives 150.
    EXPECT_EQ(slider.FillStart(200), 20);
    EXPECT_EQ(slider.FillEnd(200), 150);
    // Moves beyond the control are clamped to its ends.
    EXPECT_EQ(slider.Move(-40, 200), 0);
    EXPECT_EQ(slider.Move(900, 200), 1000);
}

TEST(SliderModel, ModeTwoKeepsTheSelectionWhereItWasSet)
{
    SliderModel slider;
    slider.SetRange(0, 1000);
    // The independent mode decouples the thumb from the selection, so the drag below moves only
    // Position (10 and 90 of 100 pixels give 100, then 900).
    slider.SetMode(SliderModel::kIndependent);
    slider.SetSelection(200, 600);
    slider.Press(10, 100);
    slider.Move(90, 100);
    slider.Release();
    EXPECT_EQ(slider.Position(), 900);
    EXPECT_EQ(slider.SelectionStart(), 200);
    EXPECT_EQ(slider.SelectionEnd(), 600);
    // In this mode SetValue writes the selection end and leaves the thumb position alone.
    slider.SetValue(700);   // mode 2: only the selection end
    EXPECT_EQ(slider.Position(), 900);
    EXPECT_EQ(slider.SelectionEnd(), 700);
}

TEST(SliderModel, SettersAreIgnoredWhileTheUserDrags)
{
    SliderModel slider;
    slider.SetRange(0, 1000);
    // Press at 30 of 100 gives 300. Until Release, SetPos, SetValue and SetSelection must not
    // override what the drag set, so the values checked below are all from the press.
    slider.Press(30, 100);
    slider.SetPos(0);
    slider.SetValue(10);
    slider.SetSelection(5, 6);
    EXPECT_EQ(slider.Position(), 300);
    // The start is still the default 0, because nothing set a selection before the drag.
    EXPECT_EQ(slider.SelectionStart(), 0);
    EXPECT_EQ(slider.SelectionEnd(), 300);
    slider.Release();
    // After Release the setters take effect again.
    slider.SetPos(40);
    EXPECT_EQ(slider.Position(), 40);
    // A negative selection argument leaves that end.
    slider.SetSelection(-1, 80);
    EXPECT_EQ(slider.SelectionStart(), 0);
    EXPECT_EQ(slider.SelectionEnd(), 80);
}

TEST(SliderModel, ThumbTravelsTheTrackLessItsOwnWidth)
{
    SliderModel slider;
    slider.SetRange(0, 1000);
    slider.SetPos(1000);
    // The thumb's left edge travels 296 - 18 = 278 pixels: position 1000 gives 278, and 500 gives
    // 278 / 2 = 139.
    EXPECT_EQ(slider.ThumbLeft(296, 18), 278);
    slider.SetPos(500);
    EXPECT_EQ(slider.ThumbLeft(296, 18), 139);
    // An empty range draws everything at the left instead of dividing by zero.
    slider.SetRange(5, 5);
    EXPECT_EQ(slider.ThumbLeft(296, 18), 0);
    EXPECT_EQ(slider.FillEnd(296), 0);
    // With zero width and an empty range, Press falls back to the range minimum 5.
    EXPECT_EQ(slider.Press(100, 0), 5);
}

TEST(RangeSelectorModel, MarkersStopOneMarkerWidthApart)
{
    // These widths are shared by every Press, Move and Left call below, because marker pixels and
    // fractions convert through them.
    const int width = 790, marker = 12;
    RangeSelectorModel range;
    range.SetMarkers(0.2, 0.5);
    const int endLeft = range.EndLeft(width, marker);
    // Three pixels right of the start marker's left edge lie inside its 12-pixel body, so the
    // press grabs Start.
    ASSERT_EQ(range.Press(range.StartLeft(width, marker) + 3, width, marker), RangeSelectorModel::Marker::Start);
    range.Move(width, width, marker);   // far past the end marker
    // The start marker cannot pass the end marker. It stops exactly one marker width (12 pixels)
    // to its left.
    EXPECT_EQ(range.StartLeft(width, marker), endLeft - marker);
    range.Release();

    ASSERT_EQ(range.Press(endLeft + 1, width, marker), RangeSelectorModel::Marker::End);
    range.Move(0, width, marker);       // far past the start marker
    // Symmetrically, the end marker stops one marker width right of the start, so the fractions
    // stay ordered.
    EXPECT_EQ(range.EndLeft(width, marker), range.StartLeft(width, marker) + marker);
    EXPECT_LT(range.Start(), range.End());
}

TEST(RangeSelectorModel, ReportsTruncatedValuesAndStartIsTestedFirst)
{
    RangeSelectorModel range;
    range.SetRange(0, 1000);
    range.SetMarkers(0.0, 0.0);
    // Overlapping markers: the press picks the start marker.
    EXPECT_EQ(range.Press(3, 400, 12), RangeSelectorModel::Marker::Start);
    range.Release();
    // Pixel 200 of 400 touches neither marker, so None is returned and no drag starts.
    EXPECT_EQ(range.Press(200, 400, 12), RangeSelectorModel::Marker::None);
    range.SetMarkers(0.12345, 0.98765);
    // Values truncate rather than round: 0.12345 * 1000 = 123.45 gives 123, and 0.98765 gives 987.
    EXPECT_EQ(range.StartValue(), 123);
    EXPECT_EQ(range.EndValue(), 987);
    // A negative argument leaves that marker where it was, so the start keeps 0.12345.
    range.SetMarkers(-1, 0.5);
    EXPECT_DOUBLE_EQ(range.Start(), 0.12345);
    EXPECT_DOUBLE_EQ(range.End(), 0.5);
    // Dragging the end marker fully right reaches 1.
    range.Press(range.EndLeft(400, 12) + 2, 400, 12);
    // The move is far beyond the 400-pixel width, so it clamps the end fraction to 1, giving
    // EndValue 1000.
    range.Move(10000, 400, 12);
    EXPECT_EQ(range.EndValue(), 1000);
}

TEST(ColumnTree, FieldsAreTabJoined)
{
    // Fields are tab-separated. Writing field 2 into "a" pads an empty field 1 between them.
    EXPECT_EQ(ColumnTree::WithField("a", 2, "x", 3), "a\t\tx");
    EXPECT_EQ(ColumnTree::Field("a\t\tx", 0), "a");
    EXPECT_EQ(ColumnTree::Field("a\t\tx", 1), "");
    EXPECT_EQ(ColumnTree::Field("a\t\tx", 2), "x");
    // Asking past the last field gives an empty string rather than failing.
    EXPECT_EQ(ColumnTree::Field("a\t\tx", 3), "");
    EXPECT_EQ(ColumnTree::WithField("a\tb\tc\td", 1, "B", 4), "a\tB\tc\td");
    // Empty text is padded with four tabs so that "e" lands at field index 4.
    EXPECT_EQ(ColumnTree::WithField("", 4, "e", 2), "\t\t\t\te");
}

// A root, one title with three chapters, and a second title: all checked.
struct CheckFixture {
    ColumnTree tree;
    ColumnTreeNode* root;
    ColumnTreeNode* title;
    ColumnTreeNode* chapters[3];
    ColumnTreeNode* other;
    // Every node starts checked, so each test begins from a fully checked tree and drives the
    // three-state rules by toggling.
    CheckFixture()
    {
        root = tree.Insert(nullptr, "VIDEO_TS", kChecked);
        title = tree.Insert(root, "Title_01", kChecked);
        for (auto*& chapter : chapters)
            chapter = tree.Insert(title, "Chapter", kChecked);
        other = tree.Insert(root, "Title_02", kChecked);
    }
};

TEST(ColumnTree, UncheckingChaptersMakesTheTitlePartlyThenUnchecked)
{
    CheckFixture f;
    // Toggling a checked chapter unchecks it. The title then has mixed children and becomes partly
    // checked, and that mixture propagates up to the root.
    f.tree.ToggleCheck(f.chapters[0]);
    EXPECT_EQ(f.chapters[0]->check, kUnchecked);
    EXPECT_EQ(f.title->check, kPartlyChecked);
    EXPECT_EQ(f.root->check, kPartlyChecked);
    f.tree.ToggleCheck(f.chapters[1]);
    EXPECT_EQ(f.title->check, kPartlyChecked);
    // Only when all three chapters are unchecked does the title agree with them and become
    // unchecked.
    f.tree.ToggleCheck(f.chapters[2]);
    EXPECT_EQ(f.title->check, kUnchecked);
    // Title_02 is still checked, so the root stays partly checked.
    EXPECT_EQ(f.root->check, kPartlyChecked);
    f.tree.ToggleCheck(f.other);
    EXPECT_EQ(f.root->check, kUnchecked);
}

TEST(ColumnTree, CheckingAnItemChecksItsSubtreeAndAgreeingAncestors)
{
    CheckFixture f;
    // SetSubtreeState changes descendants only, which is why the root's own state is set by hand
    // on the next line.
    f.tree.SetSubtreeState(f.root, kUnchecked);
    f.root->check = kUnchecked;
    // ToggleCheck returns every node whose state changed. Here that is the title, its three
    // chapters and the root, which went from unchecked to partly.
    const auto changed = f.tree.ToggleCheck(f.title);
    for (auto* chapter : f.chapters)
        EXPECT_EQ(chapter->check, kChecked);
    EXPECT_EQ(f.root->check, kPartlyChecked);   // Title_02 differs
    EXPECT_EQ(changed.size(), 5u);              // title, 3 chapters, root
    // A partly checked item toggles to unchecked.
    f.tree.ToggleCheck(f.chapters[1]);
    ASSERT_EQ(f.title->check, kPartlyChecked);
    // A partly checked title toggles to unchecked and pushes that down to all chapters. With
    // Title_02 also unchecked, the root agrees and turns unchecked.
    f.tree.ToggleCheck(f.title);
    EXPECT_EQ(f.title->check, kUnchecked);
    for (auto* chapter : f.chapters)
        EXPECT_EQ(chapter->check, kUnchecked);
    EXPECT_EQ(f.root->check, kUnchecked);
}

TEST(ColumnTree, ItemsWithoutCheckBoxesAreLeftAlone)
{
    ColumnTree tree;
    ColumnTreeNode* root = tree.Insert(nullptr, "root", kChecked);
    ColumnTreeNode* plain = tree.Insert(root, "no box", kNoCheckBox);
    ColumnTreeNode* leaf = tree.Insert(plain, "leaf", kChecked);
    ColumnTreeNode* sibling = tree.Insert(root, "sibling", kChecked);
    // Toggling a node without a box changes nothing and returns an empty list.
    EXPECT_TRUE(tree.ToggleCheck(plain).empty());
    tree.SetSubtreeState(root, kUnchecked);
    EXPECT_EQ(plain->check, kNoCheckBox);
    EXPECT_EQ(leaf->check, kUnchecked);     // the children of a box-less item still change
    EXPECT_EQ(sibling->check, kUnchecked);
    EXPECT_EQ(root->check, kChecked);       // SetSubtreeState leaves the item itself
    // The box-less parent stops the upward rule.
    tree.ToggleCheck(leaf);
    EXPECT_EQ(plain->check, kNoCheckBox);
    EXPECT_EQ(root->check, kChecked);
}

TEST(PaneModel, TheNinthEntryGoesToPageTwo)
{
    PaneModel pane;
    pane.AddCategory(1, "General Video", "t.bmp");
    for (int i = 0; i < 9; ++i)
        pane.AddItem(1, 32801 + i, "Entry(*.x)/nDescription", "e.bmp");
    pane.ShowCategory(1);
    // Pages hold eight entries, so nine entries make two pages.
    ASSERT_EQ(pane.PageCount(), 2);
    EXPECT_EQ(pane.ShownEntries().size(), 8u);
    EXPECT_EQ(pane.PageCounter(), "1 / 2");
    // PrevPage on the first page and NextPage on the last return false and leave the page
    // unchanged, as the counters after them show.
    EXPECT_FALSE(pane.PrevPage());
    EXPECT_TRUE(pane.NextPage());
    EXPECT_EQ(pane.PageCounter(), "2 / 2");
    ASSERT_EQ(pane.ShownEntries().size(), 1u);
    // The ninth entry's command is 32801 + 8.
    EXPECT_EQ(pane.ShownEntries()[0].command, 32809);
    EXPECT_FALSE(pane.NextPage());
    EXPECT_EQ(pane.PageCounter(), "2 / 2");
    EXPECT_TRUE(pane.PrevPage());
    EXPECT_EQ(pane.PageCounter(), "1 / 2");
}

TEST(PaneModel, SelectFindsTheEntryAndItsPage)
{
    PaneModel pane;
    pane.AddCategory(1, "A", "a.bmp");
    pane.AddCategory(2, "B", "b.bmp");
    for (int i = 0; i < 10; ++i)
        pane.AddItem(2, 100 + i, "x", "p.bmp");
    // AddItem refuses a category that was never added.
    EXPECT_FALSE(pane.AddItem(7, 1, "unknown category", "p.bmp"));
    EXPECT_FALSE(pane.Select(1, 105));
    // Select finds 109, the tenth entry (index 9), and switches to its category and to page 9 / 8
    // = 1, counted from zero.
    ASSERT_TRUE(pane.Select(2, 109));
    EXPECT_EQ(pane.CurrentCategory(), 2);
    EXPECT_EQ(pane.CurrentPage(), 1);
    EXPECT_EQ(pane.ChosenCommand(), 109);
    EXPECT_EQ(pane.ChosenCategory(), 2);
    EXPECT_EQ(pane.Chosen().categoryPicture, "b.bmp");
    // An empty category shows no entries and one page in its counter.
    pane.ShowCategory(1);
    EXPECT_TRUE(pane.ShownEntries().empty());
    EXPECT_EQ(pane.PageCounter(), "1 / 1");
}

TEST(PaneModel, EntriesAndCategoriesGoWhileTheProgramRuns)
{
    PaneModel pane;
    pane.AddCategory(1, "A", "a.bmp");
    // The fourth argument marks the category editable. Categories added without it are not
    // editable, as the next checks show.
    pane.AddCategory(19, "My Profiles", "m.bmp", true);
    for (int i = 0; i < 9; ++i)
        pane.AddItem(19, 33000 + i, "x", "p.bmp");
    ASSERT_TRUE(pane.Select(19, 33008));
    // 33008 is the ninth entry, so selecting it shows page 1.
    EXPECT_EQ(pane.CurrentPage(), 1);
    EXPECT_TRUE(std::as_const(pane).FindCategory(19)->editable);
    EXPECT_FALSE(std::as_const(pane).FindCategory(1)->editable);
    // An entry of the first page goes: the ninth moves up, the pages shrink to one.
    EXPECT_TRUE(pane.RemoveItem(19, 33002));
    EXPECT_FALSE(pane.RemoveItem(19, 33002));
    EXPECT_FALSE(pane.RemoveItem(7, 33003));
    EXPECT_EQ(std::as_const(pane).FindCategory(19)->count, 8);
    EXPECT_EQ(pane.PageCount(), 1);
    // The page index is clamped because page 1 no longer exists.
    EXPECT_EQ(pane.CurrentPage(), 0);
    EXPECT_EQ(pane.ShownEntries().back().command, 33008);
    EXPECT_EQ(pane.ChosenCommand(), 33008);   // still chosen
    // The chosen entry goes: nothing is chosen.
    EXPECT_TRUE(pane.RemoveItem(19, 33008));
    EXPECT_FALSE(pane.HasChosen());
    // With nothing chosen, ChosenCommand reports 0.
    EXPECT_EQ(pane.ChosenCommand(), 0);
    // Cleared, the category stays, empty; entries can come again.
    ASSERT_TRUE(pane.Select(19, 33000));
    // Clearing drops the choice that Select just made but keeps the category itself.
    EXPECT_TRUE(pane.ClearCategory(19));
    EXPECT_FALSE(pane.HasChosen());
    EXPECT_TRUE(pane.ShownEntries().empty());
    EXPECT_EQ(pane.PageCounter(), "1 / 1");
    EXPECT_TRUE(pane.AddItem(19, 33010, "again", "p.bmp"));
    EXPECT_EQ(pane.ShownEntries().size(), 1u);
    // Removed while shown and chosen: neither is left, the other categories stay.
    ASSERT_TRUE(pane.Select(19, 33010));
    EXPECT_TRUE(pane.RemoveCategory(19));
    EXPECT_FALSE(pane.RemoveCategory(19));
    EXPECT_EQ(std::as_const(pane).FindCategory(19), nullptr);
    // Removing the shown category leaves no current category, reported as -1.
    EXPECT_EQ(pane.CurrentCategory(), -1);
    EXPECT_FALSE(pane.HasChosen());
    EXPECT_EQ(pane.Categories().size(), 1u);
    EXPECT_TRUE(pane.ShownEntries().empty());
    // A category removed while another is chosen leaves the choice.
    pane.AddItem(1, 32801, "x", "p.bmp");
    pane.AddCategory(19, "My Profiles", "m.bmp", true);
    ASSERT_TRUE(pane.Select(1, 32801));
    EXPECT_TRUE(pane.RemoveCategory(19));
    EXPECT_EQ(pane.ChosenCommand(), 32801);
    EXPECT_EQ(pane.CurrentCategory(), 1);
}

TEST(PaneModel, HeightFollowsTheLongerColumn)
{
    PaneModel pane;
    // An empty pane keeps its minimum height of 500.
    EXPECT_EQ(pane.Height(), 500);
    for (int i = 0; i < 25; ++i)
        pane.AddCategory(i, "c", "c.bmp");
    // Each category row adds 27 pixels plus 32 of frame: 25 * 27 + 32 = 707, more than the 500
    // minimum.
    EXPECT_EQ(pane.Height(), 25 * 27 + 32);
}

TEST(PaneModel, PlacementKeepsThePaneInsideTheWorkArea)
{
    const PaneRect screen{0, 0, 1366, 738};
    const struct {
        int x, y;
    } cases[] = {{100, 100}, {1200, 100}, {100, 600}, {1300, 700}, {300, 400}, {5000, 5000}, {-50, -50}};
    for (const auto& c : cases) {
        const PaneRect placed = PaneModel::PlaceInside(c.x, c.y, 562, 500, screen);
        EXPECT_GE(placed.x, screen.x) << c.x << "," << c.y;
        EXPECT_GE(placed.y, screen.y) << c.x << "," << c.y;
        EXPECT_LE(placed.x + placed.width, screen.x + screen.width) << c.x << "," << c.y;
        EXPECT_LE(placed.y + placed.height, screen.y + screen.height) << c.x << "," << c.y;
    }
    EXPECT_EQ(PaneModel::PlaceInside(100, 100, 562, 500, screen).x, 100);
    // 1200 + 562 overruns 1366, so the pane opens to the left of the point: 1200 - 562 = 638.
    EXPECT_EQ(PaneModel::PlaceInside(1200, 100, 562, 500, screen).x, 638);
    // Likewise 600 + 500 overruns 738, so the pane goes above the point: 600 - 500 = 100.
    EXPECT_EQ(PaneModel::PlaceInside(100, 600, 562, 500, screen).y, 100);
    // A second screen to the right: never pushed onto the first.
    const PaneRect right{1366, 0, 1920, 1080};
    // The rectangle starts at x = 1366. The pane fits at 1370 + 562 = 1932, well inside 1366 +
    // 1920, so the point is used unchanged.
    const PaneRect placed = PaneModel::PlaceInside(1370, 10, 562, 500, right);
    EXPECT_EQ(placed.x, 1370);
    EXPECT_EQ(placed.y, 10);
}

TEST(ControlTexts, ProgressPercent)
{
    struct Case {
        int minimum, maximum, position;
        const char* text;
    } cases[] = {
        {0, 3, 1, "33%"}, {0, 3, 2, "67%"}, {0, 1000, 0, "0%"}, {0, 1000, 1000, "100%"},
        {0, 1000, 5, "1%"}, {0, 1000, 4, "0%"}, {100, 200, 150, "50%"}, {7, 7, 7, "0%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressText(c.minimum, c.maximum, c.position), c.text) << c.position << " of " << c.maximum;
}

TEST(ControlTexts, SelectorTextEndsAfterTheFirstParenthesis)
{
    EXPECT_EQ(SelectorText("ASF-Advanced Streaming Format(*.asf)/nMicrosoft advanced streaming media,widely used for network."),
              "ASF-Advanced Streaming Format(*.asf)");
    // Without a closing parenthesis in the title, the text stops before "/n", and a parenthesis in
    // the description is not used.
    EXPECT_EQ(SelectorText("Title without parenthesis/nDescription (with one)"), "Title without parenthesis");
    // Only the first closing parenthesis ends the text.
    EXPECT_EQ(SelectorText("x(a)(b)"), "x(a)");
    EXPECT_EQ(SelectorText(""), "");
}

TEST(ControlTexts, PropertiesOfVideoAndAudio)
{
    MediaInformation info;
    info.hasVideo = true;
    info.width = 720;
    info.height = 480;
    info.videoBitRate = 6500000;
    // The frame duration gives the rate as 10,000,000 divided by it: 10,000,000 / 333667 = 29.970.
    info.frameDuration = 333667;
    info.hasAudio = true;
    info.audioBitRate = 192000;
    info.sampleRate = 48000;
    info.channels = 2;
    const PropertiesTexts texts = FormatProperties(info);
    EXPECT_EQ(texts.resolution, "720x480");
    // The expected texts show video rates in kbps with two decimals (6500000 gives 6500.00) and
    // audio with three.
    EXPECT_EQ(texts.videoBitRate, "6500.00 kbps");
    EXPECT_EQ(texts.frameRate, "29.970 fps");
    EXPECT_EQ(texts.audioBitRate, "192.000 kbps");
    EXPECT_EQ(texts.sampleRate, "48000 Hz");
    EXPECT_EQ(texts.channels, "Channels Stereo");
}

TEST(ControlTexts, PropertiesWithAudioOnlyLeaveTheVideoFieldsEmpty)
{
    MediaInformation info;
    info.hasAudio = true;
    info.audioBitRate = 128000;
    info.sampleRate = 44100;
    const struct {
        int channels;
        const char* text;
    } channels[] = {{1, "Channel Mono"}, {2, "Channels Stereo"}, {6, "5.1"}, {4, "4 Channels"}, {0, ""}};
    for (const auto& c : channels) {
        info.channels = c.channels;
        const PropertiesTexts texts = FormatProperties(info);
        EXPECT_EQ(texts.resolution, "");
        EXPECT_EQ(texts.videoBitRate, "");
        EXPECT_EQ(texts.frameRate, "");
        EXPECT_EQ(texts.channels, c.text);
    }
    // A video stream that does not know its frame duration shows no rate.
    MediaInformation video;
    video.hasVideo = true;
    // A zero frame duration yields no rate rather than a division by zero. 400000 gives 10,000,000
    // / 400000 = 25.
    EXPECT_EQ(FormatProperties(video).frameRate, "");
    video.frameDuration = 400000;
    EXPECT_EQ(FormatProperties(video).frameRate, "25.000 fps");
}

TEST(DataFolders, CurrentDirectoryFirstThenTheProgramsFolders)
{
    namespace fs = std::filesystem;
    // The process id in the folder name keeps parallel runs from sharing files.
    const fs::path base = fs::temp_directory_path() / ("zdr-data-" + std::to_string(::getpid()));
    fs::create_directories(base / "cwd");
    fs::create_directories(base / "bin" / "skin");
    fs::create_directories(base / "share" / "zaderoza" / "skin");
    std::ofstream(base / "bin" / "skin" / "a.png") << "1";
    std::ofstream(base / "share" / "zaderoza" / "skin" / "b.png") << "2";
    std::ofstream(base / "cwd" / "Format.xml") << "3";
    // The list holds three folders: the working directory, the program folder, and the share
    // folder that the b.png check shows is reached from the program folder.
    const auto folders = DataFolderList((base / "cwd").string(), (base / "bin").string());
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(FindDataPath(folders, "skin/a.png"), (base / "bin" / "skin" / "a.png").string());
    // Both sides are compared after weakly_canonical, so only the file reached counts, not how its
    // path is spelled.
    EXPECT_EQ(fs::weakly_canonical(FindDataPath(folders, "skin/b.png")),
              fs::weakly_canonical(base / "share" / "zaderoza" / "skin" / "b.png"));
    EXPECT_EQ(FindDataPath(folders, "Format.xml"), (base / "cwd" / "Format.xml").string());
    // Missing everywhere: the first place looked at.
    EXPECT_EQ(FindDataPath(folders, "skin/none.png"), (base / "cwd" / "skin" / "none.png").string());
    // FindDataFolder skips the working directory, which has no skin folder, and returns the
    // program folder's.
    EXPECT_EQ(FindDataFolder(folders, "skin"), (base / "bin" / "skin").string());
    // Identical working and program directories give two entries, not three, so the folder is not
    // listed twice.
    EXPECT_EQ(DataFolderList("/same", "/same").size(), 2u);
    fs::remove_all(base);
}

} // namespace
