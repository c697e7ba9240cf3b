/*
 * Reads one title's subpicture or caption stream into text cues. SubtitleTextGraph builds the
 * source, the splitter and one sink. ReadSubtitleText first looks up the stream in the title's
 * record for its language and palette, and starts the reader for subpicture streams. It then
 * builds and runs the graph and waits on a condition variable that the graph's notify callback
 * signals, draining events until completion, abort or cancel. The graph is released before the
 * reader finishes and the cues are collected.
 */
#include "convert/SubtitleText.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "demux/MpegSplitterFilter.h"
#include "dvd/DVDReader.h"
#include "filters/CaptionTextSink.h"
#include "filters/SubtitleTextSink.h"
#include "graph/FilterGraph.h"
#include "titlegraph/TitleGraph.h"

namespace {

// The graph of one title with the chosen subpicture stream into the text sink.
class SubtitleTextGraph : public TitleGraph {
public:
    SubtitleTextGraph(const FilterRegistry& registry, MessageFunction message)
        : TitleGraph(registry, std::move(message), Positions::Read)
    {
    }
    // Calls its own ReleaseAll, so the graph stops and the sinks are dropped while this object is
    // still whole.
    ~SubtitleTextGraph() override { SubtitleTextGraph::ReleaseAll(); }

    void ReleaseAll() override
    {
        StopQuietly();
        m_sink.Reset();
        m_captions.Reset();
        TitleGraph::ReleaseAll();
    }

    bool Build(DvdHandle disc, int titleIndex, int32_t streamId, SubtitleTextReader* reader,
               std::function<void()> notify)
    {
        if (!NewGraph(std::move(notify)) || !AddSource(disc) || !SetTitle(titleIndex, -1))
            return false;
        // This applies only when the duration is known: the window runs 2 s past the title's end,
        // so a 3,600,000 ms title is read to 3,602,000 ms.
        if (m_titleDurationMs > 0)
            m_splitter->SetTimeWindow(0, m_titleDurationMs + kReadPastEndMs, m_titleDurationMs);
        if (!ConnectSource())
            return false;
        ComPtr<IPin> out;
        // Captions come from splitter output pin 0, which must offer video first; no subtitle
        // output is added then.
        if (streamId == kClosedCaptionsCC1 || streamId == kClosedCaptionsCC3) {
            out = GetPin(m_splitter.Get(), PinDirection::Output, 0);
            std::vector<CMediaType> offered;
            if (!out || Failed(out->EnumMediaTypes(&offered)) || offered.empty() ||
                offered.front().majortype != MEDIATYPE_Video) {
                Message("the title has no video to carry captions");
                return false;
            }
            m_captions = MakeCom<CCaptionTextSink>(streamId == kClosedCaptionsCC1 ? CaptionChannel::CC1
                                                                                  : CaptionChannel::CC3);
            m_graph->AddFilter(m_captions.Get(), "Captions");
            if (Failed(Reconnect(out.Get(), m_captions->GetPin(0)))) {
                Message("the video cannot be read for captions");
                return false;
            }
            return true;
        }
        // A subpicture stream gets its own splitter output, keyed by its id.
        if (Failed(m_splitter->AddStreamOutput(StreamKey(uint32_t(streamId)), &out)) || !out) {
            char text[96];
            std::snprintf(text, sizeof text, "the subtitle stream 0x%04x is not in the title's video files",
                          unsigned(streamId));
            Message(text);
            return false;
        }
        m_sink = MakeCom<CSubtitleTextSink>(reader);
        m_graph->AddFilter(m_sink.Get(), "Text");
        if (Failed(Reconnect(out.Get(), m_sink->GetPin(0)))) {
            Message("the subtitle stream cannot be read as text");
            return false;
        }
        return true;
    }

    // The captions read, once the stream has ended (none for a subpicture stream).
    std::vector<TextCue> CaptionCues() const { return m_captions ? m_captions->Cues() : std::vector<TextCue>{}; }

    double ReadShare()
    {
        const double duration = Duration();
        // A position of 900 in a duration of 3600 gives 0.25; an unknown duration gives 0.
        return duration > 0 ? std::min(1.0, CurrentPosition() / duration) : 0;
    }

private:
    // Subpictures may trail the pictures a little.
    static constexpr int64_t kReadPastEndMs = 2000;
    ComPtr<CSubtitleTextSink> m_sink;
    ComPtr<CCaptionTextSink> m_captions;
};

}  // namespace

