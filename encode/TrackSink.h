// CTrackSink: the conversion sink of the tracks a file carries beside the specified video and
// audio stream (OutputTracks): one input pin per track, "Track 1", "Track 2", ...
//   - an encoded audio track takes PCM from its audio conversion filter; gaps are filled with
//     silence and overlaps dropped so that the track stays on the file's time line;
//   - a copied audio track takes the splitter's payloads; they are cut into the coding's
//     frames (libavcodec's parsers), each written with its time;
//   - a subtitle track takes the splitter's subpicture payloads; whole units are written with
//     the time they show, lasting until their stop command (or the next unit);
//   - a copied video track takes the splitter's MPEG video payloads; they are cut into coded
//     pictures (libavcodec's parser) and written in decoding order with the time each shows.
//     A trimmed entry starts at its first key picture at or after the trim start (the
//     B-pictures before it in showing order are left out) and ends before the first picture
//     shown at or after the trim stop: a copy is cut at key pictures.
// Each entry's title times map onto the file's time line: `origin` + (time - trim start);
// what lies outside the trim window is left out. When every connected input has ended,
// EC_COMPLETE is posted; when writing fails, EC_ERRORABORT (E_FAIL) is posted once.
//
// Each pin only forwards (CForwardingInputPin) to its track's writer, which holds the track's
// state for the entry.
//
// Threads: SetWindow and the connection calls on the control thread while stopped; each pin
// receives on its upstream's streaming thread, and only that thread touches its writer's
// state; the end-of-stream bookkeeping runs under m_endLock.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "graph/BaseFilter.h"
#include "graph/ForwardingInputPin.h"

class OutputTracks;
class CTrackSink;

constexpr Guid CLSID_TrackSink = MakeGuid(0x6B1C0E52, 0x2F4D, 0x4C39, 0x9A0E, 0x3D5F7A61C2B4ull);

// What one track's pin receives, written into the track.
class CTrackWriter {
public:
    enum class Kind { Pcm, Frames, Subpictures, Video };

    CTrackWriter(CTrackSink* sink, int track, Kind kind);
    ~CTrackWriter();

    HRESULT CheckMediaType(const CMediaType& type) const;
    // A sample that passed the pin's checks; S_FALSE (after the sink reported the failure)
    // when writing fails. Streaming thread.
    HRESULT Receive(IMediaSample* sample);
    // The end of the entry's stream. Streaming thread.
    HRESULT EndOfStream();

    // A new entry, with the type the pin is connected with: forgets everything of the
    // previous one. Control thread, stopped.
    void Reset(const CMediaType& connected);

private:
    struct State;

    bool ReceivePcm(const uint8_t* data, int64_t length, bool timed, int64_t start);
    bool ReceiveFrames(const uint8_t* data, int64_t length, bool timed, int64_t start);
    bool ReceiveSubpictures(const uint8_t* data, int64_t length, bool timed, int64_t start);
    bool ReceiveVideo(const uint8_t* data, int64_t length, bool timed, int64_t start);
    // One coded picture from the parser: its time, from its own payload or from its place in its
    // group, then placed.
    bool WritePicture(const uint8_t* data, int size, int64_t pts);
    // The pictures waiting for a time: timed by the group's picture with a time (`anchored`),
    // else guessed; then placed in order.
    bool PlaceWaiting(bool anchored);
    // Its decoding time, then written (or left out by the trim).
    struct Picture;
    bool PlacePicture(Picture& picture, const uint8_t* data, int size);
    bool WriteFrame(int64_t time, int64_t duration, const uint8_t* data, int size);
    bool WriteUnit(const std::vector<uint8_t>& unit, int64_t time, int64_t duration);
    bool WriteSilence(int64_t bytes);
    // Ends the entry's stream: the parser's last frame, a subpicture still showing.
    bool Flush();

    CTrackSink* m_sink;
    const int m_track;
    const Kind m_kind;
    std::unique_ptr<State> m_state;  // the streaming thread's; reset while stopped
    CMediaType m_connected;          // the pin's type; set while stopped
};

class CTrackSink : public CBaseFilter {
public:
    // One pin per track of `tracks` (borrowed; it outlives the filter and keeps its tracks
    // while the filter lives).
    explicit CTrackSink(OutputTracks* tracks);
    ~CTrackSink() override;

    // Where the entry goes: its start on the file's time line and its trim window on the
    // title's, 100 ns. Control thread, stopped.
    void SetWindow(int64_t origin, int64_t trimStart, int64_t trimStop);

    int GetPinCount() override { return static_cast<int>(m_pins.size()); }
    CBasePin* GetPin(int n) override;
    HRESULT Pause() override;

    int64_t Origin() const { return m_origin; }
    int64_t TrimStart() const { return m_trimStart; }
    int64_t TrimStop() const { return m_trimStop; }
    OutputTracks* Tracks() const { return m_tracks; }

private:
    friend class CTrackWriter;
    void InputEnded();
    void ReportFailure();

    OutputTracks* m_tracks;
    std::vector<std::unique_ptr<CTrackWriter>> m_writers;       // one per track ...
    std::vector<std::unique_ptr<CForwardingInputPin>> m_pins;   // ... and its pin
    int64_t m_origin = 0;     // changed only while stopped
    int64_t m_trimStart = 0;
    int64_t m_trimStop = 0;

    std::mutex m_endLock;  // guards the two flags below
    bool m_completeSent = false;
    bool m_failureSent = false;
};
