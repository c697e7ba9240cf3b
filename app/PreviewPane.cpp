/*
 * Drives a PreviewPlayer for the main window. Open builds a graph on a disc and LoadTitle connects
 * one title. Play, Pause and Stop drive the player, while a 100 ms timer moves the slider to the
 * position and a slider release seeks. Every playing method does nothing or returns false until
 * Open succeeds, and Release returns the pane to that closed state. Events from the player's
 * threads arrive as queued calls of TakeEvents; a completion stops the pane and emits Completed.
 * m_title records the connected title so ChooseSubtitle can reconnect it when subpictures are
 * switched on or off.
 */
#include "app/PreviewPane.h"

#include <QMetaObject>
#include <QPointer>

#include "app/MainCommands.h"
#include "graph/AudioOutput.h"
#include "graph/Interfaces.h"
#include "preview/PreviewStreams.h"
#include "titlegraph/StreamChoice.h"
#include "titles/ClipItem.h"
#include "ui/CMySliderCtrl.h"
#include "ui/MessageBoxes.h"
#include "ui/media/VideoSurfaceWidget.h"

// m_player is declared after m_messages and m_window, so both are set before the message callback
// handed to the player can run.
PreviewPane::PreviewPane(const FilterRegistry& registry, std::shared_ptr<IAudioOutput> audio, MessageBoxes& messages,
                         QWidget* window, VideoSurfaceWidget* surface, QWidget* placeholder, CMySliderCtrl* slider)
    : m_messages(messages),
      m_window(window),
      m_surface(surface),
      m_placeholder(placeholder),
      m_slider(slider),
      m_player(registry, [this](const std::string& text) { m_messages.Show(m_window, QString::fromStdString(text)); },
               std::move(audio))
{
    m_timer.setInterval(kPositionTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &PreviewPane::FollowPosition);
    if (m_slider)
        connect(m_slider, &CMySliderCtrl::Released, this, &PreviewPane::OnSliderReleased);
}

PreviewPane::~PreviewPane()
{
    // Release runs while every member still exists, so the player's threads are gone before
    // anything the notify callback uses.
    Release();
}

void PreviewPane::Release()
{
    m_timer.stop();
    m_player.ReleaseAll();
    // With the pane closed and no title, every later call acts as if there were no graph until
    // Open succeeds.
    m_open = false;
    m_title = -1;
}

bool PreviewPane::Open(DvdHandle disc)
{
    // The pane is marked closed first, so a failed Build leaves it closed.
    m_timer.stop();
    m_open = false;
    m_title = -1;
    // Without a surface, the area is 0 x 0.
    const ZRect area{0, 0, m_surface ? m_surface->width() : 0, m_surface ? m_surface->height() : 0};
    // Called on streaming threads: only posts. The player is released (its threads joined)
    // before this object goes, so `this` outlives every call.
    auto notify = [this] { QMetaObject::invokeMethod(this, "TakeEvents", Qt::QueuedConnection); };
    if (!m_player.Build(disc, m_surface, &area, notify))
        return false;
    m_open = true;
    if (m_surface)
        m_surface->clear();
    emit PlayingChanged(false);
    return true;
}

bool PreviewPane::LoadTitle(int title)
{
    if (!m_open)
        return false;
    if (!m_player.IsStopped())
        m_player.Stop();
    // A failed select leaves no title, so ChooseSubtitle does not try to reconnect one.
    m_title = m_player.SelectTitle(title, -1) ? title : -1;
    return m_title >= 0;
}

bool PreviewPane::Play(int title, int32_t audioStreamId, int32_t subtitleStreamId)
{
    if (!m_open)
        return false;
    // Closed captions are text of the video, not subpictures: none is shown for them.
    if (IsClosedCaptions(subtitleStreamId))
        subtitleStreamId = kNoStream;
    // A paused player only resumes: its title, position and streams stay as they were.
    if (!m_player.IsPaused()) {
        // This is set before LoadTitle, because subpictures are connected or left out when the
        // title is connected.
        m_player.ShowSubpictures(subtitleStreamId >= 0);
        if (title >= 0 && !LoadTitle(title))
            return false;
        m_player.Seek(0);
        m_player.ChooseStreams(audioStreamId, subtitleStreamId);
    }
    if (!m_player.IsRunning())
        m_player.Run();
    if (!m_timer.isActive())
        m_timer.start();
    ShowPlaceholder(false);
    emit PlayingChanged(true);
    return true;
}

void PreviewPane::Pause()
{
    if (m_open && !m_player.IsPaused())
        m_player.Pause();
    emit PlayingChanged(false);
}

