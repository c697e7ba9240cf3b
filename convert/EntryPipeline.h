// IEntryPipeline: what a conversion run needs of the pipeline that converts one entry after
// another. ConversionPipeline is the real one; tests put a scripted one in its place.
//
// Threads: every call comes from the thread that drives the run; only the `notify` callback
// given to Build is called from streaming threads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/EntryLoss.h"
#include "dvd/DvdAccess.h"
#include "encode/OutputEncoder.h"
#include "filters/VideoFilterChain.h"
#include "graph/FormatBlocks.h"
#include "graph/Result.h"
#include "profiles/FormatProfile.h"
#include "titlegraph/TitleGraph.h"
#include "titles/ClipItem.h"

struct StreamList;
struct OutputTrackPlan;
class IVideoSurface;

class IEntryPipeline {
public:
    virtual ~IEntryPipeline() = default;

    // Opens the output file with the encoder; false with the reason in EncoderError().
    // `sampleAspect` as OutputEncoder::Open takes it (0:0: the encoder's own choice).
    virtual bool OpenOutput(const std::string& fileName, const FormatProfile& profile, int cpuUsagePercent,
                            EncoderRational sampleAspect) = 0;
    // Writes the trailer and closes the file; false when the encoder failed on the way.
    virtual bool CloseOutput() = 0;
    // The file being written is cut short (cancelled, or its entry failed): the next
    // CloseOutput ends it where its pictures end. While the graph is stopped.
    virtual void CutOutputShort() {}
    virtual std::string EncoderError() const = 0;

    // What the video conversion does with the fields of the pictures of the entries built from
    // now on (none until set).
    virtual void SetFieldProcessing(const FieldProcessing& processing) = 0;

    // Builds the graph for the entry and leaves it paused; false after a message.
    // `notify` is called from a streaming thread whenever a graph event is waiting.
    virtual bool Build(DvdHandle disc, int titleIndex, int chapterIndex, const ClipItem& entry,
                       std::function<void()> notify, bool burnSubtitles) = 0;
    // Why the last Build failed: the text of its message, or "".
    virtual std::string BuildError() const { return {}; }
    virtual bool AttachPreview(IVideoSurface* surface, const ZRect& rect) = 0;
    virtual void ShowPreview(bool on) = 0;
    virtual bool ListStreams(StreamList* list) = 0;
    virtual bool EnableStream(int index, bool enable) = 0;

    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;

    // Seconds: how far the output has got, and the length of the play window.
    virtual double Position() = 0;
    virtual double Duration() = 0;

    // -- Several audio tracks, soft subtitles, chapters (convert/TrackPlan.h). A pipeline
    // without them ignores both calls.
    // The tracks of the files opened from now on (copied; null: the plain streams only).
    // Before OpenOutput.
    virtual void SetOutputTracks(const OutputTrackPlan* /*plan*/) {}
    // After Build and the stream choice, before Run: connects the entry's branches of the
    // planned tracks and places its chapter marks. False (with the reason in `why`) when the
    // entry cannot be converted so; `notes` gets what was left out (a stream the title lacks).
    virtual bool ConnectTracks(std::string* /*why*/, std::vector<std::string>* /*notes*/) { return true; }

    // -- DVD subtitles recognised into text for the open file (their readers run threads of
    // their own; closed captions are text already and not counted). Units read of those found
    // so far, over the file's text tracks. After CloseOutput the counts of the file closed,
    // until the next OpenOutput.
    struct TextReading {
        bool reading = false;  // the file has subtitles recognised into text
        int64_t unitsRead = 0;
        int64_t unitsFound = 0;
    };
    virtual TextReading TextProgress() { return {}; }
    // What the readers warned of since the last call (a damaged unit skipped), each with its
    // track's name; also what they found while the file was being closed.
    virtual std::vector<std::string> TakeTextWarnings() { return {}; }

    // The next graph event without waiting; false when none is queued.
    virtual bool NextEvent(int32_t* code, intptr_t* param1, intptr_t* param2) = 0;
    // A reason the source stopped early, or "".
    virtual std::string StreamingError() = 0;
    // What the disc could not give of the entry built last, on the title's time line (from the
    // build until the next one; spans still being read have `open` set).
    virtual std::vector<LostSpan> Losses() { return {}; }
    // The source ends where it has read to: the graph completes with what was read (an entry
    // lost beyond its limit). While it runs.
    virtual void EndInputEarly() {}
    virtual void ReleaseAll() = 0;
};
