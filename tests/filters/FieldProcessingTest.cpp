// The video conversion filter's field processing: deinterlacing, film recovered from 3:2
// pulldown in the fields, and soft-telecined film re-timed, on small synthetic pictures of a
// bright bar moving sideways on grey.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "filters/TestFilters.h"
#include "filters/VideoConveFilter.h"

using namespace zdrtest;

namespace {

constexpr int kW = 160, kH = 120;
constexpr REFERENCE_TIME kVideoFrame = 333667;

// A YV12 picture whose top field shows the bar at `topX` and bottom field at `bottomX`.
std::vector<uint8_t> Woven(int topX, int bottomX)
{
    std::vector<uint8_t> p(size_t(kW) * kH * 3 / 2, 128);
    for (int y = 0; y < kH; ++y) {
        const int x0 = (y % 2 == 0) ? topX : bottomX;
        for (int x = 0; x < kW; ++x)
            p[size_t(y) * kW + x] = (x >= x0 && x < x0 + 16) ? 235 : 60;
    }
    return p;
}

// How far neighbouring rows of the luma plane disagree beyond what their neighbours explain:
// high for combing, near 0 for a whole picture.
double Combing(const std::vector<uint8_t>& p, int w = kW, int h = kH)
{
    double sum = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int mid = p[size_t(y) * w + x];
            const int around = (p[size_t(y - 1) * w + x] + p[size_t(y + 1) * w + x]) / 2;
            sum += std::abs(mid - around);
        }
    return sum / (double(w) * (h - 2));
}

// Where the bar is on the middle row: the first bright column.
int BarAt(const std::vector<uint8_t>& p)
{
    const int y = kH / 2;
    for (int x = 0; x < kW; ++x)
        if (p[size_t(y) * kW + x] > 150)
            return x;
    return -1;
}

struct FieldRig {
    ComPtr<CFilterGraph> graph = MakeCom<CFilterGraph>();
    ComPtr<TestSource> source = MakeCom<TestSource>(MakeYv12Type(kW, kH), 4, kW * kH * 3 / 2);
    ComPtr<CMyVideoConveFilter> conv = MakeCom<CMyVideoConveFilter>();
    ComPtr<TestSink> sink = MakeCom<TestSink>();

    explicit FieldRig(FieldProcessing processing)
    {
        graph->AddFilter(source.Get(), "Source");
        graph->AddFilter(conv.Get(), "VideoConver");
        graph->AddFilter(sink.Get(), "Sink");
        conv->SetFieldProcessing(processing);
        EXPECT_EQ(graph->ConnectDirect(source->Pin(), conv->InputPin(), nullptr), S_OK);
        EXPECT_EQ(graph->ConnectDirect(conv->OutputPin(), sink->Pin(), nullptr), S_OK);
        EXPECT_EQ(graph->Pause(), S_OK);
    }
    ~FieldRig() { graph->Stop(); }
    HRESULT Push(const std::vector<uint8_t>& picture, REFERENCE_TIME start, REFERENCE_TIME stop,
                 uint32_t flags = AM_VIDEO_FLAG_FIELD1FIRST)
    {
        PushOptions when;
        when.start = start;
        when.stop = stop;
        when.typeFlags = flags;
        return source->Push(picture, when);
    }
};

TEST(FieldProcessing, DeinterlacedPicturesKeepTheirTimesAndLoseTheirCombing)
{
    FieldRig rig({FieldMode::Deinterlace, FieldOrder::TopFirst});
    const REFERENCE_TIME t0 = 5000000;
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(rig.Push(Woven(10 + 8 * i, 14 + 8 * i), t0 + i * kVideoFrame, t0 + (i + 1) * kVideoFrame), S_OK);
    // bwdif holds a picture back until it has the next one; the end lets it out.
    EXPECT_LT(rig.sink->Pin()->Count(), 10u);
    rig.source->EndOfStream();
    EXPECT_EQ(rig.sink->Pin()->Ends(), 1);
    const std::vector<Received> out = rig.sink->Pin()->Take();
    ASSERT_EQ(out.size(), 10u);
    const double before = Combing(Woven(50, 54));
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].start, t0 + REFERENCE_TIME(i) * kVideoFrame) << i;
        EXPECT_EQ(out[i].stop, t0 + REFERENCE_TIME(i + 1) * kVideoFrame) << i;
        ASSERT_EQ(out[i].data.size(), size_t(kW) * kH * 3 / 2);
        EXPECT_LT(Combing(out[i].data), before / 4) << "picture " << i;
    }
}

// Film frames F0, F1, ... (the bar 6 columns further each) spread over fields 2:3: video
// frames [F0 F0] [F1 F1] [F1 F2] [F2 F3] [F3 F3] per cycle of four film frames.
std::vector<std::vector<uint8_t>> Telecined(int filmFrames)
{
    std::vector<int> fields;  // film frame of each field, top field first
    for (int f = 0; f < filmFrames; ++f)
        for (int k = 0; k < (f % 2 ? 3 : 2); ++k)
            fields.push_back(f);
    std::vector<std::vector<uint8_t>> frames;
    for (size_t i = 0; i + 1 < fields.size(); i += 2)
        frames.push_back(Woven(8 + 6 * fields[i], 8 + 6 * fields[i + 1]));
    return frames;
}

