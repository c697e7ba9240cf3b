// PlayerGraph: what the main window's preview player and the clip editor's preview add to the
// title's graph (TitleGraph): the sound rendered through an audio renderer that is the graph's
// clock, the picture on screen, frame steps and stream switches heard at once. Positions are
// those of what is played (the graph's, on the clock); after a Seek the picture at that time
// shows at once, also while paused.
//
// Threads: every call comes from the user interface thread; the notify callback given to
// StartGraph is called on streaming threads and must only post a call of NextEvent to the user
// interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dvd/DvdAccess.h"
#include "graph/FilterRegistry.h"
#include "graph/Interfaces.h"
#include "graph/VideoRenderer.h"
#include "titlegraph/TitleGraph.h"

class CAudioRenderer;
class IAudioOutput;

class PlayerGraph : public TitleGraph {
public:
    PlayerGraph(const FilterRegistry& registry, MessageFunction showMessage, std::shared_ptr<IAudioOutput> audio);
    ~PlayerGraph() override;

    // The position of the picture on screen, to the frame (seconds); the current position
    // when none is shown.
    double ShownPosition();
    // Paused: one picture forward (+1) or back (-1). False when not paused or nothing is
    // shown.
    bool StepFrame(int direction);

    // Enables the stream and, while playing or paused, seeks to the position on screen so
    // that the choice is seen or heard at once rather than after what the splitter queued of
    // the old stream.
    bool SwitchStream(int index);

    // Whether the titles connected from now on show subpictures (the subtitle "None": not).
    void ShowSubpictures(bool on) { m_subpictures = on; }
    bool SubpicturesShown() const { return m_subpictures; }

    void ReleaseAll() override;

    CAudioRenderer* AudioRendererFilter() { return m_audioRenderer.Get(); }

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

    std::shared_ptr<IAudioOutput> m_audio;
    ComPtr<CAudioRenderer> m_audioRenderer;
    std::vector<ComPtr<IBaseFilter>> m_renderedFilters;  // added by rendering the sound
    bool m_subpictures = true;
};
