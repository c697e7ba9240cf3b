// DVD subpicture units: gathering whole units from a subpicture stream's PES payloads, and the
// display timing their control sequences give (start and stop delays, the forced-display
// command). Used where units are kept as they are (soft subtitles) or sorted (forced only).
//
// Threads: plain values; one SubpictureUnitAssembler belongs to one streaming thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the control sequences of one unit say. Times in 100 ns after the unit's time stamp.
struct SubpictureControl {
    bool shows = false;       // a start command (forced or not) is present
    bool forced = false;      // the forced-display command starts it
    int64_t startDelay = 0;   // delay of the first start command
    int64_t stopDelay = -1;   // delay of the stop command; -1 without one (shown until the next unit)
};

// Reads the control sequences of the unit `unit` of `size` bytes (its size field included).
// False when the unit is damaged (sizes or offsets outside it, a sequence chain that does
// not end).
bool ParseSubpictureControl(const uint8_t* unit, size_t size, SubpictureControl* control);

class SubpictureUnitAssembler {
public:
    struct Unit {
        std::vector<uint8_t> data;  // the whole unit, size field included
        bool timed = false;
        int64_t time = 0;           // the time stamp of the payload that began it
    };

    // One PES payload; a stamped payload starts a new unit (an unfinished one is dropped).
    // Completed units are appended to `done`; bytes that cannot begin a unit are dropped.
    void Add(const uint8_t* data, size_t length, bool timed, int64_t time, std::vector<Unit>* done);
    // Forgets a unit still being gathered.
    void Clear() { m_partial = Unit{}; }

private:
    Unit m_partial;
    bool m_lastTimed = false;
    int64_t m_lastTime = 0;
};
