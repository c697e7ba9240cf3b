/*
 * Turns the disc reader's lost sector ranges into lost spans in seconds, reads the user's loss
 * limit, formats loss times and summary lines, and judges one entry's losses. JudgeEntry decides
 * failure. It sums the lost spans that touch the entry's time window and counts an early end as
 * loss. Its failure message names the first span it touched, or the point where writing stopped.
 */
#include "convert/EntryLoss.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::vector<LostSpan> LostSpans(const std::vector<DvdLostRange>& ranges)
{
    std::vector<LostSpan> spans;
    for (const DvdLostRange& r : ranges) {
        // Ranges with a negative time are dropped; times are divided by 90000, so a `to` of 180000
        // becomes 2.0 seconds.
        if (r.from < 0 || r.to < 0)
            continue;
        LostSpan s;
        s.firstSector = r.firstSector;
        s.lastSector = r.lastSector;
        s.sectorCount = r.sectorCount;
        s.from = static_cast<double>(r.from) / 90000.0;
        s.to = static_cast<double>(r.to) / 90000.0;
        s.open = r.open;
        spans.push_back(s);
    }
    return spans;
}

bool ParseLossLimit(const std::string& text, LossLimit* limit)
{
    if (text.empty())
        return false;
    // A trailing % makes the limit a fraction of the length: "5%" gives {0, 0.05}, while "12"
    // gives {12, 0}, twelve seconds.
    const bool percent = text.back() == '%';
    const std::string number = percent ? text.substr(0, text.size() - 1) : text;
    char* end = nullptr;
    const double v = std::strtod(number.c_str(), &end);
    // Rejects a bare "%", trailing text after the number, infinity or NaN, negatives, and
    // percentages above 100.
    if (number.empty() || *end || !std::isfinite(v) || v < 0 || (percent && v > 100))
        return false;
    *limit = percent ? LossLimit{0, v / 100} : LossLimit{v, 0};
    return true;
}

std::string LossTimeText(double seconds)
{
    // Rounds to tenths before splitting, so 59.96 s reads 00:01:00.0 and not 00:00:59.10.
    const long tenths = std::lround(std::max(seconds, 0.0) * 10);
    const long s = tenths / 10;
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld.%ld", s / 3600, (s / 60) % 60, s % 60, tenths % 10);
    return text;
}

std::string LossSecondsText(double seconds)
{
    char text[32];
    // The switch is at 9.95 because "%.1f" would print 9.95 as 10.0; from there whole seconds give
    // "10 s".
    if (seconds < 9.95)
        std::snprintf(text, sizeof text, "%.1f s", std::max(seconds, 0.0));
    else
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    return text;
}

std::string LostSpanText(const LostSpan& span)
{
    char sectors[48];
    std::snprintf(sectors, sizeof sectors, "%u-%u", span.firstSector, span.lastSector);
    return "lost " + LossTimeText(span.from) + " to " + LossTimeText(span.to) + " (sectors " + sectors + ")";
}

std::string LossLineText(double lostSeconds, const std::vector<LostSpan>& spans)
{
    std::string where;
    // At most three spans are listed and the rest counted: five spans end in "and 2 more".
    constexpr size_t kMostSpans = 3;
    for (size_t i = 0; i < spans.size() && i < kMostSpans; ++i)
        where += (i ? ", " : "") + LossTimeText(spans[i].from) + " to " + LossTimeText(spans[i].to);
    if (spans.size() > kMostSpans)
        where += " and " + std::to_string(spans.size() - kMostSpans) + " more";
    if (where.empty())
        where = "the title ends early";
    return LossSecondsText(lostSeconds) + " lost (" + where + ")";
}

namespace {

// "00:00:03": whole seconds, as the run's other times.
std::string ClockText(double seconds)
{
    const long s = static_cast<long>(std::max(seconds, 0.0));
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
    return text;
}

}  // namespace

EntryLoss JudgeEntry(double lengthSeconds, double windowStart, double writtenSeconds,
                     const std::vector<LostSpan>& spans, const LossLimit& limit, const std::string& file,
                     bool finished)
{
    EntryLoss loss;
    const double windowEnd = windowStart + lengthSeconds;
    const LostSpan* first = nullptr;
    for (const LostSpan& s : spans) {
        const double overlap = std::min(s.to, windowEnd) - std::max(s.from, windowStart);
        // A span also counts if it starts inside the window with no overlap, so it can be named
        // first while adding no seconds.
        if (overlap <= 0 && !(s.from >= windowStart && s.from < windowEnd))
            continue;
        loss.lostSeconds += std::max(overlap, 0.0);
        if (!first)
            first = &s;
    }
    const double shortfall = lengthSeconds - writtenSeconds;
    // The shortfall counts only once the entry finished and only beyond kEndToleranceSeconds; the
    // larger of it and the span sum is kept, since both can cover the same missing tail.
    const bool endedEarly = finished && shortfall > kEndToleranceSeconds;
    if (endedEarly)
        loss.lostSeconds = std::max(loss.lostSeconds, shortfall);
    loss.lostSeconds = std::min(loss.lostSeconds, std::max(lengthSeconds, 0.0));
    // Past the limit, or nothing at all written: no file of the entry worth the name.
    loss.tooMuch = loss.lostSeconds > limit.For(lengthSeconds) || (finished && lengthSeconds > 0 && writtenSeconds <= 0);
    if (!loss.tooMuch)
        return loss;
    if (first)
        loss.failure = "unreadable from " + ClockText(first->from) + " (sector " +
                       std::to_string(first->firstSector) + ")";
    else
        loss.failure = "the title ends early, at " + ClockText(writtenSeconds);
    loss.failure += ": " + LossSecondsText(loss.lostSeconds) + " of " + LossSecondsText(lengthSeconds) + " lost";
    // The partial file is named only when something was written into it.
    if (!file.empty() && writtenSeconds > 0)
        loss.failure += "; " + file + " keeps the " + LossSecondsText(writtenSeconds) + " written";
    return loss;
}
