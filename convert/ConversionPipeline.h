// ConversionPipeline: builds, for one title entry, the graph that converts it and offers the
// run the operations it needs on it: output file, run/pause/stop, positions, streams and the
// live preview. It holds the OutputEncoder, which survives from one entry to the next (that
// is how several entries go into one merged file).
//
//   Reader (CDVDReader) -> Splitter (CMpegSplitterFilter)
//     video -> VideoDecoder (input 0) ; subpictures -> VideoDecoder (input 1)
//       -> VideoConver (CMyVideoConveFilter) -> Conver "Video In"
//     audio -> AudioDecoder -> AudioConver (CMyAudioConveFilter) -> Conver "Audio In"
//   Conver "Video Pre" -> Video Renderer (only while a preview is attached)
//   with a track plan (PipelineTracks.cpp): further audio and subtitle outputs of the
//   splitter -> (AudioDecoder n -> AudioConver n) -> Tracks (CTrackSink) "Track n"
//   subtitles as text: splitter "Subtitle n" -> Text n (CSubtitleTextSink) ~> its reader's
//   threads; closed captions: splitter video -> Captions n (CCaptionTextSink, passing the
//   video on) -> VideoDecoder; the cues go into text tracks or SubRip files at CloseOutput
//
// Threads: every call comes from the one thread that drives the run (the control thread);
// streaming runs on the filters' threads and reports back through the notify callback given
// to Build, which must only hand the news over to the driving thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/EntryPipeline.h"
#include "convert/TrackPlan.h"
#include "dvd/DvdAccess.h"
#include "encode/OutputEncoder.h"
#include "encode/OutputTracks.h"
#include "filters/CaptionTextSink.h"
#include "filters/SubtitleTextReader.h"
#include "graph/FilterRegistry.h"
#include "graph/Interfaces.h"
#include "profiles/FormatProfile.h"
#include "titlegraph/TitleGraph.h"
#include "titles/ClipItem.h"

class CConvFilter;
class CTrackSink;
class CVideoRenderer;
class IVideoSurface;

class ConversionPipeline : public IEntryPipeline, public TitleGraph {
public:
    // `registry` (borrowed) creates the decoders by class id.
    ConversionPipeline(const FilterRegistry& registry, MessageFunction showMessage);
    ~ConversionPipeline() override;
    ConversionPipeline(const ConversionPipeline&) = delete;
    ConversionPipeline& operator=(const ConversionPipeline&) = delete;

    void SetFieldProcessing(const FieldProcessing& processing) override { m_fieldProcessing = processing; }

    // Builds the graph for the entry and leaves it stopped (stream choices are made before it
    // runs). `notify` (may be empty) is called
    // from a streaming thread when a graph event is waiting; every completion passes at once.
    // The subtitle stream to burn in is chosen afterwards with EnableStream; without one the
    // decoder's subpicture input stays unconnected. False after a message.
    bool Build(DvdHandle disc, int titleIndex, int chapterIndex, const ClipItem& entry, std::function<void()> notify,
               bool burnSubtitles = true) override;
    std::string BuildError() const override { return LastMessage(); }

    // The encoder's Open with the profile (kept for the positions); false with the
    // encoder's reason in EncoderError().
    bool OpenOutput(const std::string& fileName, const FormatProfile& profile, int cpuUsagePercent = 100,
                    EncoderRational sampleAspect = {}) override;
    // Writes the text subtitles read for the file (tracks or SubRip files) and closes it.
    bool CloseOutput() override;
    void CutOutputShort() override { m_encoder.CutShort(); }
    // The encoder's text with its cause: "Cannot write the output file (No space left on device)".
    std::string EncoderError() const override;
    OutputEncoder& Encoder() { return m_encoder; }

    // Connects "Video Pre" to a renderer drawing on `surface` inside `rect`. True without a
    // video stream (nothing to show). Stops the graph and leaves it stopped.
    bool AttachPreview(IVideoSurface* surface, const ZRect& rect) override;
    void ShowPreview(bool on) override;

    bool ListStreams(StreamList* list) override { return TitleGraph::ListStreams(list); }
    bool EnableStream(int index, bool enable) override { return TitleGraph::EnableStream(index, enable); }

