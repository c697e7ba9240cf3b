// OutputTracks: the streams an output file carries beside the encoder's own video and audio
// stream: further audio tracks (encoded with the profile's audio settings, or the disc's
// frames kept unchanged), DVD subpictures kept as subtitle streams, subtitles as text, and
// chapter marks. It
// plugs into OutputEncoder (IOutputExtraStreams): Open adds the streams before the header,
// Close drains the track encoders and writes the chapters before the trailer.
//
// Times: every time given here is on the file's time line (100 ns from the file's start);
// the conversion sink of the tracks (CTrackSink) maps each entry's title times onto it.
//
// Threads: the set-up calls (Clear, Add*, SetMainAudio, AddChapter) come from the thread that
// drives the run while no file is open or nothing streams. During the run each track is
// written by one streaming thread (the sink pin bound to it); different tracks are written
// from different threads at once, and their packets reach the file under the encoder's mux
// lock. A track's counters are atomics so that the control thread can read them. The sticky
// error is guarded by m_errorLock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "encode/OutputEncoder.h"

class OutputTracks : public IOutputExtraStreams {
public:
    // An audio track. Encoded: `encoderName` (an FFmpeg encoder: the profile's, or a PCM
    // coding for the disc's LPCM) takes 16-bit interleaved PCM of `channels` x `sampleRate`.
    // Copied: `copyCoding` names the FFmpeg codec of the disc's frames ("ac3", "dts", "mp2"),
    // written as they come.
    struct AudioTrack {
        std::string encoderName;
        std::string copyCoding;
        int sampleRate = 48000;
        int channels = 2;
        int64_t bitRate = 0;
        std::string language;  // ISO 639-2, "" when not known
        std::string title;     // "English (AC3 5.1)"
        bool isDefault = false;
    };
    // DVD subpictures of a picture size, coloured with the disc's palette (0x00YYCrCb).
    struct SubtitleTrack {
        int width = 720;
        int height = 480;
        uint32_t palette[16] = {};
        bool paletteValid = false;
        std::string language;
        std::string title;
    };

    // The disc's MPEG video, copied frame by frame: its stored size, frame rate and the shape
    // of its pixels (written into the container, so that players show 4:3 or 16:9).
    struct VideoTrack {
        int width = 720;
        int height = 480;
        EncoderRational frameRate{30000, 1001};
        EncoderRational sampleAspect{8, 9};
        bool mpeg1 = false;
    };

    // Subtitles as text: SubRip in MKV, mov_text in MP4 (the container decides).
    struct TextTrack {
        std::string language;
        std::string title;
    };

    explicit OutputTracks(OutputEncoder& encoder);
    ~OutputTracks() override;
    OutputTracks(const OutputTracks&) = delete;
    OutputTracks& operator=(const OutputTracks&) = delete;

    // -- Set-up (no file open).
    void Clear();
    // Returns the track's number (0, 1, ...; audio and subtitle tracks counted together).
    int AddAudio(const AudioTrack& track);
    int AddSubtitle(const SubtitleTrack& track);
    int AddVideo(const VideoTrack& track);
    int AddText(const TextTrack& track);
    // Language and title of the encoder's own audio stream, which is the default track.
    void SetMainAudio(const std::string& language, const std::string& title);
    // Whether the file gets chapter marks.
    void SetChapters(bool on) { m_chapters = on; }
    int TrackCount() const { return static_cast<int>(m_tracks.size()); }
    bool IsSubtitle(int track) const;
    bool IsVideo(int track) const;
    bool IsText(int track) const;
    // The PCM format an encoded audio track takes: rate and channels; false for others.
    bool PcmFormat(int track, int* sampleRate, int* channels) const;

    // -- While the file is open.
    // A chapter starting at `time` (file time line); marks closer than 1 ms to one already
    // there are dropped. The control thread, while nothing streams.
    void AddChapter(int64_t time);
    // Encoded tracks: 16-bit interleaved PCM continuing the track. 0, or -1 after an error.
    int WritePcm(int track, const uint8_t* bytes, int length);
    // Copied and subtitle tracks: one frame or subpicture unit at `time` lasting `duration`.
    // 0, or -1 after an error.
    int WriteFrame(int track, int64_t time, int64_t duration, const uint8_t* data, int size);
    // Copied video: one coded picture in decoding order, shown at `time` (decoded at
    // `decodeTime`) for `duration`. 0, or -1 after an error.
    int WriteVideoFrame(int track, int64_t time, int64_t decodeTime, int64_t duration, bool key, const uint8_t* data,
                        int size);
    // Text tracks: one cue (UTF-8, lines joined by "\n") from `start` to `stop`. Cues may come
    // after the other streams' packets of their time (they are read beside the conversion);
    // the control thread, while nothing streams. 0, or -1 after an error.
    int WriteText(int track, int64_t start, int64_t stop, const std::string& text);
    // Where the track's written data ends on the file's time line (100 ns). Any thread.
    int64_t TrackEnd(int track) const;
    bool HasError() const;
    std::string LastError() const;

    // IOutputExtraStreams.
    bool HasStreams() const override { return !m_tracks.empty(); }
    bool AddStreams(AVFormatContext* output, std::string* error) override;
    bool FinishStreams(AVFormatContext* output, int64_t end, std::string* error) override;
    void ReleaseStreams() override;

private:
    struct Track;

    bool Fail(const std::string& text);
    bool WritePacket(Track& t, AVPacket* packet);
    bool EncodeHeld(Track& t, bool final);
    bool SendPcm(Track& t, const uint8_t* pcm, int samples);
    bool ReceivePackets(Track& t);

    OutputEncoder& m_encoder;
    std::vector<std::unique_ptr<Track>> m_tracks;
    std::string m_mainLanguage, m_mainTitle;
    bool m_chapters = false;
    std::vector<int64_t> m_chapterStarts;  // file time line, sorted
    bool m_open = false;

    mutable std::mutex m_errorLock;
    std::atomic<bool> m_failed{false};
    std::string m_error;  // guarded by m_errorLock
};
