// Closed captions: the CEA-608 decoder's screen (pop-on, roll-up, paint-on, doubled control
// codes, other channels, special characters) and the user data carriages of MPEG-2 video
// (DVD "CC" after the GOP header, ATSC "GA94" after the picture header) with their times.
#include <gtest/gtest.h>

#include "filters/CaptionUserData.h"
#include "filters/Eia608Decoder.h"

namespace {

constexpr int64_t kFrame = 333667;

uint8_t Parity(uint8_t b)
{
    return __builtin_popcount(b & 0x7F) % 2 ? b & 0x7F : b | 0x80;
}

// Feeds pairs one picture apart, from picture 0 on.
struct Feeder {
    Eia608Decoder& decoder;
    int64_t frame = 0;
    void Pair(uint8_t a, uint8_t b) { decoder.Add(Parity(a), Parity(b), frame++ * kFrame); }
    void Control(uint8_t a, uint8_t b)
    {
        Pair(a, b);
        Pair(a, b);
    }
    void Text(const std::string& text)
    {
        for (size_t i = 0; i < text.size(); i += 2)
            Pair(uint8_t(text[i]), i + 1 < text.size() ? uint8_t(text[i + 1]) : 0);
    }
    void Idle(int n)
    {
        for (int i = 0; i < n; ++i)
            Pair(0, 0);
    }
};

}  // namespace

TEST(Eia608, PopOnCaptionsShowFromEndOfCaptionToErase)
{
    Eia608Decoder d;
    Feeder f{d};
    f.Control(0x14, 0x20);  // RCL
    f.Control(0x14, 0x40);  // row 14
    f.Text("Two lines");
    f.Control(0x14, 0x60);  // row 15
    f.Text("of text");
    const int64_t shown = f.frame;
    f.Control(0x14, 0x2F);  // EOC
    f.Idle(10);
    const int64_t erased = f.frame;
    f.Control(0x14, 0x2C);  // EDM
    // The next caption replaces nothing: shown by its own EOC after a gap.
    f.Control(0x14, 0x20);
    f.Control(0x14, 0x52);  // row 14, indent 4
    f.Control(0x11, 0x37);  // a music note (special character)
    f.Text(" la");
    f.Control(0x12, 0x20);  // extended: replaces the 'a' with 'Á'
    const int64_t second = f.frame;
    f.Control(0x14, 0x2F);
    f.Idle(5);
    d.Finish(f.frame * kFrame);
    const std::vector<TextCue> cues = d.TakeCues();
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].text, "Two lines\nof text");
    EXPECT_EQ(cues[0].start, shown * kFrame);
    EXPECT_EQ(cues[0].stop, erased * kFrame);
    EXPECT_EQ(cues[1].text, "♪ lÁ");
    EXPECT_EQ(cues[1].start, second * kFrame);
    EXPECT_EQ(cues[1].stop, f.frame * kFrame);
    EXPECT_TRUE(d.SawText());
}

TEST(Eia608, RollUpAndPaintOnShowAsTheyAreWritten)
{
    Eia608Decoder d;
    Feeder f{d};
    f.Control(0x14, 0x25);  // RU2
    f.Control(0x14, 0x60);  // base row 15
    const int64_t first = f.frame;
    f.Text("HELLO");
    f.Control(0x14, 0x2D);  // CR: rolls up; the caption goes on
    f.Text("WORLD");
    f.Control(0x14, 0x2D);  // the top line rolls off
    const int64_t rolledOff = f.frame - 2;
    f.Control(0x14, 0x29);  // RDC: paint-on
    f.Control(0x14, 0x2C);  // EDM
    const int64_t painted = f.frame;
    f.Control(0x14, 0x60);
    f.Text("PAINT");
    d.Finish(f.frame * kFrame);
    const std::vector<TextCue> cues = d.TakeCues();
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[0].text, "HELLO\nWORLD");  // from its first letter until a line rolls off
    EXPECT_EQ(cues[0].start, first * kFrame);
    EXPECT_EQ(cues[0].stop, rolledOff * kFrame);
    EXPECT_EQ(cues[1].text, "WORLD");
    EXPECT_EQ(cues[1].start, rolledOff * kFrame);
    EXPECT_EQ(cues[2].text, "PAINT");
    EXPECT_EQ(cues[2].start, (painted + 2) * kFrame);
}

TEST(Eia608, OtherChannelsAndRepeatsAreLeftOut)
{
    Eia608Decoder d;
    Feeder f{d};
    // Channel 2 (CC2) text: control codes with the channel bit.
    f.Control(0x1C, 0x20);
    f.Control(0x1C, 0x60);
    f.Text("OTHER");
    f.Control(0x1C, 0x2F);
    // Channel 1 (each control code sent twice, acting once).
    f.Control(0x14, 0x20);
    f.Control(0x14, 0x60);
    f.Text("MINE");
    f.Control(0x14, 0x2F);
    f.Idle(3);
    d.Finish(f.frame * kFrame);
    const std::vector<TextCue> cues = d.TakeCues();
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].text, "MINE");
}

