// The probe reads a title's first seconds: a program stream built here byte by byte, and the
// authored discs through the disc layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/OutputPlan.h"
#include "convert/SourceProbe.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& to, const Bytes& what) { to.insert(to.end(), what.begin(), what.end()); }

// An MPEG-2 pack header (14 bytes, no stuffing).
Bytes Pack() { return {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8}; }

// A video PES packet with an MPEG-2 header and a PTS, around `payload`.
Bytes VideoPes(const Bytes& payload)
{
    const size_t length = 3 + 5 + payload.size();
    Bytes pes = {0, 0, 1, 0xE0, uint8_t(length >> 8), uint8_t(length), 0x81, 0x80, 5, 0x21, 0, 1, 0, 1};
    Append(pes, payload);
    return pes;
}

// Sequence header 720 x 480, aspect code `aspect`, frame rate code `rate`.
Bytes SequenceHeader(int aspect, int rate)
{
    return {0, 0, 1, 0xB3, 0x2D, 0x01, 0xE0, uint8_t(aspect << 4 | rate), 0xFF, 0xFF, 0xE0, 0x18};
}

Bytes SequenceExtension(bool progressive)
{
    return {0, 0, 1, 0xB5, 0x14, uint8_t(0x82 | (progressive ? 0x08 : 0)), 0x00, 0x01, 0x00, 0x00};
}

// Picture start code and a picture coding extension with the given flags.
Bytes Picture(bool topFirst, bool repeatFirst, bool progressive)
{
    Bytes p = {0, 0, 1, 0x00, 0x00, 0x0F, 0xFF, 0xF8};
    Append(p, {0, 0, 1, 0xB5, 0x8F, 0xFF, 0xF3,
               uint8_t((topFirst ? 0x80 : 0) | 0x40 | (repeatFirst ? 0x02 : 0)), uint8_t(progressive ? 0x80 : 0)});
    return p;
}

// `count` pictures after a sequence header, each in a PES packet of its own behind a pack.
Bytes Stream(int aspect, int rate, int count, bool film)
{
    Bytes es = SequenceHeader(aspect, rate);
    Append(es, SequenceExtension(false));
    Bytes ps = Pack();
    Append(ps, VideoPes(es));
    for (int i = 0; i < count; ++i) {
        // 3:2 pulldown flags: top first, repeat; bottom first; bottom first, repeat; top first.
        const bool repeat = film && (i % 2 == 0);
        const bool top = film ? (i % 4 == 0 || i % 4 == 3) : true;
        Append(ps, Pack());
        Append(ps, VideoPes(Picture(top, repeat, film)));
        // Audio between the pictures is skipped.
        Append(ps, {0, 0, 1, 0xBD, 0, 4, 0x80, 0, 0, 0x80});
    }
    return ps;
}

TEST(SourceProbe, ReadsSizeAspectRateAndPulldownFlags)
{
    struct Case {
        const char* what;
        int aspect, rate;
        bool film;
        AspectRatio display;
        int32_t coded, shown;
    } cases[] = {
        {"NTSC video 4:3", 2, 4, false, {4, 3}, 29970, 29970},
        {"NTSC film with pulldown flags 16:9", 3, 4, true, {16, 9}, 29970, 23976},
        {"PAL 16:9", 3, 3, false, {16, 9}, 25000, 25000},
        {"reserved aspect code", 7, 4, false, {}, 29970, 29970},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes ps = Stream(c.aspect, c.rate, 40, c.film);
        SourceVideoProbe probe;
        ProbeProgramStream(ps.data(), ps.size(), &probe);
        ASSERT_TRUE(probe.found);
        EXPECT_TRUE(probe.mpeg2);
        EXPECT_EQ(probe.width, 720);
        EXPECT_EQ(probe.height, 480);
        EXPECT_EQ(probe.display, c.display);
        EXPECT_EQ(probe.pictures, 40);
        EXPECT_EQ(probe.codedFrameRate, c.coded);
        EXPECT_EQ(probe.SoftTelecine(), c.film);
        EXPECT_EQ(probe.DisplayFrameRate(), c.shown);
    }
}