bool ReadSubtitleText(const FilterRegistry& registry, DvdHandle disc, int titleIndex, int32_t streamId, int threads,
                      const std::function<void(const SubtitleTextProgress&)>& progress,
                      const std::atomic<bool>* cancel, SubtitleTextResult* result)
{
    *result = SubtitleTextResult{};
    std::string message;
    // Keeps only the latest graph message, which is used when Build fails.
    SubtitleTextGraph graph(registry, [&](const std::string& text) { message = text; });

    std::mutex lock;
    std::condition_variable woken;
    // The flag lets a notify that arrives before the wait begins still end the next wait at once.
    bool eventWaiting = false;  // guarded by lock
    auto notify = [&] {
        {
            std::lock_guard guard(lock);
            eventWaiting = true;
        }
        woken.notify_all();
    };

    // The stream's language and the title's palette come from the disc's record.
    DvdTitleInfo record{};
    if (!DvdGetTitleInfo(disc, titleIndex, &record)) {
        result->error = "the disc has no title " + std::to_string(titleIndex + 1);
        return false;
    }
    const bool captions = streamId == kClosedCaptionsCC1 || streamId == kClosedCaptionsCC3;
    SubtitleTextReader::Options options;
    options.threads = threads;
    bool found = captions;
    // The loop is skipped for captions, which always count as found; a subpicture stream must be
    // listed in the record.
    for (int i = 0; !captions && i < record.subtitleCount && i < kDvdMaxStreams; ++i) {
        if (record.subtitleStreamId[i] != uint32_t(streamId))
            continue;
        found = true;
        // A zero entry leaves the language unset; otherwise the code is two characters, high byte
        // first.
        if (const uint32_t packed = record.subtitleLanguage[i])
            options.language = {char((packed >> 8) & 0xFF), char(packed & 0xFF)};
    }
    if (!found) {
        char text[64];
        std::snprintf(text, sizeof text, "the title has no subtitle stream 0x%04x", unsigned(streamId));
        result->error = text;
        return false;
    }
    options.paletteValid = record.paletteValid != 0;
    std::copy(record.palette, record.palette + 16, options.palette);

    SubtitleTextReader reader(options);
    // Only subpicture streams use the reader's recognisers; captions only pass through its Finish.
    if (!captions && !reader.Start(&result->error))
        return false;
    if (!graph.Build(disc, titleIndex, streamId, &reader, notify)) {
        result->error = message.empty() ? "the title cannot be read" : message;
        return false;
    }

    bool ended = false;
    if (Failed(graph.Run())) {
        result->error = "the title cannot be read";
        return false;
    }
    while (!ended) {
        {
            std::unique_lock guard(lock);
            // Waking at least every 250 ms checks cancel and reports progress about four times a
            // second, even when the graph posts nothing.
            woken.wait_for(guard, std::chrono::milliseconds(250), [&] { return eventWaiting; });
            eventWaiting = false;
        }
        int32_t code = 0;
        intptr_t p1 = 0, p2 = 0;
        // Drains every queued event; any of the three end codes stops the loop after this pass.
        while (graph.NextEvent(&code, &p1, &p2)) {
            if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT)
                ended = true;
        }
        if (cancel && cancel->load())
            ended = true;
        if (progress)
            progress(SubtitleTextProgress{graph.ReadShare(), reader.UnitsRead(), reader.UnitsAdded()});
    }
    // Both are taken before ReleaseAll, which resets the caption sink and would leave CaptionCues
    // empty.
    const std::string streamingError = graph.StreamingError();
    std::vector<TextCue> captionCues = graph.CaptionCues();
    graph.ReleaseAll();
    reader.Finish();
    result->cues = captions ? std::move(captionCues) : reader.Cues();
    result->warnings = reader.TakeWarnings();
    // For captions the unit count is the number of cues.
    result->units = captions ? int64_t(result->cues.size()) : reader.UnitsRead();
    // A streaming error becomes a warning; the call still returns true with the cues read.
    if (!streamingError.empty())
        result->warnings.push_back(streamingError);
    // Sends a final report of 1.0, with units read equal to units seen.
    if (progress)
        progress(SubtitleTextProgress{1.0, result->units, result->units});
    return true;
}
