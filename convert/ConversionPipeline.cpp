#include "convert/ConversionPipeline.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "convert/OutputPlan.h"
#include "demux/MpegSplitterFilter.h"
#include "dvd/DVDReader.h"
#include "encode/ConvFilter.h"
#include "encode/TrackSink.h"
#include "filters/AudioConveFilter.h"
#include "filters/MpegAudioDecoder.h"
#include "filters/MpegVideoDecoder.h"
#include "filters/VideoConveFilter.h"
#include "graph/FilterGraph.h"
#include "graph/ThreadName.h"
#include "graph/VideoRenderer.h"

namespace {

// A program stream carries each stream's data some way after the video of the same time
// (audio often half a second later). The splitter stops reading once the stream it reads
// passes the end of its window, so it is given a window this much longer than the entry's
// trim window; the conversion sink still cuts every stream at the trim window's end.
constexpr int64_t kReadPastWindowMs = 1500;

// The splitter's streaming threads do all the work in front of the encoder except reading:
// decoding, field processing, scaling, and the sound with its encoding. They run this many
// steps nicer than the encoder's threads. The encoder alone leaves part of the cores idle
// between its frames; that time then goes to decoding and sound, instead of the two taking
// turns whenever both want a core. Measured on two cores: about 5% less wall time and 2% less
// CPU for the same file. A nice value only weighs threads against each other when every core
// is wanted, so the streaming threads still get their share and the encoder stays fed.
constexpr int kStreamingNice = 10;

// How much nicer the encoder's threads run when the user gave the conversion less than every
// core: other programs then get the processor first.
constexpr int kReducedShareNice = 5;

}  // namespace

ConversionPipeline::ConversionPipeline(const FilterRegistry& registry, MessageFunction showMessage)
    : TitleGraph(registry, std::move(showMessage), Positions::Read)
{
}

ConversionPipeline::~ConversionPipeline()
{
    ReleaseAll();
    m_encoder.Close();
    m_encoder.SetExtraStreams(nullptr);  // the tracks go before the encoder
}

bool ConversionPipeline::OpenOutput(const std::string& fileName, const FormatProfile& profile, int cpuUsagePercent,
                                    EncoderRational sampleAspect)
{
    m_profile = profile;
    m_outputFile = fileName;
    PrepareTracks();
    // The encoders start their worker threads while opening; they take this name and, for a
    // share below 100%, a lower priority (a thread passes its nice value on to the threads it
    // starts). That is done on a thread of its own, as a nice value cannot be lowered again.
    auto open = [&] {
        ScopedThreadName workers("zdr-encoder");
        if (cpuUsagePercent < 100)
            LowerThisThreadPriority(kReducedShareNice);
        return m_encoder.Open(fileName, profile, cpuUsagePercent, sampleAspect);
    };
    if (cpuUsagePercent >= 100)
        return open();
    bool opened = false;
    std::thread opener([&] { opened = open(); });
    opener.join();
    return opened;
}

bool ConversionPipeline::CloseOutput()
{
    WriteTextSubtitles();
    return m_encoder.Close();
}

void ConversionPipeline::ReleaseAll()
{
    StopQuietly();
    if (m_graph && m_sink)
        m_graph->RemoveFilter(m_sink.Get());
    ReleaseTracks();
    m_renderer.Reset();
    m_videoConverter.Reset();
    m_audioConverter.Reset();
    m_audioDecoder.Reset();
    m_sink.Reset();
    TitleGraph::ReleaseAll();
}

bool ConversionPipeline::Build(DvdHandle disc, int titleIndex, int chapterIndex, const ClipItem& entry,
                               std::function<void()> notify, bool burnSubtitles)
{
    ReleaseAll();
    if (!NewGraph(std::move(notify)))
        return false;
    m_entry = entry;
    if (!CreateFilters(disc, titleIndex, chapterIndex) || !ConnectFilters(burnSubtitles))
        return false;
    // Left stopped: the stream choice that follows must come before the splitter starts
    // reading, or packets of the track it replaces would still be delivered first.
    return true;
}

