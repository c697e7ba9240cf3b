// PlayerGraph: what the main window's preview player and the clip editor's preview share: a
// graph of the DVD source, the splitter and the MPEG video decoder, the sound rendered through
// an audio renderer that is the graph's clock, and the commands on it (run, pause, stop,
// positions, seeking, frame steps, streams, events).
//
// Threads: every call comes from the user interface thread; the notify callback given to
// Start is called on streaming threads and must only post a call of NextEvent to the user
// interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/EntryPipeline.h"
#include "convert/StreamList.h"
#include "dvd/DvdAccess.h"
#include "graph/FilterRegistry.h"
#include "graph/Interfaces.h"
#include "graph/VideoRenderer.h"

class CAudioRenderer;
class CDVDReader;
class CFilterGraph;
class CMpegSplitterFilter;
class IAudioOutput;

class PlayerGraph {
public:
    PlayerGraph(const FilterRegistry& registry, MessageFunction showMessage, std::shared_ptr<IAudioOutput> audio);
    virtual ~PlayerGraph();
    PlayerGraph(const PlayerGraph&) = delete;
    PlayerGraph& operator=(const PlayerGraph&) = delete;

    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    bool IsRunning();
    bool IsPaused();
    bool IsStopped();

    // Seconds.
    double Duration();
    double StopPosition();
    double CurrentPosition();
    // Absolute position seconds x 1e7 (cut to an integer); the picture at that time shows at
    // once, also while paused.
    bool Seek(double seconds);
    // The position of the picture on screen, to the frame (seconds); the current position
    // when none is shown.
    double ShownPosition();
    // Paused: one picture forward (+1) or back (-1). False when not paused or nothing is
    // shown.
    bool StepFrame(int direction);

    bool ListStreams(StreamList* list);
    bool EnableStream(int index, bool enable);
    // Enables the stream and, while playing or paused, seeks to the position on screen so
    // that the choice is seen or heard at once rather than after what the splitter queued of
    // the old stream.
    bool SwitchStream(int index);

    // Whether the titles connected from now on show subpictures (the subtitle "None": not).
    void ShowSubpictures(bool on) { m_subpictures = on; }
    bool SubpicturesShown() const { return m_subpictures; }

    // The next graph event without waiting; false when none is queued.
    bool NextEvent(int32_t* code, intptr_t* param1, intptr_t* param2);

    virtual void ReleaseAll();

    CAudioRenderer* AudioRendererFilter() { return m_audioRenderer.Get(); }
    int64_t TitleDurationMs() const { return m_titleDurationMs; }

protected:
    // A new graph with the source (on `disc`), the splitter, the decoder ("Decoder") and the
    // audio renderer (the clock). False after a message.
    bool StartGraph(DvdHandle disc, std::function<void()> notify);
    // Points the source at the title, connects source, splitter and decoder inputs, renders
    // the sound (through any filter already in the graph that takes it) and sets the play
    // window. Disconnects what an earlier title left first. False after a message.
    bool ConnectTitle(int titleIndex, int chapterIndex);
    // The renderers whose pictures ShownPosition and StepFrame follow (the first is the
    // reference).
    virtual std::vector<CVideoRenderer*> VideoRenderers() = 0;
    void Message(const std::string& text) { if (m_showMessage) m_showMessage(text); }
    FilterState State();

    const FilterRegistry& m_registry;
    MessageFunction m_showMessage;
    std::shared_ptr<IAudioOutput> m_audio;
    ComPtr<CFilterGraph> m_graph;
    ComPtr<CMpegSplitterFilter> m_splitter;
    ComPtr<CDVDReader> m_source;
    ComPtr<IBaseFilter> m_decoder;
    ComPtr<CAudioRenderer> m_audioRenderer;
    std::vector<ComPtr<IBaseFilter>> m_renderedFilters;  // added by rendering the sound
    AspectRatio m_titleDisplay;     // the title set's display aspect, 0:0 unknown
    int64_t m_titleDurationMs = 0;
    bool m_subpictures = true;
};