TEST(FieldProcessing, TelecinedFilmComesBackAsEvenlyTimedFilmFrames)
{
    FieldRig rig({FieldMode::Detelecine, FieldOrder::TopFirst});
    const std::vector<std::vector<uint8_t>> video = Telecined(16);  // 20 video frames
    ASSERT_EQ(video.size(), 20u);
    const REFERENCE_TIME t0 = 10000000;
    for (size_t i = 0; i < video.size(); ++i)
        ASSERT_EQ(rig.Push(video[i], t0 + REFERENCE_TIME(i) * kVideoFrame, t0 + REFERENCE_TIME(i + 1) * kVideoFrame,
                           AM_VIDEO_FLAG_FIELD1FIRST),
                  S_OK);
    rig.source->EndOfStream();
    EXPECT_EQ(rig.sink->Pin()->Ends(), 1);
    const std::vector<Received> out = rig.sink->Pin()->Take();
    ASSERT_EQ(out.size(), 16u);  // four film frames for every five video frames
    int last = -1;
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].start, t0 + REFERENCE_TIME(i) * kFilmFrameDuration) << i;
        EXPECT_EQ(out[i].stop - out[i].start, kFilmFrameDuration) << i;
        EXPECT_LT(Combing(out[i].data), 2.0) << "picture " << i;
        const int bar = BarAt(out[i].data);
        EXPECT_GT(bar, last) << "picture " << i << " repeats or goes back";
        last = bar;
    }
}

TEST(FieldProcessing, FlushDropsThePicturesHeldInTheChain)
{
    FieldRig rig({FieldMode::Detelecine, FieldOrder::TopFirst});
    const std::vector<std::vector<uint8_t>> video = Telecined(4);
    for (size_t i = 0; i < 3; ++i)
        ASSERT_EQ(rig.Push(video[i], REFERENCE_TIME(i) * kVideoFrame, REFERENCE_TIME(i + 1) * kVideoFrame), S_OK);
    rig.source->Pin()->DeliverBeginFlush();
    rig.source->Pin()->DeliverEndFlush();
    rig.sink->Pin()->Take();
    rig.source->EndOfStream();
    EXPECT_EQ(rig.sink->Pin()->Ends(), 1);
    EXPECT_TRUE(rig.sink->Pin()->Take().empty());
}

TEST(FieldProcessing, SoftTelecinedFilmIsRetimedEvenlyAndOtherwiseUntouched)
{
    // Film pictures shown alternately three and two fields long, as repeat-first-field flags
    // make them.
    FieldRig rig({FieldMode::FilmTimes, FieldOrder::TopFirst});
    REFERENCE_TIME t = 2000000;
    std::vector<std::vector<uint8_t>> in;
    for (int i = 0; i < 12; ++i) {
        const REFERENCE_TIME duration = i % 2 ? kVideoFrame : 3 * kVideoFrame / 2;
        in.push_back(Woven(4 + 6 * i, 4 + 6 * i));
        ASSERT_EQ(rig.Push(in.back(), t, t + duration,
                           AM_VIDEO_FLAG_WEAVE | (i % 2 ? 0 : AM_VIDEO_FLAG_REPEAT_FIELD)),
                  S_OK);
        t += duration;
    }
    const std::vector<Received> out = rig.sink->Pin()->Take();
    ASSERT_EQ(out.size(), 12u);  // one out per one in, at once
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].start, 2000000 + REFERENCE_TIME(i) * kFilmFrameDuration) << i;
        EXPECT_EQ(out[i].stop, out[i].start + kFilmFrameDuration) << i;
        EXPECT_EQ(out[i].data, in[i]) << i;
    }
}

TEST(FieldProcessing, NoneIsTheDefaultAndLeavesTimesAlone)
{
    FieldRig rig(FieldProcessing{});
    EXPECT_EQ(rig.conv->FieldProcessingValue().mode, FieldMode::None);
    const std::vector<uint8_t> p = Woven(20, 30);
    ASSERT_EQ(rig.Push(p, 1000, 501000), S_OK);
    const std::vector<Received> out = rig.sink->Pin()->Take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].start, 1000);
    EXPECT_EQ(out[0].stop, 501000);
    EXPECT_EQ(out[0].data, p);  // combing and all
}

TEST(FieldProcessing, ChainDescriptions)
{
    EXPECT_EQ(FieldFilterDescription({}), "");
    EXPECT_EQ(FieldFilterDescription({FieldMode::FilmTimes, FieldOrder::TopFirst}), "");
    EXPECT_EQ(FieldFilterDescription({FieldMode::Deinterlace, FieldOrder::BottomFirst}),
              "bwdif=mode=send_frame:parity=bff:deint=all");
    EXPECT_NE(FieldFilterDescription({FieldMode::Detelecine, FieldOrder::FromPictures}).find("fieldmatch=order=auto"),
              std::string::npos);
    int num = 0, den = 0;
    FrameRateOfDuration(333667, &num, &den);
    EXPECT_EQ(num * 1001, den * 30000);
    FrameRateOfDuration(400000, &num, &den);
    EXPECT_EQ(num, 25 * den);
}

}  // namespace
