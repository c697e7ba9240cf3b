// SubtitleTextReader: DVD subpicture units read into text cues on threads of their own, beside
// whatever delivers the units (a conversion, or a read of the subtitle stream alone). Each
// unit is decoded with the disc's palette (SubpictureDecoder), cleaned (SubpictureCleaning)
// and read (SubtitleRecogniser); a unit that cannot be decoded is skipped with a warning.
//
//   producer --Add--> [queue, at most kMaxWaitingUnits] --> reader thread(s) --> cues
//
// Threads: Start, Finish and the destructor on the control thread; Add on one producer
// thread (a streaming thread), and it waits while the queue is full; Cues, TakeWarnings and
// the counters on any thread. Every field below m_lock is guarded by it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "filters/TextCue.h"

class SubtitleTextReader {
public:
    struct Options {
        std::string language;        // two letters from the disc ("" when it does not say)
        uint32_t palette[16] = {};   // 0x00YYCrCb
        bool paletteValid = false;
        int threads = 1;             // reader threads (1 to 8)
    };

    // Units waiting at most; Add waits beyond this (memory stays flat however long the title).
    static constexpr size_t kMaxWaitingUnits = 32;

    explicit SubtitleTextReader(const Options& options);
    ~SubtitleTextReader();
    SubtitleTextReader(const SubtitleTextReader&) = delete;
    SubtitleTextReader& operator=(const SubtitleTextReader&) = delete;

    // Starts the recognisers and their threads. False when text cannot be read at all (no
    // recognition data): `error` says why. A language read as English adds a warning.
    bool Start(std::string* error);
    // A whole unit (size field included) shown from `start` to `stop` (100 ns). Units are
    // numbered in the order they are added; the cues keep that order.
    void Add(std::vector<uint8_t> unit, int64_t start, int64_t stop);
    // Waits until every unit added has been read, then stops the threads.
    void Finish();
    // A warning from outside (a unit whose control sequences are damaged), kept in order.
    void Warn(const std::string& text);

    // The cues read so far, in the order of their units (units without text leave none).
    std::vector<TextCue> Cues() const;
    // The warnings not taken yet.
    std::vector<std::string> TakeWarnings();
    int64_t UnitsAdded() const;
    int64_t UnitsRead() const;

private:
    struct Job {
        int64_t number;
        std::vector<uint8_t> unit;
        int64_t start, stop;
    };
    struct Result {
        bool done = false;
        TextCue cue;
    };

    void Stop();

    const Options m_options;
    std::vector<std::thread> m_threads;  // started and joined by the control thread

    mutable std::mutex m_lock;
    std::condition_variable m_changed;  // a job queued or done, room freed, stopping
    // -- Guarded by m_lock.
    std::deque<Job> m_queue;
    std::deque<Result> m_results;  // units not yet passed on, from number m_added - size() on
    int64_t m_added = 0;
    int64_t m_read = 0;
    bool m_stopping = false;
    std::vector<std::string> m_warnings;
    std::vector<TextCue> m_cues;  // results in unit order, moved here as they complete
};
