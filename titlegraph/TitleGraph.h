// TitleGraph: the graph of one title of the open disc, as the conversion, the main window's
// preview and the clip editor's preview build it, and the commands on it: run, pause, stop,
// positions and seeking, the title's streams and their choice, events, the reason the
// source stopped early. It holds the graph, the DVD source, the splitter and the video
// decoder; what follows the splitter's audio output and the decoder's output (conversion
// filters and sinks, renderers) is the derived graph's.
//
//   Reader (CDVDReader) -> Splitter (CMpegSplitterFilter)
//     video -> video decoder input 0; subpictures -> video decoder input 1
//     audio, and the video decoder's output: connected by the derived graph
//
// A derived graph builds with NewGraph, AddSource, AddVideoDecoder (any order of its own
// filters around them), then SetTitle, ConnectSource and ConnectVideoDecoder.
//
// States are the filter graph's: Stopped -> Paused starts the filters' streaming threads;
// Paused -> Running starts the clock; -> Stopped flushes, stops and joins them. A stream
// choice made while stopped takes effect from the first packet read.
//
// Threads: every call comes from one control thread (the user interface thread for the
// players, the thread that drives a conversion run). The notify callback given to NewGraph
// is called on streaming threads and must only hand the news to the control thread, which
// then calls NextEvent.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dvd/DvdAccess.h"
#include "graph/DisplayAspect.h"
#include "graph/FilterRegistry.h"
#include "graph/Interfaces.h"
#include "titlegraph/StreamList.h"

class CDVDReader;
class CFilterGraph;
class CMpegSplitterFilter;

// Shows a message to the user ("CLSID_MpegDecoder error" ...). Windows show a message box;
// the command-line tool prints it; tests record it.
using MessageFunction = std::function<void(const std::string& text)>;

class TitleGraph {
public:
    // Where positions are read and seeks go.
    enum class Positions {
        Played,  // the graph's: what has been played on its clock (the players)
        Read,    // the splitter's: how far the title has been read (a conversion, unclocked)
    };

    // `registry` (borrowed) creates the decoders.
    TitleGraph(const FilterRegistry& registry, MessageFunction showMessage, Positions positions);
    virtual ~TitleGraph();
    TitleGraph(const TitleGraph&) = delete;
    TitleGraph& operator=(const TitleGraph&) = delete;

    // Each does nothing when the graph is in that state already; E_UNEXPECTED without a graph
    // (Stop: S_OK).
    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    bool IsRunning();
    bool IsPaused();
    bool IsStopped();

    // Seconds (0 without a graph). Seek: absolute position seconds x 1e7 (cut to an integer).
    double Duration();
    double StopPosition();
    double CurrentPosition();
    bool Seek(double seconds);

    // The splitter's streams; false without a splitter.
    bool ListStreams(StreamList* list);
    bool EnableStream(int index, bool enable);
    // Enables the streams that the stream ids name (StreamChoice.h); a negative id leaves
    // that kind as it is. False when the streams cannot be listed.
    bool ChooseStreams(int32_t audioStreamId, int32_t subtitleStreamId);

    // The next graph event without waiting; false when none is queued.
    bool NextEvent(int32_t* code, intptr_t* param1, intptr_t* param2);
    // A reason the splitter stopped early (an encrypted disc, unreadable sectors), or "".
    std::string StreamingError();

    // Stops the graph and releases every filter (also what the derived graph added to it).
    virtual void ReleaseAll();
    // The last message shown since the graph was made (why a build failed), or "".
    const std::string& LastMessage() const { return m_lastMessage; }

    // The title set by SetTitle: its length and the display aspect the disc gives it (0:0
    // when the disc does not say).
    int64_t TitleDurationMs() const { return m_titleDurationMs; }
    AspectRatio TitleDisplayAspect() const { return m_titleDisplay; }

protected:
    // A new, empty graph. `notify` (may be empty) is called from a streaming thread when an
    // event is waiting; every completion passes (no default handling). False after a message.
    bool NewGraph(std::function<void()> notify);
    // The source ("Reader") on the open disc and the splitter ("Splitter"). False after a
    // message.
    bool AddSource(DvdHandle disc);
    // The MPEG video decoder under `name`. False after a message.
    bool AddVideoDecoder(const std::string& name);
    // Points the source at the title (chapter -1: the whole title) and tells the splitter
    // its streams, the decoder its subpicture palette and display aspect. angle: the camera
    // angle read (from 1).
    bool SetTitle(int titleIndex, int chapterIndex, int angle = 1);
    // Source to splitter: the splitter scans the title. False after a message that says why
    // (an encrypted disc, unreadable sectors, no program stream).
    bool ConnectSource();
    // The splitter's video (when the title has any) and, with `subpictures`, its subpicture
    // stream to the video decoder (without that connection the pictures have none). False
    // after a message.
    bool ConnectVideoDecoder(bool subpictures);
    // Disconnects both pins, then connects them directly with no media type.
    HRESULT Reconnect(IPin* out, IPin* in);
    // Stops the graph and lets no more events be notified.
    void StopQuietly();
    FilterState State();
    // Shows the message and keeps it as the build's last (LastMessage).
    void Message(const std::string& text)
    {
        m_lastMessage = text;
        if (m_showMessage)
            m_showMessage(text);
    }
    // The graph or the splitter, by m_positions; null before they are made.
    IMediaSeeking* Seeking();

    const FilterRegistry& m_registry;
    MessageFunction m_showMessage;
    std::string m_lastMessage;
    const Positions m_positions;
    DvdHandle m_disc = 0;  // the disc AddSource attached (not owned)
    ComPtr<CFilterGraph> m_graph;
    ComPtr<CDVDReader> m_source;
    ComPtr<CMpegSplitterFilter> m_splitter;
    ComPtr<IBaseFilter> m_videoDecoder;
    int64_t m_titleDurationMs = 0;
    AspectRatio m_titleDisplay;  // the title set's display aspect, 0:0 unknown
};
