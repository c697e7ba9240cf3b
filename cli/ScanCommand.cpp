// zaderoza-cli scan PATH [--json] [--ext .EXT] [--read]: the disc's title list as the main window
// shows it.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "convert/EntryLoss.h"
#include "convert/SubtitleScan.h"
#include "dvd/DvdAccess.h"
#include "dvd/DvdMainFeature.h"
#include "titles/DiscSession.h"

namespace {

constexpr const char* kDefaultExtension = ".mp4";  // the default profile's extension

std::string Hex(uint32_t id)
{
    char text[16];
    // %04x pads to at least four hex digits: 0x80 prints "0x0080" and 0x1e0 prints "0x01e0"; wider
    // ids print in full.
    std::snprintf(text, sizeof text, "0x%04x", id);
    return text;
}

std::string LanguageCode(uint32_t packed)
{
    // Zero means no language and gives an empty string; otherwise the two low bytes become two
    // characters, high byte first, so 0x4142 gives "AB" and any higher bits are ignored.
    if (packed == 0)
        return "";
    return {static_cast<char>((packed >> 8) & 0xFF), static_cast<char>(packed & 0xFF)};
}

// How far into a title its captions are looked for.
constexpr int64_t kCaptionProbeBytes = 4 << 20;

// What the scan found of a title's subtitles beyond its record: captions, and with --read how
// many units of each subpicture stream are forced.
struct SubtitleFacts {
    TitleCaptions captions;
    // Set only by ReadTitles, so CountText and the JSON can tell "not read" apart from "read and
    // found no units".
    bool counted = false;
    std::vector<SubpictureStreamCount> counts;

