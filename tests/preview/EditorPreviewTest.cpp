// The clip editor's preview on the authored discs: both panes get pictures, the preview pane
// shows what the conversion writes (size, shape, crop, gains) and follows changes at once,
// the volume is heard, and frames step forward and back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "filters/RegisterDecoders.h"
#include "graph/AudioRenderer.h"
#include "preview/EditorPreview.h"
#include "preview/PreviewPlayer.h"

namespace {

// Keeps the newest picture and counts them.
class LatestSurface : public IVideoSurface {
public:
    void Present(std::shared_ptr<const VideoPicture> picture, const ZRect&) override
    {
        std::lock_guard lock(m_lock);
        m_latest = std::move(picture);
        ++m_count;
        m_changed.notify_all();
    }
    void Hide() override {}
    std::shared_ptr<const VideoPicture> Latest()
    {
        std::lock_guard lock(m_lock);
        return m_latest;
    }
    size_t Count()
    {
        std::lock_guard lock(m_lock);
        return m_count;
    }
    bool WaitBeyond(size_t count, int ms)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_count > count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::shared_ptr<const VideoPicture> m_latest;
    size_t m_count = 0;
};

double ColumnMean(const VideoPicture& p, int x)
{
    double sum = 0;
    for (int y = 0; y < p.height; ++y)
        sum += p.yv12[size_t(y) * p.width + x];
    return sum / p.height;
}

double RowMean(const VideoPicture& p, int y)
{
    double sum = 0;
    for (int x = 0; x < p.width; ++x)
        sum += p.yv12[size_t(y) * p.width + x];
    return sum / p.width;
}

std::string Disc(const std::string& name) { return std::string(ZDR_TEST_DISCS) + "/" + name + "/disc.iso"; }

class Editor : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterDecoders(registry);
        output = std::make_shared<CClockOnlyAudioOutput>();
        output->SetTap([this](const uint8_t* pcm, size_t bytes, int64_t) {
            const int16_t* s = reinterpret_cast<const int16_t*>(pcm);
            std::lock_guard lock(soundLock);
            for (size_t i = 0; i < bytes / 2; ++i)
                sound.push_back(s[i]);
        });
        disc = MyDVDOpen(Disc("sample").c_str());
        ASSERT_NE(disc, 0u);
        editor = std::make_unique<EditorPreview>(registry, [this](const std::string& t) { messages.push_back(t); },
                                                 output);
    }
    void TearDown() override
    {
        editor.reset();
        MyDVDClose(disc);
    }
    bool Build(bool withPreview = true)
    {
        EditorOutputShape shape;  // 640 x 480, square pixels, Keep Original
        editor->SetOutputShape(shape);
        return editor->Build(disc, 0, -1, &source, ZRect{0, 0, 380, 284}, withPreview ? &preview : nullptr,
                             ZRect{0, 0, 380, 284}, 720, 480, {});
    }
    double RmsSince(size_t from)
    {
        std::lock_guard lock(soundLock);
        double sum = 0;
        size_t n = 0;
        for (size_t i = from; i < sound.size(); ++i, ++n)
            sum += double(sound[i]) * sound[i];
        return n ? std::sqrt(sum / double(n)) : 0;
    }
    size_t SoundSize()
    {
        std::lock_guard lock(soundLock);
        return sound.size();
    }

    FilterRegistry registry;
    std::shared_ptr<CClockOnlyAudioOutput> output;
    std::mutex soundLock;
    std::vector<int16_t> sound;
    DvdHandle disc = 0;
    LatestSurface source, preview;
    std::vector<std::string> messages;
    std::unique_ptr<EditorPreview> editor;
};

TEST_F(Editor, BothPanesShowTheTitleAndThePreviewIsWhatTheFileGets)
{
    ASSERT_TRUE(Build()) << (messages.empty() ? "" : messages.back());
    ASSERT_EQ(editor->Run(), S_OK);
    ASSERT_TRUE(source.WaitBeyond(5, 3000));
    ASSERT_TRUE(preview.WaitBeyond(5, 3000));
    const auto s = source.Latest();
    EXPECT_EQ(s->width, 720);
    EXPECT_EQ(s->height, 480);
    EXPECT_EQ(s->display, (AspectRatio{16, 9}));
    const auto p = preview.Latest();
    EXPECT_EQ(p->width, 640);
    EXPECT_EQ(p->height, 480);
    EXPECT_EQ(p->display, (AspectRatio{4, 3}));
    // The 16:9 title in a 4:3 picture: 60 black rows above and below.
    EXPECT_LT(RowMean(*p, 30), 20);
    EXPECT_GT(RowMean(*p, 240), 40);
    EXPECT_TRUE(messages.empty());
}