void PreviewPane::Stop()
{
    if (m_open && !m_player.IsStopped())
        m_player.Stop();
    m_timer.stop();
    ShowPlaceholder(true);
    if (m_slider)
        m_slider->SetValue(0);   // the thumb and the fill behind it
    if (m_open)
        m_player.Seek(0);
    emit PlayingChanged(false);
}

bool PreviewPane::IsRunning() { return m_open && m_player.IsRunning(); }
bool PreviewPane::IsPaused() { return m_open && m_player.IsPaused(); }
bool PreviewPane::IsStopped() { return !m_open || m_player.IsStopped(); }

bool PreviewPane::ChooseAudio(int32_t streamId)
{
    StreamList streams;
    if (!m_open || !m_player.ListStreams(&streams))
        return false;
    const std::vector<int32_t> indexes = MatchingAudioStreams(streams, streamId);
    for (int32_t index : indexes)
        m_player.SwitchStream(index);
    return !indexes.empty();
}

bool PreviewPane::ChooseSubtitle(int32_t streamId, int32_t audioStreamId)
{
    if (!m_open)
        return false;
    if (IsClosedCaptions(streamId))
        streamId = kNoStream;  // as in Play
    // Example: subpictures are shown and "None" (-1) is chosen. -1 >= 0 is false, which differs
    // from true, so the title is reconnected without subpictures. With no title connected, only
    // the streams are switched.
    if ((streamId >= 0) != m_player.SubpicturesShown() && m_title >= 0) {
        // Subpictures are connected or left out when a title is connected: connect it again,
        // where it was and as it was.
        const bool running = m_player.IsRunning();
        const bool paused = m_player.IsPaused();
        const double at = m_player.ShownPosition();
        m_player.ShowSubpictures(streamId >= 0);
        if (!LoadTitle(m_title))
            return false;
        m_player.ChooseStreams(audioStreamId, streamId);
        // LoadTitle left the player stopped. Its earlier state comes back first, then the saved
        // position.
        if (running)
            m_player.Run();
        else if (paused)
            m_player.Pause();
        m_player.Seek(at);
        return true;
    }
    StreamList streams;
    if (!m_player.ListStreams(&streams))
        return false;
    const std::vector<int32_t> indexes = MatchingSubtitleStreams(streams, streamId);
    for (int32_t index : indexes)
        m_player.SwitchStream(index);
    return !indexes.empty();
}

bool PreviewPane::Snapshot(const std::string& path, std::string* error)
{
    return m_player.Snapshot(path, error);
}

std::optional<MediaInformation> PreviewPane::Information(int32_t audioStreamId)
{
    StreamList streams;
    if (!m_open || !m_player.ListStreams(&streams))
        return std::nullopt;
    const std::vector<int32_t> audio = MatchingAudioStreams(streams, audioStreamId);
    // When several audio streams match, the last one is described; when none match, -1 is passed.
    const MediaInformation info = InformationFromStreams(streams, audio.empty() ? -1 : audio.back());
    if (!info.hasVideo && !info.hasAudio)
        return std::nullopt;
    return info;
}

void PreviewPane::FollowPosition()
{
    if (!m_slider)
        return;
    double current = 0;
    double duration = 1;
    // With no graph, the slider goes to 0 (0 of 1).
    if (m_open) {
        current = m_player.CurrentPosition();
        duration = m_player.Duration();
    }
    const int value = SliderValue(current, duration);
    // The slider is set only on a change, so an unchanged position leaves it alone.
    if (m_slider->GetPos() != value)
        m_slider->SetValue(value);
}

void PreviewPane::TakeEvents()
{
    // A posted call may arrive after Release or after a failed Open; nothing is fetched then.
    if (!m_open)
        return;
    int32_t code = 0;
    intptr_t p1 = 0;
    intptr_t p2 = 0;
    bool completed = false;
    // Every pending event is drained in one call. A completion anywhere among them stops the pane
    // once, after the loop.
    while (m_player.NextEvent(&code, &p1, &p2))
        completed = completed || code == EC_COMPLETE;
    if (completed) {
        Stop();
        emit Completed();
    }
}

void PreviewPane::OnSliderReleased(int)
{
    if (!m_open || !m_slider)
        return;
    // Example: releasing the slider at 250 in a 120 s title seeks to 30 s.
    m_player.Seek(SeekSeconds(m_player.Duration(), m_slider->GetPos()));
}

void PreviewPane::ShowPlaceholder(bool show)
{
    if (m_placeholder)
        m_placeholder->setVisible(show);
    // The surface is cleared only when the placeholder is shown; hiding the placeholder leaves the
    // surface for the next pictures.
    if (m_surface && show)
        m_surface->clear();
}