TEST(SourceProbe, CutOrForeignBytesFindNothingAndReadNothingBeyondTheEnd)
{
    const Bytes ps = Stream(2, 4, 10, false);
    for (size_t cut : {size_t(0), size_t(3), size_t(15), size_t(21), size_t(30)}) {
        SourceVideoProbe probe;
        ProbeProgramStream(ps.data(), cut, &probe);
        EXPECT_FALSE(probe.found) << cut;
    }
    Bytes noise(4096);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 37 + (i >> 3));
    SourceVideoProbe probe;
    ProbeProgramStream(noise.data(), noise.size(), &probe);
    EXPECT_FALSE(probe.found);
    // A PES length running past the end.
    Bytes cutPes = Pack();
    Append(cutPes, {0, 0, 1, 0xE0, 0xFF, 0xFF, 0x81, 0x80, 0});
    Append(cutPes, SequenceHeader(2, 4));
    ProbeProgramStream(cutPes.data(), cutPes.size(), &probe);
    EXPECT_TRUE(probe.found);
}

TEST(OutputPlan, KeepsTheProfileUnlessAskedAndFindsTheTitlesShape)
{
    FormatProfile profile{};
    profile.VideoEnabled = 1;
    profile.Width = 640;
    profile.Height = 480;
    profile.FrameRate = 29970;
    AssignUtf16Field(profile.FormatExt, 8, u".mkv");
    DvdTitleInfo title{};
    ClipItem entry;
    // Nothing asked: the disc is not touched (the handle is not even valid).
    OutputVideoPlan plan = PlanOutputVideo(profile, {}, 0, title, entry);
    EXPECT_EQ(plan.profile.Width, 640);
    EXPECT_EQ(plan.sampleAspect.num, 0);

    const std::string disc = std::string(ZDR_TEST_DISCS) + "/shapes-pal/disc.iso";
    const DvdHandle handle = MyDVDOpen(disc.c_str());
    ASSERT_NE(handle, 0u) << DvdLastError();
    DvdDiscInfo info{};
    MyDVDGetInfo(handle, &info);
    entry.titleIndex = 1;  // 16:9
    OutputVideoOptions options;
    options.anamorphic = true;
    options.sourceFrameRate = true;
    plan = PlanOutputVideo(profile, options, handle, info.titles[1], entry);
    EXPECT_EQ(plan.profile.Width, 720);
    EXPECT_EQ(plan.profile.Height, 576);
    EXPECT_EQ(plan.profile.FrameRate, 25000);
    EXPECT_EQ(plan.sampleAspect.num, 64);
    EXPECT_EQ(plan.sampleAspect.den, 45);

    // A container without a pixel shape keeps the profile's size and says why.
    AssignUtf16Field(profile.FormatExt, 8, u".avi");
    std::string note;
    plan = PlanOutputVideo(profile, options, handle, info.titles[1], entry, &note);
    EXPECT_EQ(plan.profile.Width, 640);
    EXPECT_EQ(plan.profile.FrameRate, 25000);
    EXPECT_NE(note.find("MKV, MP4 and MOV"), std::string::npos) << note;
    MyDVDClose(handle);

    // The record's video attributes.
    EXPECT_EQ(info.titles[0].video.valid, 1);
    EXPECT_EQ(info.titles[0].video.system, 1);
    EXPECT_EQ(info.titles[0].video.displayAspect, 0);
    EXPECT_EQ(info.titles[1].video.displayAspect, 3);
    int32_t w = 0, h = 0;
    DvdTitlePictureSize(info.titles[1], &w, &h);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 576);
    EXPECT_EQ(DvdTitleFrameRate(info.titles[1]), 25000);
}

}  // namespace
