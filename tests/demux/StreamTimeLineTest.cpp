// StreamTimeLine on hand-made cells and pack clocks: stamps of a cell move with the cell, a
// pack clock that breaks moves every stream alike, and what cannot be placed is said so.
#include <gtest/gtest.h>

#include "demux/Packet.h"
#include "demux/StreamTimeLine.h"

namespace {

constexpr int64_t kSecond = 10000000;
constexpr int64_t kMs = 10000;

// Two cells of 3 s whose clocks both start at 0.5 s (45000 ticks), and a third whose
// navigation pack could not be read.
std::vector<TitleCellTime> ThreeCells()
{
    std::vector<TitleCellTime> cells(3);
    for (int i = 0; i < 3; ++i) {
        cells[i].firstByte = i * 100000;
        cells[i].endByte = (i + 1) * 100000;
        cells[i].start = i * 3 * kSecond;
        cells[i].length = 3 * kSecond;
        cells[i].origin = i < 2 ? 45000 : -1;
        cells[i].chapter = i;
    }
    return cells;
}

TEST(StreamTimeLine, StampsOfACellMoveWithTheCell)
{
    StreamTimeLine line;
    line.SetCells(ThreeCells(), 0);
    ASSERT_TRUE(line.HasCells());
    line.Restart(0);
    struct Case {
        int64_t position, stamp, time;
    };
    const Case cases[] = {
        {10, 5 * kSecond / 10, 0},                                  // the first picture
        {2000, 5 * kSecond / 10 - 5 * kMs, -5 * kMs},               // sound a little before it
        {99000, 35 * kSecond / 10, 3 * kSecond},                    // the cell's last stamp
        {100000, 5 * kSecond / 10, 3 * kSecond},                    // the next cell restarts
        {150000, 10 * kSecond / 10, 35 * kSecond / 10},             // its sound 0.5 s late
        {200100, 7 * kSecond, 6 * kSecond},                         // no pack: first stamp
        {250000, 8 * kSecond, 7 * kSecond},                         // counts from there
        {260000, 7 * kSecond - 1, 6 * kSecond - 1},                 // and earlier ones too
        {270000, 20 * kSecond, NoTime},                             // far outside the cell
    };
    for (const Case& c : cases)
        EXPECT_EQ(line.Place(c.position, c.stamp), c.time) << c.position;

    // Back into the first cell after a seek: its origin still holds.
    line.Restart(50000);
    EXPECT_EQ(line.Place(50000, 2 * kSecond), 15 * kSecond / 10);
    EXPECT_EQ(line.CellStartFor(4 * kSecond), 100000);
    EXPECT_EQ(line.CellStartFor(-kSecond), 0);
    EXPECT_EQ(line.CellStartFor(9 * kSecond), 300000);
}

TEST(StreamTimeLine, APackClockJumpInsideACellMovesTheRestOfIt)
{
    StreamTimeLine line;
    line.SetCells(ThreeCells(), 0);
    line.Restart(0);
    const int64_t rate = 1260000;  // bytes per second: 2048 bytes take 16254 (100 ns)
    line.OnPack(0, 0, rate);
    line.OnPack(2048, 16254, rate);
    EXPECT_EQ(line.Place(2100, kSecond), kSecond / 2);
    // The clock starts again at 0 on the next pack: from there stamps count on from where
    // the clock would have been.
    line.OnPack(4096, 0, rate);
    const int64_t onePack = 2048 * kSecond / rate;
    EXPECT_EQ(line.Place(4100, kSecond / 2), 16254 + onePack);
    // The next cell has a clock of its own again.
    line.OnPack(100000, 0, rate);
    EXPECT_EQ(line.Place(100010, kSecond / 2), 3 * kSecond);
}

TEST(StreamTimeLine, APlainStreamTakesOneOffsetPerBreakOfThePackClock)
{
    StreamTimeLine line;
    line.SetOrigin(kSecond / 2);
    line.Restart(0);
    const int64_t rate = 1260000;
    int64_t position = 0;
    int64_t scr = 0;
    // 2.9 s of packs, then a clock that starts again at 0: the stamps after the break count on
    // from where the clock would have been (one pack later), for every stream alike.
    for (; scr < 29 * kSecond / 10; position += 2048, scr += 16254)
        line.OnPack(position, scr, rate);
    const int64_t onePack = 2048 * kSecond / rate;
    const int64_t expected = scr - 16254 + onePack;
    EXPECT_EQ(line.Place(position - 100, 34 * kSecond / 10), 29 * kSecond / 10);
    line.OnPack(position, 0, rate);
    EXPECT_EQ(line.Place(position + 20, kSecond / 2), expected);
    EXPECT_EQ(line.Place(position + 40, kSecond / 2 - 5 * kMs), expected - 5 * kMs);
    EXPECT_EQ(line.ShiftAt(position - 1), 0);
    EXPECT_EQ(line.ShiftAt(position), expected);

    // A forward jump of more than a second breaks the clock too; small steps do not.
    const int64_t breakAt = position;
    line.OnPack(position + 2048, 16254, rate);
    line.OnPack(position + 4096, 16254 + 5 * kSecond, rate);
    EXPECT_EQ(line.Place(position + 4200, kSecond / 2), expected + onePack - 5 * kSecond);

    // After a seek back the offsets found before hold again, and no new one is made up.
    line.Restart(breakAt + 10);
    EXPECT_EQ(line.Place(breakAt + 20, kSecond / 2), expected);
    line.Restart(0);
    EXPECT_EQ(line.Place(10, kSecond / 2), 0);
}

}  // namespace
