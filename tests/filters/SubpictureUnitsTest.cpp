// DVD subpicture units: gathering them from PES payloads, and the display timing and forced
// flag their control sequences give, for hand-made units and damaged ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "filters/SubpictureUnits.h"

namespace {

// A unit with 4 bytes of "pixel data" and two control sequences: the first (delay `start`)
// starts the display (forced or not) and sets colours, contrast, area and offsets; the second
// (delay `stop`, -1: none) stops it.
std::vector<uint8_t> MakeUnit(bool forced, int start, int stop)
{
    std::vector<uint8_t> u = {0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
    const size_t first = u.size();
    auto be16 = [&](size_t at, unsigned v) {
        u[at] = uint8_t(v >> 8);
        u[at + 1] = uint8_t(v);
    };
    u.insert(u.end(), {0, 0, 0, 0});
    be16(first, unsigned(start));
    u.push_back(forced ? 0x00 : 0x01);
    u.insert(u.end(), {0x03, 0x01, 0x23, 0x04, 0xFF, 0xF0, 0x05, 0, 0, 0, 0, 0, 0, 0x06, 0, 4, 0, 6, 0xFF});
    size_t second = first;
    if (stop >= 0) {
        second = u.size();
        u.insert(u.end(), {0, 0, 0, 0, 0x02, 0xFF});
        be16(second, unsigned(stop));
        be16(second + 2, unsigned(second));
    }
    be16(first + 2, unsigned(second));
    be16(0, unsigned(u.size()));
    be16(2, unsigned(first));
    return u;
}

constexpr int64_t Ticks(int delay)
{
    return int64_t(delay) * 1024 * 1000 / 9;
}

TEST(SubpictureControl, StartStopAndForced)
{
    struct Case {
        bool forced;
        int start, stop;
    };
    for (const Case& c : {Case{false, 0, 100}, Case{true, 0, 150}, Case{false, 10, -1}, Case{true, 3, 3}}) {
        const std::vector<uint8_t> unit = MakeUnit(c.forced, c.start, c.stop);
        SubpictureControl control;
        ASSERT_TRUE(ParseSubpictureControl(unit.data(), unit.size(), &control)) << c.start << " " << c.stop;
        EXPECT_TRUE(control.shows);
        EXPECT_EQ(control.forced, c.forced);
        EXPECT_EQ(control.startDelay, Ticks(c.start));
        EXPECT_EQ(control.stopDelay, c.stop < 0 ? -1 : Ticks(c.stop));
    }
    // 100 ticks of 1024/90000 s: 1.1378 s.
    EXPECT_EQ(Ticks(100), 11377777);
}

TEST(SubpictureControl, DamagedUnitsAreRefused)
{
    const std::vector<uint8_t> good = MakeUnit(false, 0, 100);
    SubpictureControl control;
    struct Damage {
        const char* what;
        size_t at;
        uint8_t value;
    };
    const size_t second = size_t(good[10]) << 8 | good[11];
    for (const Damage& d : {Damage{"size field", 1, uint8_t(good[1] + 1)}, Damage{"sequence offset past the end", 2, 0x7F},
                            Damage{"unknown command", 12, 0x09},
                            Damage{"chain going back", second + 3, 0x04}}) {
        std::vector<uint8_t> bad = good;
        bad[d.at] = d.value;
        EXPECT_FALSE(ParseSubpictureControl(bad.data(), bad.size(), &control)) << d.what;
    }
    // A sequence without its end command.
    std::vector<uint8_t> open = good;
    open.back() = 0x01;
    EXPECT_FALSE(ParseSubpictureControl(open.data(), open.size(), &control));
    EXPECT_FALSE(ParseSubpictureControl(good.data(), 3, &control));
    EXPECT_FALSE(ParseSubpictureControl(nullptr, 0, &control));
}

TEST(SubpictureUnitAssembler, GathersUnitsAcrossPayloads)
{
    const std::vector<uint8_t> a = MakeUnit(true, 0, 50), b = MakeUnit(false, 0, 60);
    SubpictureUnitAssembler assembler;
    std::vector<SubpictureUnitAssembler::Unit> done;
    // Unit a in three payloads, the first stamped.
    assembler.Add(a.data(), 5, true, 1000, &done);
    assembler.Add(a.data() + 5, 10, false, 0, &done);
    EXPECT_TRUE(done.empty());
    // Its end and all of unit b in one payload.
    std::vector<uint8_t> rest(a.begin() + 15, a.end());
    rest.insert(rest.end(), b.begin(), b.end());
    assembler.Add(rest.data(), rest.size(), false, 0, &done);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].data, a);
    EXPECT_TRUE(done[0].timed);
    EXPECT_EQ(done[0].time, 1000);
    EXPECT_EQ(done[1].data, b);
    EXPECT_EQ(done[1].time, 1000);  // unstamped: the last stamp

    // A stamped payload drops an unfinished unit; bytes that cannot begin one are dropped.
    done.clear();
    assembler.Add(a.data(), 6, true, 2000, &done);
    assembler.Add(b.data(), b.size(), true, 3000, &done);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].data, b);
    EXPECT_EQ(done[0].time, 3000);
    const uint8_t junk[] = {0, 2, 9, 9};
    done.clear();
    assembler.Add(junk, sizeof junk, true, 4000, &done);
    assembler.Add(a.data(), a.size(), true, 5000, &done);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].time, 5000);
}

}  // namespace
