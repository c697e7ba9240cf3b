/*
 * Plays a title through a single video renderer. Build starts the shared graph and adds the
 * renderer unconnected; SelectTitle then connects the title through ConnectTitle and, when nothing
 * else took the decoder's output, joins that output directly to the renderer. Snapshot and
 * CurrentPicture read whatever the renderer currently shows, and ReleaseAll detaches the surface
 * before dropping the renderer.
 */
#include "preview/PreviewPlayer.h"

#include "graph/FilterGraph.h"
#include "preview/Snapshot.h"

PreviewPlayer::PreviewPlayer(const FilterRegistry& registry, MessageFunction showMessage,
                             std::shared_ptr<IAudioOutput> audio)
    : PlayerGraph(registry, std::move(showMessage), std::move(audio))
{
}

PreviewPlayer::~PreviewPlayer()
{
    ReleaseAll();
}

void PreviewPlayer::ReleaseAll()
{
    PlayerGraph::ReleaseAll();
    // Detached first so that a renderer still held elsewhere stops presenting into the window.
    if (m_renderer)
        m_renderer->SetSurface(nullptr);
    m_renderer.Reset();
}

bool PreviewPlayer::Build(DvdHandle disc, IVideoSurface* surface, const ZRect* area, std::function<void()> notify)
{
    ReleaseAll();
    if (!StartGraph(disc, std::move(notify)))
        return false;
    m_renderer = MakeCom<CVideoRenderer>();
    if (!m_renderer) {
        Message("CLSID_VideoMixingRenderer9 error0");
        return false;
    }
    if (Failed(m_graph->AddFilter(m_renderer.Get(), "Video Mixing Renderer"))) {
        Message("Add Video Render Filter error0");
        return false;
    }
    m_renderer->SetPacing(true);
    m_renderer->SetPostCompletion(true);
    m_renderer->SetSurface(surface);
    // With a null area, nothing is positioned or repainted until SetVideoPosition.
    if (area) {
        m_renderer->SetVideoPosition(*area);
        m_renderer->Repaint();
    }
    return true;
}

bool PreviewPlayer::SelectTitle(int titleIndex, int chapterIndex)
{
    // Fails without a message before Build, because m_renderer is still null.
    if (!m_renderer || !ConnectTitle(titleIndex, chapterIndex))
        return false;
    ComPtr<IPin> decoderOut = GetPin(m_videoDecoder.Get(), PinDirection::Output, 0);
    if (!decoderOut) {
        Message("get decoder output pin error");
        return false;
    }
    ComPtr<IPin> peer;
    // The decoder output is connected only when it is free, so a repeated SelectTitle does not
    // connect it twice. A failed connection returns false without a message.
    if (decoderOut->ConnectedTo(&peer) != S_OK) {
        ComPtr<IPin> rendererIn = GetPin(m_renderer.Get(), PinDirection::Input, 0);
        if (!rendererIn) {
            Message("get render0 input pin0 error");
            return false;
        }
        if (Failed(m_graph->ConnectDirect(decoderOut.Get(), rendererIn.Get(), nullptr)))
            return false;
    }
    return true;
}

void PreviewPlayer::SetVideoPosition(const ZRect& area)
{
    if (m_renderer)
        m_renderer->SetVideoPosition(area);
}

void PreviewPlayer::Repaint()
{
    if (m_renderer)
        m_renderer->Repaint();
}

std::shared_ptr<const VideoPicture> PreviewPlayer::CurrentPicture()
{
    // Null before Build, after ReleaseAll, or while no picture is shown.
    return m_renderer ? m_renderer->CurrentPicture() : nullptr;
}

bool PreviewPlayer::Snapshot(const std::string& path, std::string* error)
{
    const std::shared_ptr<const VideoPicture> picture = CurrentPicture();
    if (!picture) {
        // The error text is optional; a null `error` just returns false.
        if (error)
            *error = "no picture to save";
        return false;
    }
    return WriteSnapshot(*picture, path, error);
}
