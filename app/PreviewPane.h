// PreviewPane: the main window's preview. It owns the preview player, draws into the window's
// video surface, follows the position with the seek slider every 100 ms, seeks when the user
// lets the slider go, and takes the player's events on the user-interface thread.
//
// The player's notify callback runs on streaming threads; it only posts a call of TakeEvents
// to this object's thread. Pictures reach the surface through its one-slot handoff.
//
// Threads: user-interface thread only (except the notify callback, which only posts).
#pragma once

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>

#include "dvd/DvdAccess.h"
#include "graph/MediaInformation.h"
#include "preview/PreviewPlayer.h"

class CMySliderCtrl;
class IAudioOutput;
class MessageBoxes;
class QWidget;
class VideoSurfaceWidget;
class FilterRegistry;

class PreviewPane : public QObject {
    Q_OBJECT

public:
    static constexpr int kPositionTimerMs = 100;

    // `surface`, `placeholder` (the picture shown over the surface while stopped) and `slider`
    // are the window's (borrowed; the pane is destroyed before them); messages of the player
    // go to `messages` with `window` as their parent.
    PreviewPane(const FilterRegistry& registry, std::shared_ptr<IAudioOutput> audio, MessageBoxes& messages,
                QWidget* window, VideoSurfaceWidget* surface, QWidget* placeholder, CMySliderCtrl* slider);
    ~PreviewPane() override;

    // A new player graph on the disc, drawing into the surface. False after the player's
    // message.
    bool Open(DvdHandle disc);
    // Loads a title (whole) into the player, stopping it first. False when it cannot.
    bool LoadTitle(int title);

    // Play: unless paused, load `title` (a negative title: nothing is loaded, the player plays
    // what it has), seek to 0 and enable the streams of the chosen track lines (-1: none
    // chosen). Then run and start following the position. False when the title cannot be
    // loaded (nothing else happens then).
    bool Play(int title, int32_t audioStreamId, int32_t subtitleStreamId);
    void Pause();
    // Stops, shows the placeholder, puts the slider at 0 and seeks to 0.
    void Stop();

    bool IsRunning();
    bool IsPaused();
    bool IsStopped();
    bool HasGraph() const { return m_open; }
    // The title connected (-1: none).
    int Title() const { return m_title; }

    // Switches to the audio (or subtitle) stream a track line names, heard (seen) at once.
    // False when the player's title has no such stream or no stream list. A negative
    // subtitle id ("None") hides the subpictures; the title is then connected again with the
    // sound `audioStreamId`. Closed captions show no subpictures either.
    bool ChooseAudio(int32_t streamId);
    bool ChooseSubtitle(int32_t streamId, int32_t audioStreamId);

    // Writes the picture on screen to `path`. False with the reason in `error`.
    bool Snapshot(const std::string& path, std::string* error);
    // What the properties window shows: the video stream and the audio stream `audioStreamId`
    // names; nothing when the player has no stream list.
    std::optional<MediaInformation> Information(int32_t audioStreamId);

    // Stops and releases the player (window destruction).
    void Release();

    PreviewPlayer& Player() { return m_player; }
    bool PositionTimerRunning() const { return m_timer.isActive(); }

signals:
    // The player started, paused or stopped: the window shows Play or Pause.
    void PlayingChanged(bool playing);
    // The title played to its end (the pane has stopped).
    void Completed();

public slots:
    // Follows the position: sets the slider to the position's value when it differs.
    void FollowPosition();
    // Fetches every pending event of the player; a completion runs Stop.
    void TakeEvents();

private:
    void OnSliderReleased(int controlId);
    void ShowPlaceholder(bool show);

    MessageBoxes& m_messages;
    QWidget* m_window;
    VideoSurfaceWidget* m_surface;
    QWidget* m_placeholder;
    CMySliderCtrl* m_slider;
    PreviewPlayer m_player;
    QTimer m_timer;
    bool m_open = false;
    int m_title = -1;   // the title connected, -1 none
};