    HRESULT Run() override { return TitleGraph::Run(); }
    HRESULT Pause() override { return TitleGraph::Pause(); }
    HRESULT Stop() override { return TitleGraph::Stop(); }

    // Seconds. Duration: the play window's length; Position: how far the output has got
    // (the sink's next picture time, else its latest audio, else the splitter's position).
    double Duration() override;
    double Position() override;

    // The next graph event without waiting; false when none is queued. A completion passes
    // once every sink that receives has completed.
    bool NextEvent(int32_t* code, intptr_t* param1, intptr_t* param2) override;
    std::string StreamingError() override { return TitleGraph::StreamingError(); }
    // The ranges the disc's reader lost in the entry's area (DvdLostRanges), any time after
    // Build.
    std::vector<LostSpan> Losses() override;
    void EndInputEarly() override { DvdEndAreaEarly(m_disc); }

    // Several audio tracks, soft subtitles and chapters (PipelineTracks.cpp). The branches of
    // the extra tracks end in one CTrackSink; a completion is reported once both sinks have
    // ended.
    void SetOutputTracks(const OutputTrackPlan* plan) override;
    bool ConnectTracks(std::string* why, std::vector<std::string>* notes) override;
    OutputTracks& Tracks() { return m_outputTracks; }
    TextReading TextProgress() override;
    std::vector<std::string> TakeTextWarnings() override;

    void ReleaseAll() override;

private:
    bool CreateFilters(DvdHandle disc, int titleIndex, int chapterIndex);
    bool ConnectFilters(bool burnSubtitles);
    // The extra streams of the file being opened, from the plan (PipelineTracks.cpp).
    void PrepareTracks();
    // Where the output written so far ends: the start of the next entry (100 ns).
    int64_t OutputEnd();
    void ReleaseTracks();

    ComPtr<CConvFilter> m_sink;
    ComPtr<IBaseFilter> m_audioDecoder;
    ComPtr<IBaseFilter> m_videoConverter, m_audioConverter;
    ComPtr<CVideoRenderer> m_renderer;
    ZRect m_previewRect;
    FormatProfile m_profile{};
    ClipItem m_entry;
    FieldProcessing m_fieldProcessing;
    OutputEncoder m_encoder;

    // -- Extra tracks (control thread).
    std::unique_ptr<OutputTrackPlan> m_trackPlan;  // for the files opened from now on
    OutputTracks m_outputTracks{m_encoder};        // the open file's extra streams
    std::vector<uint32_t> m_trackStreams;          // the stream id of each of m_outputTracks' tracks
    ComPtr<CTrackSink> m_trackSink;
    std::vector<ComPtr<IBaseFilter>> m_trackFilters;  // decoders and filters of the branches
    int m_completionsNeeded = 1;  // EC_COMPLETE of each sink that receives
    int m_completions = 0;

    // -- Subtitles as text, for the open file (control thread; the readers run their own
    // threads until CloseOutput).
    struct TextSubtitle {
        PlannedSubtitleTrack planned;
        std::unique_ptr<SubtitleTextReader> reader;  // DVD subpictures
        std::vector<TextCue> captions;               // closed captions read so far
        int outputTrack = -1;                        // in m_outputTracks; -1 for a SubRip file
        bool warned = false;                         // the reader's start warnings passed on
    };
    // Takes the cues of the entry's caption readers (before its graph goes).
    void CollectCaptions();
    // Waits for the readers and writes every text subtitle of the file (PipelineTracks.cpp).
    void WriteTextSubtitles();
    std::vector<std::unique_ptr<TextSubtitle>> m_textSubtitles;
    std::vector<std::pair<size_t, ComPtr<CCaptionTextSink>>> m_captionSinks;  // the entry's, by text subtitle
    std::string m_outputFile;
    std::vector<std::string> m_textErrors;  // why a text reader could not start (told at ConnectTracks)
    TextReading m_textClosed;               // of the file closed last
    std::vector<std::string> m_textWarnings;  // taken from readers that are gone, not passed on yet
};