namespace {

// A GOP of `pictures` pictures: GOP header, DVD caption user data, then pictures (temporal
// references in coding order I P B B ...), the I picture's payload stamped.
std::vector<uint8_t> DvdGop(int pictures, const std::vector<std::pair<uint8_t, uint8_t>>& pairs)
{
    std::vector<uint8_t> s = {0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x40};
    s.insert(s.end(), {0, 0, 1, 0xB2, 'C', 'C', 0x01, 0xF8, uint8_t(0x80 | (pictures << 1))});
    for (int i = 0; i < pictures; ++i) {
        const auto p = i < int(pairs.size()) ? pairs[size_t(i)] : std::make_pair(uint8_t(0x80), uint8_t(0x80));
        s.insert(s.end(), {0xFF, p.first, p.second, 0xFE, 0x80, 0x80});
    }
    for (int i = 0; i < pictures; ++i) {
        const int tr = i;  // display order
        s.insert(s.end(), {0, 0, 1, 0x00, uint8_t(tr >> 2), uint8_t((tr & 3) << 6 | 0x08), 0xFF, 0xF8});
        s.insert(s.end(), {0, 0, 1, 0x01, 0x11, 0x22, 0x33});  // a slice
    }
    return s;
}

}  // namespace

TEST(CaptionUserData, DvdWordsAreTimedByTheirPicturesAcrossPayloads)
{
    std::vector<uint8_t> stream = {0, 0, 1, 0xB3, 0x2D, 0x01, 0xE0, 0x24};  // 720x480, 29.97
    const std::vector<uint8_t> gop1 = DvdGop(3, {{0x94, 0x20}, {0xC1, 0xC2}, {0x94, 0x2F}});
    const std::vector<uint8_t> gop2 = DvdGop(2, {{0x94, 0x2C}});
    stream.insert(stream.end(), gop1.begin(), gop1.end());
    const size_t second = stream.size();
    stream.insert(stream.end(), gop2.begin(), gop2.end());

    // Cut into payloads of 5 bytes (start codes split between them); the payloads that hold a
    // GOP's start are stamped with its first picture's time.
    CaptionExtractor x;
    std::vector<CaptionPair> pairs;
    const int64_t base = 5000000;
    for (size_t at = 0; at < stream.size(); at += 5) {
        const bool timed = at == 0 || (at <= second && second < at + 5);
        x.Add(stream.data() + at, std::min<size_t>(5, stream.size() - at), timed, at == 0 ? base : base + 3 * kFrame,
              &pairs);
    }
    x.Finish(&pairs);
    EXPECT_TRUE(x.SawCaptions());
    ASSERT_EQ(pairs.size(), 10u);  // two fields of five pictures
    EXPECT_EQ(pairs[0].field, 1);
    EXPECT_EQ(pairs[0].first, 0x94);
    EXPECT_EQ(pairs[0].time, base);
    EXPECT_EQ(pairs[1].field, 2);
    EXPECT_EQ(pairs[2].first, 0xC1);
    EXPECT_EQ(pairs[2].time, base + kFrame);
    EXPECT_EQ(pairs[4].time, base + 2 * kFrame);
    EXPECT_EQ(pairs[6].first, 0x94);
    EXPECT_EQ(pairs[6].second, 0x2C);
    EXPECT_EQ(pairs[6].time, base + 3 * kFrame);
}

TEST(CaptionUserData, AtscPairsFollowTheirPicturesInDisplayOrder)
{
    // A GOP in coding order I(tr 2) B(tr 0) B(tr 1), each with GA94 user data of one pair.
    std::vector<uint8_t> s = {0, 0, 1, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0, 0, 1, 0xB8, 0, 8, 0, 0x40};
    const int refs[3] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
        s.insert(s.end(), {0, 0, 1, 0x00, uint8_t(refs[i] >> 2), uint8_t((refs[i] & 3) << 6 | 0x08), 0xFF, 0xF8});
        s.insert(s.end(), {0, 0, 1, 0xB2, 'G', 'A', '9', '4', 0x03, 0x41, 0xFF, 0xFC, uint8_t(0xB0 + i), 0x80});
        s.insert(s.end(), {0, 0, 1, 0x01, 0x11});
    }
    CaptionExtractor x;
    std::vector<CaptionPair> pairs;
    x.Add(s.data(), s.size(), true, 10 * kFrame, &pairs);  // the I picture, shown third
    x.Finish(&pairs);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].first, 0xB1);
    EXPECT_EQ(pairs[0].time, 8 * kFrame);
    EXPECT_EQ(pairs[1].first, 0xB2);
    EXPECT_EQ(pairs[2].first, 0xB0);
    EXPECT_EQ(pairs[2].time, 10 * kFrame);

    CaptionExtractor none;  // video without user data
    std::vector<uint8_t> plain = {0, 0, 1, 0xB8, 0, 8, 0, 0x40, 0, 0, 1, 0x00, 0, 0x08, 0, 0, 0, 1, 0x01, 0x22};
    none.Add(plain.data(), plain.size(), true, 0, &pairs);
    EXPECT_FALSE(none.SawCaptions());
}