bool ConversionPipeline::CreateFilters(DvdHandle disc, int titleIndex, int chapterIndex)
{
    const bool video = m_profile.VideoEnabled != 0;
    const bool audio = m_profile.AudioEnabled != 0;

    m_sink = MakeCom<CConvFilter>();
    m_graph->AddFilter(m_sink.Get(), "Conver");
    m_sink->SetEncoder(&m_encoder);
    if (m_profile.FrameRate > 0)
        m_sink->SetFrameDuration(1e6 / m_profile.FrameRate * 1e4);
    m_sink->SetTrimWindow(m_entry.trimStartMs * 10000, (m_entry.trimStartMs + m_entry.trimLengthMs) * 10000);

    if (!AddSource(disc))
        return false;
    // Nicer only beside an encoder: a copy (nothing encoded) is all streaming.
    if (video || audio)
        m_splitter->SetStreamingNice(kStreamingNice);

    if (video && !AddVideoDecoder("VideoDecoder"))
        return false;
    if (audio) {
        if (Failed(m_registry.CreateInstance(CLSID_MpegAudioDecoder, &m_audioDecoder)) || !m_audioDecoder) {
            Message("CLSID_MpaDecoder error");
            return false;
        }
        m_graph->AddFilter(m_audioDecoder.Get(), "AudioDecoder");
        m_audioConverter = MakeCom<CMyAudioConveFilter>();
        if (!m_audioConverter) {
            Message("CLSID_MyAudioConver error");
            return false;
        }
        m_graph->AddFilter(m_audioConverter.Get(), "AudioConver");
    }
    if (video) {
        m_videoConverter = MakeCom<CMyVideoConveFilter>();
        if (!m_videoConverter) {
            Message("CLSID_MyVideoConver error");
            return false;
        }
        m_graph->AddFilter(m_videoConverter.Get(), "VideoConver");
    }

    if (!SetTitle(titleIndex, chapterIndex, m_entry.angle))
        return false;

    if (video) {
        auto conv = QueryInterface<IMyVideoConvFilter>(m_videoConverter);
        if (!conv) {
            Message("IID_IMyVideoConvFilter error");
            return false;
        }
        const PictureSettings& p = m_entry.picture;
        conv->SetRects(p.zoomMode, ZRect{p.cropLeft, p.cropTop, p.cropRight, p.cropBottom},
                       ZRect{0, 0, m_profile.Width, m_profile.Height});
        conv->SetHue(p.hue);
        conv->SetBrightness(p.brightness);
        conv->SetSaturation(p.saturation);
        conv->SetFieldProcessing(m_fieldProcessing);
        // Pictures are fitted for the way the file shows its pixels (square unless the output
        // keeps another shape).
        const EncoderRational sample = m_encoder.VideoSampleAspect();
        if (sample.num > 0 && sample.den > 0)
            conv->SetOutputSampleAspect(AspectRatio{uint32_t(sample.num), uint32_t(sample.den)});
    }
    if (audio) {
        auto conv = QueryInterface<IMyAudioConvFilter>(m_audioConverter);
        if (!conv) {
            Message("IID_IMyAudioConvFilter error");
            return false;
        }
        conv->SetOutputFormat(m_profile.Channel, m_profile.SampleRate);
        conv->SetVolume(m_entry.picture.volume);
    }
    if (m_titleDurationMs > 0)
        m_splitter->SetTimeWindow(m_entry.trimStartMs, m_entry.trimLengthMs + kReadPastWindowMs, m_titleDurationMs);
    return true;
}

bool ConversionPipeline::ConnectFilters(bool burnSubtitles)
{
    const bool video = m_profile.VideoEnabled != 0;
    const bool audio = m_profile.AudioEnabled != 0;
    if (!ConnectSource())
        return false;

    ComPtr<IPin> splitterVideo = GetPin(m_splitter.Get(), PinDirection::Output, 0);
    if (video && splitterVideo) {
        // An untouched crop (the editor's 720 x 480 default) means the whole picture, also
        // when the title's pictures have another size (a PAL title is 720 x 576).
        const PictureSettings& p = m_entry.picture;
        std::vector<CMediaType> offered;
        splitterVideo->EnumMediaTypes(&offered);
        if (!offered.empty()) {
            if (const BitmapInfoHeader* bmi = offered.front().VideoBitmapHeader()) {
                const int w = bmi->biWidth, h = std::abs(bmi->biHeight);
                if (auto conv = QueryInterface<IMyVideoConvFilter>(m_videoConverter))
                    conv->SetRects(p.zoomMode, EffectiveCrop(p, w, h), ZRect{0, 0, m_profile.Width, m_profile.Height});
            }
        }
    }
    if (video && !ConnectVideoDecoder(burnSubtitles))
        return false;
    ComPtr<IPin> splitterAudio = GetPin(m_splitter.Get(), PinDirection::Output, 1);
    if (audio && splitterAudio) {
        ComPtr<IPin> decoderIn = GetPin(m_audioDecoder.Get(), PinDirection::Input, 0);
        if (!decoderIn || Failed(Reconnect(splitterAudio.Get(), decoderIn.Get()))) {
            Message("connect splitter and decoder error(audio)");
            return false;
        }
    }
    if (video) {
        ComPtr<IPin> decoderOut = GetPin(m_videoDecoder.Get(), PinDirection::Output, 0);
        if (!decoderOut) {
            Message("get video decoder output pin error");
            return false;
        }
        ComPtr<IPin> convIn = GetPin(m_videoConverter.Get(), PinDirection::Input, 0);
        if (!convIn) {
            Message("get video conver input pin error");
            return false;
        }
        if (Failed(Reconnect(decoderOut.Get(), convIn.Get()))) {
            Message("connect video decoder and video conver error");
            return false;
        }
    }
    if (audio) {
        ComPtr<IPin> decoderOut = GetPin(m_audioDecoder.Get(), PinDirection::Output, 0);
        ComPtr<IPin> convIn = GetPin(m_audioConverter.Get(), PinDirection::Input, 0);
        if (!decoderOut || !convIn) {
            Message("get audio decoder output pin or audio conver input pin error");
            return false;
        }
        if (splitterAudio && Failed(Reconnect(decoderOut.Get(), convIn.Get()))) {
            Message("connect audio decoder and audio conver error");
            return false;
        }
        ComPtr<IPin> convOut = GetPin(m_audioConverter.Get(), PinDirection::Output, 0);
        if (!convOut) {
            Message("get audio conver output pin error");
            return false;
        }
        ComPtr<IPin> sinkIn = GetPin(m_sink.Get(), PinDirection::Input, 0);
        if (!sinkIn) {
            Message("get mConver input pin 0 error");
            return false;
        }
        if (splitterAudio && Failed(Reconnect(convOut.Get(), sinkIn.Get()))) {
            Message("connect audio conver out pin to mConver error");
            return false;
        }
    }
    if (video) {
        ComPtr<IPin> convOut = GetPin(m_videoConverter.Get(), PinDirection::Output, 0);
        if (!convOut) {
            Message("get video conver output pin error");
            return false;
        }
        ComPtr<IPin> sinkIn = GetPin(m_sink.Get(), PinDirection::Input, 1);
        if (!sinkIn) {
            Message("get mConver input pin error");
            return false;
        }
        if (Failed(Reconnect(convOut.Get(), sinkIn.Get()))) {
            Message("connect video conver out pin to mConver error");
            return false;
        }
    }
    return true;
}