TEST_F(Editor, CropZoomAndGainsChangeThePreviewAtOnce)
{
    ASSERT_TRUE(Build());
    ASSERT_EQ(editor->Run(), S_OK);
    ASSERT_TRUE(preview.WaitBeyond(3, 3000));
    // The left half of the 16:9 frame kept as shown is narrower than tall: pillarboxed.
    ASSERT_TRUE(editor->SetCrop(ZRect{0, 0, 360, 480}));
    size_t n = preview.Count();
    ASSERT_TRUE(preview.WaitBeyond(n + 2, 3000));
    auto p = preview.Latest();
    EXPECT_LT(ColumnMean(*p, 50), 20);
    EXPECT_GT(ColumnMean(*p, 320), 40);
    EXPECT_EQ(editor->CurrentCrop().right, 360);
    // Full Screen stretches it over the whole picture.
    editor->SetZoomMode(ZoomFullScreen);
    n = preview.Count();
    ASSERT_TRUE(preview.WaitBeyond(n + 2, 3000));
    p = preview.Latest();
    EXPECT_GT(ColumnMean(*p, 50), 40);
    // A crop wholly outside the picture changes nothing.
    EXPECT_FALSE(editor->SetCrop(ZRect{800, 0, 900, 100}));
    EXPECT_EQ(editor->CurrentCrop().right, 360);
    // Brightness 0 darkens the preview, not the source pane.
    editor->SetBrightness(0);
    n = preview.Count();
    ASSERT_TRUE(preview.WaitBeyond(n + 2, 3000));
    EXPECT_LT(RowMean(*preview.Latest(), 240), 1);
    EXPECT_GT(RowMean(*source.Latest(), 240), 40);
}

TEST_F(Editor, ACropAndZoomSetBeforeRunningShowFromTheFirstPicture)
{
    // As the editor opens: built, cropped to the left half (pillarboxed as shown), then run.
    ASSERT_TRUE(Build());
    ASSERT_TRUE(editor->SetCrop(ZRect{0, 0, 360, 480}));
    ASSERT_EQ(editor->Run(), S_OK);
    ASSERT_TRUE(preview.WaitBeyond(0, 3000));
    auto p = preview.Latest();
    EXPECT_LT(ColumnMean(*p, 50), 20);
    EXPECT_GT(ColumnMean(*p, 320), 40);
    // Paused, a new zoom reaches the pictures that frame steps show (the one or two already
    // converted and waiting come first). Steps follow the source pane's picture.
    ASSERT_TRUE(source.WaitBeyond(0, 3000));
    ASSERT_EQ(editor->Pause(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    editor->SetZoomMode(ZoomFullScreen);
    bool stretched = false;
    for (int step = 0; step < 4 && !stretched; ++step) {
        const size_t n = preview.Count();
        ASSERT_TRUE(editor->StepFrame(1));
        ASSERT_TRUE(preview.WaitBeyond(n, 3000));
        stretched = ColumnMean(*preview.Latest(), 50) > 40;
    }
    EXPECT_TRUE(stretched);
}

TEST_F(Editor, TheVolumeIsHeard)
{
    ASSERT_TRUE(Build());
    ASSERT_EQ(editor->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const double plain = RmsSince(SoundSize() > 48000 ? SoundSize() - 48000 : 0);
    ASSERT_GT(plain, 1000);
    editor->SetVolume(512);
    // Once what was queued at the old volume has played.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t from = SoundSize();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_NEAR(RmsSince(from) / plain, 2.0, 0.15);
}

TEST_F(Editor, OnlyTheSourcePaneWithoutAPreviewWindow)
{
    ASSERT_TRUE(Build(false));
    EXPECT_EQ(editor->PreviewRenderer(), nullptr);
    ASSERT_EQ(editor->Pause(), S_OK);
    ASSERT_TRUE(source.WaitBeyond(0, 3000));
    EXPECT_TRUE(editor->SetCrop(ZRect{8, 0, 712, 480}));
}

TEST_F(Editor, FramesStepForwardAndBack)
{
    ASSERT_TRUE(Build());
    ASSERT_EQ(editor->Pause(), S_OK);
    ASSERT_TRUE(editor->Seek(3.0));
    ASSERT_TRUE(source.WaitBeyond(0, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double at = editor->ShownPosition();
    EXPECT_NEAR(at, 3.0, 0.034);
    const double frame = 1001.0 / 30000.0;
    size_t n = source.Count();
    ASSERT_TRUE(editor->StepFrame(+1));
    ASSERT_TRUE(source.WaitBeyond(n, 2000));
    EXPECT_NEAR(editor->ShownPosition(), at + frame, 0.002);
    ASSERT_TRUE(editor->StepFrame(+1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NEAR(editor->ShownPosition(), at + 2 * frame, 0.002);
    n = source.Count();
    ASSERT_TRUE(editor->StepFrame(-1));
    ASSERT_TRUE(source.WaitBeyond(n, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NEAR(editor->ShownPosition(), at + frame, 0.002);
    EXPECT_TRUE(editor->IsPaused());
    editor->Run();
    EXPECT_FALSE(editor->StepFrame(+1));  // only while paused
}

}  // namespace