    // Linear search by stream id; nullptr when the read met no unit of that stream.
    const SubpictureStreamCount* Count(uint32_t id) const
    {
        for (const SubpictureStreamCount& c : counts)
            if (c.streamId == id)
                return &c;
        return nullptr;
    }
};
using FactsByTitle = std::map<int, SubtitleFacts>;

std::string CountText(const SubtitleFacts& facts, uint32_t id)
{
    // Without --read nothing is added to the subtitle line.
    if (!facts.counted)
        return "";
    const SubpictureStreamCount* c = facts.Count(id);
    // A stream the read never met counts as 0 units and 0 forced; 1 unit with none forced prints "
    // (1 unit, 0 forced)".
    const int64_t units = c ? c->units : 0, forced = c ? c->forced : 0;
    std::string text = "  (" + std::to_string(units) + (units == 1 ? " unit, " : " units, ") + std::to_string(forced) +
                       " forced";
    if (c && c->OnlyForced())
        text += ": foreign parts only";
    return text + ")";
}

std::string TitleName(int t)
{
    ClipItem clip;
    clip.titleIndex = t;
    return EntryName(clip, "");
}

void PrintText(const std::string& path, const DiscSession& session, const FactsByTitle& facts)
{
    // The header sets the disc's total title count against the number of entries listed.
    std::printf("%s: %d titles, %zu listed\n", path.c_str(), session.TitleCount(), session.Entries().size());
    for (const TitleEntry& entry : session.Entries()) {
        const DvdTitleInfo& title = *session.TitleInfo(entry.clip.titleIndex);
        std::string marks;
        if (title.navigation.mainFeature)
            marks += std::string("  main feature (by ") + DvdMainFeatureByText(title.navigation.mainFeatureBy) + ")";
        if (title.navigation.decoy != kDvdNotDecoy)
            marks += "  possible decoy: " + DvdDecoyText(title);
        if (title.navigation.angles > 1)
            marks += "  angles " + std::to_string(title.navigation.angles);
        std::printf("%s  %s  %d %s%s\n", entry.outputName.c_str(), entry.originalLength.c_str(), title.chapterCount,
                    title.chapterCount == 1 ? "chapter" : "chapters", marks.c_str());
        for (int i = 0; i < title.audioCount; ++i)
            std::printf("  audio %s  %s\n", Hex(title.audioStreamId[i]).c_str(), AudioTrackText(title, i).c_str());
        // at() needs an element for every listed title; RunScan's caption probe creates one per
        // entry before printing, so it is found even without --read.
        const SubtitleFacts& f = facts.at(entry.clip.titleIndex);
        for (int i = 0; i < title.subtitleCount; ++i)
            std::printf("  subtitle %s  %s%s\n", Hex(title.subtitleStreamId[i]).c_str(),
                        SubtitleTrackText(title, i).c_str(), CountText(f, title.subtitleStreamId[i]).c_str());
        if (f.captions.HasCC1())
            std::printf("  subtitle cc  %s\n", ClosedCaptionText(1).c_str());
        if (f.captions.HasCC3())
            std::printf("  subtitle cc3  %s\n", ClosedCaptionText(3).c_str());
    }
    std::string skipped;
    // The skipped line covers every title of the disc, not only the listed ones, naming each one
    // whose duration is below kMinListedTitleMs.
    for (int t = 0; t < session.TitleCount(); ++t) {
        if (session.TitleInfo(t)->durationMs < kMinListedTitleMs)
            skipped += (skipped.empty() ? "" : ", ") + TitleName(t);
    }
    if (!skipped.empty())
        std::printf("skipped (shorter than 3 s): %s\n", skipped.c_str());
}

void PrintJson(const std::string& path, const DiscSession& session, const FactsByTitle& facts)
{
    // DvdMainFeature is called here only to learn how the main feature was chosen; its return
    // value is not used.
    DvdMainFeatureBy by = kDvdMainFeatureNone;
    DvdMainFeature(session.OpenDvdHandle(), &by);
    std::string out = "{\"path\":" + JsonString(path) + ",\"titleCount\":" + std::to_string(session.TitleCount());

    out += ",\"titles\":[";
    bool first = true;
    for (const TitleEntry& entry : session.Entries()) {
        const DvdTitleInfo& title = *session.TitleInfo(entry.clip.titleIndex);
        char duration[32];
        // The duration goes out with three decimals as a bare JSON number.
        std::snprintf(duration, sizeof duration, "%.3f", title.durationMs);
        out += first ? "" : ",";
        first = false;
        // Titles are numbered from 1 in the JSON, while titleIndex counts from 0.
        out += "{\"title\":" + std::to_string(entry.clip.titleIndex + 1);
        out += ",\"name\":" + JsonString(entry.outputName);
        out += ",\"length\":" + JsonString(entry.originalLength);
        out += ",\"durationMs\":" + std::string(duration);
        out += ",\"chapters\":" + std::to_string(title.chapterCount);
        out += std::string(",\"mainFeature\":") + (title.navigation.mainFeature ? "true" : "false");
        out += ",\"decoy\":" + (title.navigation.decoy == kDvdNotDecoy ? std::string("null") : JsonString(DvdDecoyText(title)));
        // Angles are reported as at least 1, so a title with 0 recorded angles shows 1.
        out += ",\"angles\":" + std::to_string(std::max<int>(title.navigation.angles, 1));
        out += ",\"chapterSectors\":[";
        for (int c = 0; c < title.chapterCount; ++c)
            out += (c ? "," : "") + std::to_string(title.chapterSectors[c]);
        out += "],\"audio\":[";
        for (int i = 0; i < title.audioCount; ++i) {
            out += i ? "," : "";
            out += "{\"id\":" + JsonString(Hex(title.audioStreamId[i]));
            out += ",\"text\":" + JsonString(AudioTrackText(title, i));
            out += ",\"language\":" + JsonString(LanguageCode(title.audioLanguage[i]));
            out += ",\"coding\":" + std::to_string(title.audioCoding[i]);
            out += ",\"channelCode\":" + std::to_string(title.audioChannels[i]) + "}";
        }
        out += "],\"subtitles\":[";
        const SubtitleFacts& f = facts.at(entry.clip.titleIndex);
        for (int i = 0; i < title.subtitleCount; ++i) {
            out += i ? "," : "";
            out += "{\"id\":" + JsonString(Hex(title.subtitleStreamId[i]));
            out += ",\"text\":" + JsonString(SubtitleTrackText(title, i));
            out += ",\"language\":" + JsonString(LanguageCode(title.subtitleLanguage[i]));
            // units and forced appear only after --read; a stream the read did not meet gets 0 and
            // 0.
            if (f.counted) {
                const SubpictureStreamCount* c = f.Count(title.subtitleStreamId[i]);
                out += ",\"units\":" + std::to_string(c ? c->units : 0);
                out += ",\"forced\":" + std::to_string(c ? c->forced : 0);
            }
            out += "}";
        }
        out += "],\"captions\":[";
        if (f.captions.HasCC1())
            out += "{\"id\":\"cc\",\"text\":" + JsonString(ClosedCaptionText(1)) + "}";
        if (f.captions.HasCC3())
            out += ",{\"id\":\"cc3\",\"text\":" + JsonString(ClosedCaptionText(3)) + "}";
        out += "]}";
    }
    out += "],\"skipped\":[";
    first = true;
    // The same rule as the text listing: every title of the disc below kMinListedTitleMs, numbered
    // from 1, with its duration.
    for (int t = 0; t < session.TitleCount(); ++t) {
        if (session.TitleInfo(t)->durationMs >= kMinListedTitleMs)
            continue;
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.3f", session.TitleInfo(t)->durationMs);
        out += first ? "" : ",";
        first = false;
        out += "{\"title\":" + std::to_string(t + 1) + ",\"durationMs\":" + duration + "}";
    }
    out += "],\"mainFeatureBy\":";
    out += by == kDvdMainFeatureNone ? std::string("null") : JsonString(DvdMainFeatureByText(by));
    out += "}\n";
    std::fputs(out.c_str(), stdout);
}

// Reads every listed title through the layer, as a conversion would, and reports what could
// not be read: each lost range with its place in the title; counts each subpicture stream's
// units and forced units on the way. False when a title ended with an error.
bool ReadTitles(const DiscSession& session, FactsByTitle* facts)
{
    bool ok = true;
    const DvdHandle handle = session.OpenDvdHandle();
    // Every read goes through one 10240-byte buffer; each chunk is handed to the counter before
    // the next read overwrites it.
    std::vector<uint8_t> buffer(10240);
    for (const TitleEntry& entry : session.Entries()) {
        const int t = entry.clip.titleIndex;
        // Area and stop position are set again for each title, since the same handle serves every
        // listed title in turn.
        MyDVDSetArea(handle, t, 0);
        MyDvdSetStopPos(handle, t + 1, 0);
        DvdAreaCells(handle);  // the cells place the lost ranges on the title's time line
        SubpictureCounter counter;
        // Reading ends at the first call returning 0 or less; DvdReadFailed below tells a normal
        // end apart from an error.
        for (int got; (got = MyDVDRead(handle, buffer.data(), int(buffer.size()))) > 0;)
            counter.Add(buffer.data(), size_t(got));
        (*facts)[t].counted = true;
        (*facts)[t].counts = counter.Counts();
        for (const LostSpan& span : LostSpans(DvdLostRanges(handle)))
            std::fprintf(stderr, "zaderoza-cli: warning: %s: %s\n", entry.sourceText.c_str(), LostSpanText(span).c_str());
        if (DvdReadFailed(handle)) {
            std::fprintf(stderr, "zaderoza-cli: %s: %s\n", entry.sourceText.c_str(), DvdReadError(handle).c_str());
            // A failure makes the result false, but the loop goes on to the remaining titles.
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int RunScan(const Args& args)
{
    std::string path;
    std::string extension = kDefaultExtension;
    bool json = false;
    bool read = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--read") {
            read = true;
        } else if (arg == "--ext") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "zaderoza-cli: --ext needs an extension\n");
                return 2;
            }
            extension = args[++i];
            // A missing dot is added, so "mkv" becomes ".mkv"; an empty extension stays empty.
            if (!extension.empty() && extension.front() != '.')
                extension.insert(extension.begin(), '.');
        } else if (!arg.empty() && arg.front() == '-' && arg != "-") {
            std::fprintf(stderr, "zaderoza-cli: unknown option %s (usage: scan PATH [--json] [--ext .EXT] [--read])\n", arg.c_str());
            return 2;
        } else if (path.empty()) {
            path = arg;
        } else {
            std::fprintf(stderr, "zaderoza-cli: scan takes one path\n");
            return 2;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "zaderoza-cli: usage: scan PATH [--json] [--ext .EXT] [--read]\n");
        return 2;
    }
    DiscSession session;
    std::string error;
    if (!session.LoadDisc(path, extension, &error)) {
        std::fprintf(stderr, "zaderoza-cli: %s\n", error.c_str());
        return 1;
    }
    // Scan notes are only warnings; the scan goes on.
    for (const std::string& note : DvdScanNotes(session.OpenDvdHandle()))
        std::fprintf(stderr, "zaderoza-cli: warning: %s\n", note.c_str());
    FactsByTitle facts;
    // Each listed title's captions are probed before any output, and this also creates the facts
    // element that both printers' at() lookups rely on.
    for (const TitleEntry& entry : session.Entries())
        ProbeTitleCaptions(session.OpenDvdHandle(), entry.clip.titleIndex, kCaptionProbeBytes,
                           &facts[entry.clip.titleIndex].captions);
    // Short-circuit: ReadTitles runs only with --read, and without it readOk stays true.
    const bool readOk = !read || ReadTitles(session, &facts);
    if (json)
        PrintJson(path, session, facts);
    else
        PrintText(path, session, facts);
    // The listing is printed even when a read failed; only the exit status 1 records the failure,
    // as it does a disc that cannot be loaded, while 2 marks usage errors.
    return readOk ? 0 : 1;
}
