// What an entry lost to a damaged disc (or to a title that ends early), and the one rule that
// judges it: the ranges the disc could not give, placed on the title's time line; the limit a
// user sets (--max-loss); and the texts that every front end shows from the run's record (the
// command line's warnings and summary, the conversion window's lines).
//
// Values and pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dvd/DvdAccess.h"

// A range of the title that the disc could not give.
struct LostSpan {
    uint32_t firstSector = 0;  // the title set's VOB addresses of its first and last sector
    uint32_t lastSector = 0;
    int64_t sectorCount = 0;
    double from = 0;           // seconds on the title's time line
    double to = 0;
    bool open = false;         // reading is still inside it: `to` is an estimate
};

// The access layer's lost ranges as spans; ranges whose times are not known are left out.
std::vector<LostSpan> LostSpans(const std::vector<DvdLostRange>& ranges);

// How much an entry may lose before it counts as failed: seconds, or a share of its length.
struct LossLimit {
    double seconds = 10;
    double share = 0;  // > 0: this share of the entry's length instead ("2%" is 0.02)
    double For(double lengthSeconds) const { return share > 0 ? share * lengthSeconds : seconds; }
};
// "10", "2.5" (seconds) or "2%"; false when the text is none of these.
bool ParseLossLimit(const std::string& text, LossLimit* limit);

// A written length shorter than the entry by more than this is a title that ended early.
inline constexpr double kEndToleranceSeconds = 1.0;

// "00:00:31.2"
std::string LossTimeText(double seconds);
// "0.9 s", "62 s"
std::string LossSecondsText(double seconds);
// "lost 00:00:31.2 to 00:00:32.1 (sectors 3000-3199)"
std::string LostSpanText(const LostSpan& span);
// An entry's losses on one line: "1.0 s lost (00:00:31.2 to 00:00:32.1)", with up to three
// spans ("... and 2 more"); without spans (a title that ends early) "2.5 s lost (the title
// ends early)".
std::string LossLineText(double lostSeconds, const std::vector<LostSpan>& spans);

// How an entry's output came out.
struct EntryLoss {
    double lostSeconds = 0;   // the lost spans inside the entry; for a finished entry at least
                              // the part that was never written
    bool tooMuch = false;     // past the limit (or nothing written): the entry failed
    std::string failure;      // why, when tooMuch: "unreadable from 00:00:03 (sector 1181): 62 s of
                              // 65 s lost; FILE keeps the 3.4 s written" (times of the title)
};

// The rule. The entry is `lengthSeconds` long from `windowStart` on the title's time line
// (its trim start); `writtenSeconds` of it reached `file`. While the entry converts
// (`finished` false) only the spans count; once it ended (completed, or stopped for its
// losses) the part that was not written counts too.
EntryLoss JudgeEntry(double lengthSeconds, double windowStart, double writtenSeconds,
                     const std::vector<LostSpan>& spans, const LossLimit& limit, const std::string& file,
                     bool finished);