std::string ConversionPipeline::EncoderError() const
{
    // The encoder's own failure first; else one of the extra tracks'.
    if (m_encoder.LastError().empty())
        return m_outputTracks.LastError();
    const std::string& cause = m_encoder.LastErrorCause();
    return cause.empty() ? m_encoder.LastError() : m_encoder.LastError() + " (" + cause + ")";
}

bool ConversionPipeline::AttachPreview(IVideoSurface* surface, const ZRect& rect)
{
    if (!m_sink || !m_graph)
        return false;
    if (!m_encoder.HasVideoStream())
        return true;
    m_graph->Stop();
    m_renderer = MakeCom<CVideoRenderer>();
    m_graph->AddFilter(m_renderer.Get(), "Video Mixing Renderer");
    m_renderer->SetSurface(surface);
    ComPtr<IPin> pre = GetPin(m_sink.Get(), PinDirection::Output, 0);
    ComPtr<IPin> in = GetPin(m_renderer.Get(), PinDirection::Input, 0);
    if (!pre || !in) {
        Message("get mConver input pin error");
        return false;
    }
    if (Failed(Reconnect(pre.Get(), in.Get()))) {
        Message("connect video conver out pin to mConver error");
        return false;
    }
    m_previewRect = rect;
    m_renderer->SetVideoPosition(rect);
    m_renderer->Repaint();
    // Stopped, as Build leaves it (see there).
    return true;
}

void ConversionPipeline::ShowPreview(bool on)
{
    if (!m_renderer)
        return;
    m_renderer->SetVideoPosition(on ? m_previewRect : ZRect{});
    if (m_sink)
        m_sink->SetPreview(on);
}

double ConversionPipeline::Duration()
{
    // The entry's own length, not the longer window the splitter reads (see Build).
    const double d = TitleGraph::Duration();
    return m_entry.trimLengthMs > 0 ? std::min(d, double(m_entry.trimLengthMs) / 1e3) : d;
}

double ConversionPipeline::Position()
{
    if (m_sink && m_profile.VideoEnabled)
        return static_cast<double>(m_sink->NextVideoTime()) / 1e7;
    if (m_sink && m_profile.AudioEnabled)
        return static_cast<double>(m_sink->LastAudioStart()) / 1e7;
    return CurrentPosition();
}

bool ConversionPipeline::NextEvent(int32_t* code, intptr_t* param1, intptr_t* param2)
{
    while (TitleGraph::NextEvent(code, param1, param2)) {
        // With the tracks' sink beside the main one, the entry is complete when both are.
        if (*code == EC_COMPLETE && ++m_completions < m_completionsNeeded)
            continue;
        return true;
    }
    return false;
}

std::vector<LostSpan> ConversionPipeline::Losses()
{
    return m_source ? LostSpans(DvdLostRanges(m_disc)) : std::vector<LostSpan>{};
}
