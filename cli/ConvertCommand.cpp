// zaderoza-cli convert PATH --title N --profile INDEX|NAME [--out DIR] [options]: converts one
// title (or chapter) of a disc, folder or ISO image into a file of the chosen profile; with
// --titles LIST or --all several titles one after another, into one file each or, with
// --merge, into one file named after the first. Either way a ConversionRun converts them, and
// every report (text or JSON) is drawn from its entries.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>
#include <strings.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "cli/Commands.h"
#include "cli/Json.h"
#include "convert/ConversionPipeline.h"
#include "convert/ConversionRun.h"
#include "convert/EntryLoss.h"
#include "convert/OutputPlan.h"
#include "convert/TrackPlan.h"
#include "dvd/DvdMainFeature.h"
#include "dvd/Language.h"
#include "filters/RegisterDecoders.h"
#include "profiles/AppPaths.h"
#include "profiles/DataFolders.h"
#include "profiles/Preferences.h"
#include "profiles/ProfileList.h"
#include "profiles/ProfileLookup.h"
#include "cli/OwnProfiles.h"
#include "titles/DiscSession.h"

namespace {

// Set by SIGINT/SIGTERM; the progress loop looks at it at least every 200 ms.
volatile sig_atomic_t g_cancelled = 0;

// Only sets g_cancelled. ConvertTitles installs this handler for SIGINT and SIGTERM and restores
// the earlier handlers after the run.
extern "C" void OnCancelSignal(int)
{
    g_cancelled = 1;
}

// Where messages go: a line on stderr, or with --json one JSON object per line on stdout
// (progress, warnings, errors and, last, the summary).
class Report {
public:
    explicit Report(bool json) : m_json(json) {}
    bool Json() const { return m_json; }

    // An error that ends the command: one line, remembered for the JSON summary.
    int Fail(const std::string& text, int status = kExitFailed)
    {
        // Later failures are still printed, but the summary's "message" is always the first one.
        if (m_message.empty())
            m_message = text;
        if (m_json)
            Line("{\"type\":\"error\",\"message\":" + JsonString(text) + "}");
        else
            std::fprintf(stderr, "zaderoza-cli: %s\n", text.c_str());
        return status;
    }
    // Printed like a failure, but never remembered for the summary.
    void Warning(const std::string& text)
    {
        if (m_json)
            Line("{\"type\":\"warning\",\"message\":" + JsonString(text) + "}");
        else
            std::fprintf(stderr, "zaderoza-cli: %s\n", text.c_str());
    }
    // Flushed at once, so a script reading stdout gets each object when it is written.
    void Line(const std::string& json)
    {
        std::fputs((json + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    // The last line: the summary; `fields` are more members ("\"files\":[...]").
    void Summary(int status, const std::string& fields = {})
    {
        // Set even in text mode, so that Finish prints no second summary after ConvertTitles.
        m_summaryDone = true;
        if (!m_json)
            return;
        // Any status without a word of its own, for example 1, is reported as "failed".
        const char* word = status == kExitOk          ? "ok"
                           : status == kExitLosses    ? "losses"
                           : status == kExitCancelled ? "cancelled"
                           : status == kExitUsage     ? "usage"
                                                      : "failed";
        // Built by hand. Texts go through JsonString and numbers through to_string, and `fields`
        // is inserted unchanged.
        std::string line = "{\"type\":\"summary\",\"status\":" + JsonString(word) + ",\"exit_code\":" + std::to_string(status);
        if (!m_message.empty())
            line += ",\"message\":" + JsonString(m_message);
        if (!fields.empty())
            line += "," + fields;
        Line(line + "}");
    }
    // Ends the command: a summary when none was printed yet.
    int Finish(int status)
    {
        // Failures that return before ConvertTitles prints its summary still get one here, so with
        // --json the output always ends with exactly one summary line.
        if (!m_summaryDone)
            Summary(status);
        return status;
    }

private:
    bool m_json;
    bool m_summaryDone = false;
    std::string m_message;
};

// Splits "a,b,c" at its commas.
std::vector<std::string> SplitList(const std::string& text)
{
    // Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty item.
    // The callers refuse such empty items.
    std::vector<std::string> items;
    size_t pos = 0;
    while (true) {
        const size_t comma = text.find(',', pos);
        items.push_back(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos)
            return items;
        pos = comma + 1;
    }
}

std::string JsonNumber(double value, int decimals = 3)
{
    // JSON has no NaN or infinity, so they are written as null. This applies to the remaining time
    // before there is any progress.
    if (!std::isfinite(value))
        return "null";
    char text[48];
    // Fixed decimals, so 2 with 3 decimals becomes "2.000" and 1.25 with 1 decimal becomes "1.2"
    // or "1.3" depending on printf's rounding.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Filled by ParseOptions. Zero numbers and empty strings mean the option was not given.
struct Options {
    std::string path;
    int title = 0;        // as the user sees it: 1 is Title_01
    bool mainFeature = false;  // --main-feature: the title is the disc's main feature
    int chapter = 0;      // 0: the whole title
    int angle = 0;        // --angle: the camera angle read (from 1); 0: the first
    std::string profile;
    std::string outDir;
    std::string dataDir;
    std::optional<double> trimStart, trimLength;  // seconds
    std::optional<PictureSettings> picture;
    // Crop rectangle, zoom, brightness, saturation, hue and volume. They become the session's
    // shared picture settings for every title.
    PictureSettings settings;
    std::string audio;     // id or language; empty: the title's first track
    std::string subtitle;  // id, language or "none"
    // Several tracks, soft subtitles, chapters: --audio LIST|all, --audio-copy,
    // --subtitles LIST|all, --subtitle-mode, --no-chapters.
    std::vector<std::string> audioList;
    bool audioCopy = false;
    std::vector<std::string> subtitles;
    std::optional<SubtitleMode> subtitleMode;
    bool noChapters = false;
    bool srt = false;  // text subtitles as SubRip files beside the output
    bool json = false;  // progress, warnings and the summary as JSON lines on stdout
    std::optional<int> cpuUsage;
    bool force = false;
    bool quiet = false;
    bool verbose = false;
    std::vector<int> titles;  // --titles, as the user sees them
    bool all = false;         // --all: every listed title
    bool merge = false;
    OutputVideoOptions video;  // --anamorphic, --frame-rate source, --deinterlace, --detelecine, --crop auto
    LossLimit maxLoss;               // --max-loss
    std::optional<int> readRetries;  // --read-retries
    std::optional<int> quality;      // --quality: constant quality on the encoder's scale
    std::string speed;               // --speed: the encoder's speed preset
    // The options and the path as typed, but not option values, because value() skips past them.
    // Passed to ApplyOwnWishes together with the profile's index.
    std::set<std::string> given;     // every option named, as typed
};



// "90", "1.5", "00:01:30" or "1:30.5" in seconds; false when it is none of these.
bool ParseSeconds(const std::string& text, double* seconds)
{
    // Each colon adds a sexagesimal place, total = total * 60 + v. "1:30.5" gives 60 + 30.5 =
    // 90.5, and "00:01:30" gives (0 * 60 + 1) * 60 + 30 = 90. Later places are not limited to
    // below 60, so "1:90" gives 150.
    double total = 0;
    size_t pos = 0;
    int parts = 0;
    while (pos <= text.size() && parts < 3) {
        const size_t colon = text.find(':', pos);
        const std::string part = text.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        char* end = nullptr;
        const double v = std::strtod(part.c_str(), &end);
        // Empty parts, as in "1:" or ":30", are refused, as are negative values and non-finite
        // ones such as "inf".
        if (part.empty() || *end || v < 0 || !std::isfinite(v))
            return false;
        total = total * 60 + v;
        ++parts;
        if (colon == std::string::npos) {
            *seconds = total;
            return true;
        }
        pos = colon + 1;
    }
    // Reached after three parts when a colon is still left, as in "1:2:3:4".
    return false;
}

// strtol with base 0 also reads "0x10" as 16 and "010" as octal 8. "08" stops at '8' and is
// refused. Bounds are inclusive, and `*value` is unchanged on failure.
bool ParseInt(const std::string& text, long lo, long hi, int* value)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end || v < lo || v > hi)
        return false;
    *value = static_cast<int>(v);
    return true;
}

// "1,3,5" into title numbers from 1 to 32, each once; false when it is not such a list.
bool ParseTitleList(const std::string& text, std::vector<int>* titles)
{
    // Each piece must lie between 1 and kDvdMaxDiscTitles and appear only once. A trailing comma
    // leaves an empty piece that ParseInt refuses.
    titles->clear();
    size_t pos = 0;
    while (true) {
        const size_t comma = text.find(',', pos);
        int n = 0;
        if (!ParseInt(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos), 1, kDvdMaxDiscTitles,
                      &n))
            return false;
        for (int t : *titles)
            if (t == n)
                return false;
        titles->push_back(n);
        if (comma == std::string::npos)
            return true;
        pos = comma + 1;
    }
}
// Printed to stdout for --help, and to stderr after a usage error in text mode.
const char* kUsage =
    "usage: zaderoza-cli convert PATH --title N --profile INDEX|NAME [--out DIR]\n"
    "       zaderoza-cli convert PATH --titles N,N,...|--all [--merge] --profile INDEX|NAME [--out DIR]\n"
    "       zaderoza-cli convert PATH --main-feature --profile INDEX|NAME [--out DIR]\n"
    "  --main-feature           instead of --title: the title the disc's menu plays, or else the\n"
    "                           longest title whose cells play forward (`scan` marks it)\n"
    "  --titles N,N,...         several titles, one after another (1,3,5)\n"
    "  --all                    every listed title (3 s or longer)\n"
    "  --merge                  with --titles/--all: one file named after the first title\n"
    "  --chapter N              only chapter N of the title\n"
    "  --angle N                the camera angle to read, of a title with several (`scan` shows\n"
    "                           \"angles N\"); default 1\n"
    "  --trim-start TIME        start of the part to convert (seconds or hh:mm:ss)\n"
    "  --trim-length TIME       length of the part to convert\n"
    "  --crop L,T,R,B|auto      crop rectangle in source pixels, or the black bands found on\n"
    "                           pictures spread over the title\n"
    "  --zoom MODE              keep (0), full (1), 16:9 (2) or 4:3 (3)\n"
    "  --brightness N           0..256, 128 unchanged\n"
    "  --saturation N           0..128, 64 unchanged\n"
    "  --hue N                  -180..180 degrees\n"
    "  --volume N               1/256 units, 256 unchanged\n"
    "  --audio ID|LANG          audio track by stream id (0xbd80) or language (en, fra, German)\n"
    "  --audio LIST|all         several audio tracks in this order (0xbd80,fr,de) or every\n"
    "                           track (MKV, MP4, MOV, MPEG-TS, MPEG-PS); the first is the default\n"
    "  --audio-copy             keep the chosen tracks' AC-3, DTS and MPEG audio unchanged (LPCM\n"
    "                           as PCM) where the container takes them; else they are encoded\n"
    "  --subtitle ID|LANG|none  burn in a subtitle stream (default none)\n"
    "  --subtitles LIST|all     subtitle streams (ids or languages, in order) for --subtitle-mode\n"
    "  --subtitle-mode soft|burn|forced|text\n"
    "                           soft (default): keep them as subtitle streams (MKV, MP4);\n"
    "                           burn: burn the first one in; forced: burn in only its forced\n"
    "                           subpictures (without --subtitles: the stream in the sound's\n"
    "                           language); text: read them into text tracks (SubRip in MKV,\n"
    "                           mov_text in MP4)\n"
    "                           cc (or cc3) in --subtitles: the closed captions, always as text\n"
    "  --srt                    text subtitles as SubRip files beside the output\n"
    "                           (Title_01.en.srt, Title_01.en.cc.srt) instead of tracks\n"
    "  --no-chapters            no chapter marks (MKV, MP4 and MOV files get the title's)\n"
    "  --anamorphic             MKV, MP4, MOV: keep the stored width and height after cropping\n"
    "                           and write the picture's pixel shape (no scaling)\n"
    "  --frame-rate source|profile\n"
    "                           the title's own frame rate (25, 29.97, 23.976 for film) or the\n"
    "                           profile's (default)\n"
    "  --deinterlace auto|on|off\n"
    "                           deinterlace interlaced video (auto: when the pictures are)\n"
    "  --detelecine auto|on|off\n"
    "                           recover film telecined into the fields (auto: when the\n"
    "                           pictures are); with --frame-rate source it keeps 23.976\n"
    "  --cpu-usage PERCENT      share of the cores the encoders may use\n"
    "  --quality RF             constant quality on the encoder's scale, lower is better\n"
    "                           (x264/x265 RF, SVT-AV1 and VP9 CRF; 0: the profile's bit rate)\n"
    "  --speed PRESET           the encoder's speed preset (x264/x265 ultrafast .. veryslow,\n"
    "                           SVT-AV1 0..13, VP9 0..8; higher is faster for the numbers)\n"
    "  --max-loss SECONDS|N%    a title that loses more than this to unreadable sectors fails\n"
    "                           (default 10 s); one that loses less is converted with losses\n"
    "  --read-retries N         reads of a sector that failed before it counts as lost (default 2)\n"
    "  --data DIR               folder holding Format.xml (default: beside the program)\n"
    "  --force                  overwrite an existing output file\n"
    "  --quiet                  no progress\n"
    "  --json                   one JSON object per line on stdout for scripts: progress\n"
    "                           (entry, fraction, speed, remaining seconds), warnings, errors,\n"
    "                           a damage line per range the disc could not give and, last,\n"
    "                           the summary\n"
    "  --verbose                the encoders' own messages too\n"
    "\n"
    "exit status:\n"
    "  0    every title converted\n"
    "  1    the disc, a title, a track or the output failed (or some titles failed)\n"
    "  2    the command line cannot be carried out (an unknown option or value, or a choice\n"
    "       the output's container cannot hold, such as two audio tracks in an AVI file)\n"
    "  3    converted with losses: a title lost parts to unreadable sectors (within --max-loss)\n"
    "  130  cancelled (SIGINT or SIGTERM); the file being written keeps what was converted\n";

// Parses the arguments; an empty string on success, else the reason.
std::string ParseOptions(const Args& args, Options& o)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Values are never inserted, because value() moves the index past them.
        o.given.insert(a);
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        std::string v;
        // Options without a value are matched first. Every other word starting with "--" takes the
        // next argument as its value.
        if (a == "--force") {
            o.force = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--all") {
            o.all = true;
        } else if (a == "--main-feature") {
            o.mainFeature = true;
        } else if (a == "--merge") {
            o.merge = true;
        } else if (a == "--anamorphic") {
            o.video.anamorphic = true;
        } else if (a == "--audio-copy") {
            o.audioCopy = true;
        } else if (a == "--no-chapters") {
            o.noChapters = true;
        } else if (a == "--srt") {
            o.srt = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a.rfind("--", 0) == 0) {
            // The value is taken before the option name is checked, so an unknown option at the
            // very end is reported as needing a value, not as unknown.
            if (!value(&v))
                return "option " + a + " needs a value";
            if (a == "--title") {
                if (!ParseInt(v, 1, kDvdMaxDiscTitles, &o.title))
                    return "--title takes a title number from 1 to 99, not '" + v + "'";
            } else if (a == "--titles") {
                if (!ParseTitleList(v, &o.titles))
                    return "--titles takes different title numbers from 1 to 32 separated by commas, not '" + v + "'";
            } else if (a == "--chapter") {
                if (!ParseInt(v, 1, kDvdMaxChapters, &o.chapter))
                    return "--chapter takes a chapter number from 1 to 64, not '" + v + "'";
            } else if (a == "--angle") {
                if (!ParseInt(v, 1, 9, &o.angle))
                    return "--angle takes an angle number from 1 to 9, not '" + v + "'";
            } else if (a == "--profile") {
                o.profile = v;
            } else if (a == "--out") {
                o.outDir = v;
            } else if (a == "--data") {
                o.dataDir = v;
            } else if (a == "--trim-start" || a == "--trim-length") {
                double s = 0;
                if (!ParseSeconds(v, &s))
                    return a + " takes seconds or hh:mm:ss, not '" + v + "'";
                (a == "--trim-start" ? o.trimStart : o.trimLength) = s;
            } else if (a == "--crop" && v == "auto") {
                o.video.autoCrop = true;
            } else if (a == "--deinterlace" || a == "--detelecine") {
                if (!ParseFieldChoice(v, a == "--deinterlace" ? &o.video.deinterlace : &o.video.detelecine))
                    return a + " takes auto, on or off";
            } else if (a == "--crop") {
                int l, t, r, b;
                char tail;
                // The extra %c catches trailing characters, because the count is then 5:
                // "8,0,712,576" passes and "8,0,712,576x" does not. The rectangle must have right
                // > left and bottom > top.
                if (std::sscanf(v.c_str(), "%d,%d,%d,%d%c", &l, &t, &r, &b, &tail) != 4 || l < 0 || t < 0 || r <= l ||
                    b <= t)
                    return "--crop takes LEFT,TOP,RIGHT,BOTTOM with right > left and bottom > top, or auto";
                o.settings.cropLeft = l;
                o.settings.cropTop = t;
                o.settings.cropRight = r;
                o.settings.cropBottom = b;
            } else if (a == "--zoom") {
                // Each mode is matched by its name or by its number, so "16:9" and "2" are the
                // same.
                const char* names[] = {"keep", "full", "16:9", "4:3"};
                int mode = -1;
                for (int m = 0; m < 4; ++m)
                    if (v == names[m] || v == std::to_string(m))
                        mode = m;
                if (mode < 0)
                    return "--zoom takes keep, full, 16:9 or 4:3 (or 0 to 3)";
                o.settings.zoomMode = mode;
            } else if (a == "--brightness") {
                if (!ParseInt(v, 0, 256, &o.settings.brightness))
                    return "--brightness takes 0 to 256";
            } else if (a == "--saturation") {
                if (!ParseInt(v, 0, 128, &o.settings.saturation))
                    return "--saturation takes 0 to 128";
            } else if (a == "--hue") {
                if (!ParseInt(v, -180, 180, &o.settings.hue))
                    return "--hue takes -180 to 180";
            } else if (a == "--volume") {
                if (!ParseInt(v, 0, 4096, &o.settings.volume))
                    return "--volume takes 0 to 4096 (256 leaves the sound unchanged)";
            } else if (a == "--audio") {
                // One id or language keeps the single-track conversion; a list or "all" asks
                // for several tracks.
                if (v.find(',') != std::string::npos || strcasecmp(v.c_str(), "all") == 0)
                    o.audioList = SplitList(v);
                else
                    o.audio = v;
                // Applies to both forms, so "en," is refused because of its empty last item.
                for (const std::string& item : SplitList(v))
                    if (item.empty())
                        return "--audio takes ids or languages separated by commas, or all";
            } else if (a == "--subtitle") {
                o.subtitle = v;
            } else if (a == "--subtitles") {
                o.subtitles = SplitList(v);
                for (const std::string& item : o.subtitles)
                    if (item.empty())
                        return "--subtitles takes ids or languages separated by commas, or all";
            } else if (a == "--subtitle-mode") {
                if (v == "soft")
                    o.subtitleMode = SubtitleMode::Soft;
                else if (v == "burn")
                    o.subtitleMode = SubtitleMode::Burn;
                else if (v == "forced")
                    o.subtitleMode = SubtitleMode::Forced;
                else if (v == "text")
                    o.subtitleMode = SubtitleMode::Text;
                else
                    return "--subtitle-mode takes soft, burn, forced or text";
            } else if (a == "--frame-rate") {
                if (v != "source" && v != "profile")
                    return "--frame-rate takes source or profile";
                o.video.sourceFrameRate = v == "source";
            } else if (a == "--max-loss") {
                if (!ParseLossLimit(v, &o.maxLoss))
                    return "--max-loss takes seconds (10) or a share of the title (2%), not '" + v + "'";
            } else if (a == "--read-retries") {
                int n = 0;
                if (!ParseInt(v, 0, 20, &n))
                    return "--read-retries takes 0 to 20";
                o.readRetries = n;
            } else if (a == "--quality") {
                int q = 0;
                if (!ParseInt(v, 0, 63, &q))
                    return "--quality takes 0 to 63";
                o.quality = q;
            } else if (a == "--speed") {
                if (v.empty() || v.size() > 15)
                    return "--speed takes the encoder's preset name or number";
                o.speed = v;
            } else if (a == "--cpu-usage") {
                int p = 0;
                if (!ParseInt(v, 1, 100, &p))
                    return "--cpu-usage takes a percentage from 1 to 100";
                o.cpuUsage = p;
            } else {
                return "unknown option " + a;
            }
        } else if (o.path.empty()) {
            o.path = a;
        } else {
            return "unexpected argument '" + a + "'";
        }
    }
    if (o.path.empty())
        return "no disc, folder or ISO image given";
    // Several titles means --all or --titles. These conflict with a single title, a chapter, the
    // main feature and --angle.
    const bool several = o.all || !o.titles.empty();
    // The checks run in this order, and the first one that fails gives the message.
    if (several && (o.title != 0 || o.chapter != 0 || o.mainFeature))
        return "--title/--main-feature/--chapter and --titles/--all do not go together";
    if (o.mainFeature && o.title != 0)
        return "--title and --main-feature do not go together";
    if (several && o.angle != 0)
        return "--angle goes with --title or --main-feature";
    if (o.all && !o.titles.empty())
        return "--titles and --all do not go together";
    if (o.merge && !several)
        return "--merge goes with --titles or --all";
    if (o.title == 0 && !o.mainFeature && !several)
        return "no title given (--title N; `zaderoza-cli scan PATH` lists them)";
    if (o.profile.empty())
        return "no profile given (--profile INDEX|NAME; `zaderoza-cli profiles` lists them)";
    if (!o.subtitle.empty() && (!o.subtitles.empty() || o.subtitleMode))
        return "--subtitle and --subtitles/--subtitle-mode do not go together";
    // Only forced mode may go without --subtitles.
    if (o.subtitleMode && *o.subtitleMode != SubtitleMode::Forced && o.subtitles.empty())
        return "--subtitle-mode soft, burn or text needs --subtitles LIST|all";
    // --srt needs text mode, or a closed-caption name among the --subtitles.
    if (o.srt && o.subtitleMode != SubtitleMode::Text &&
        std::none_of(o.subtitles.begin(), o.subtitles.end(), [](const std::string& s) { return IsCaptionName(s); }))
        return "--srt goes with --subtitle-mode text or closed captions (--subtitles cc)";
    return {};
}

// The tracks the options ask for; `firstAudio` stands in for a missing --audio.
TrackChoice ChoiceOf(const Options& o, const std::string& firstAudio)
{
    // Audio precedence: the --audio list, else the single --audio, else `firstAudio`. If all three
    // are empty, the choice names no audio track.
    TrackChoice choice;
    if (!o.audioList.empty())
        choice.audio = o.audioList;
    else if (!o.audio.empty())
        choice.audio = {o.audio};
    else if (!firstAudio.empty())
        choice.audio = {firstAudio};
    choice.audioCopy = o.audioCopy;
    // A --subtitle other than "none" burns in exactly that stream. Otherwise the --subtitles list
    // is used, soft unless a mode was given.
    if (!o.subtitle.empty() && o.subtitle != "none") {
        choice.subtitles = {o.subtitle};
        choice.subtitleMode = SubtitleMode::Burn;
    } else {
        choice.subtitles = o.subtitles;
        choice.subtitleMode = o.subtitleMode.value_or(SubtitleMode::Soft);
    }
    choice.chapters = !o.noChapters;
    choice.textFiles = o.srt;
    return choice;
}

std::string HexText(uint32_t id)
{
    char text[16];
    // The "0x" form that --audio accepts as a stream id, for example 0xbd80.
    std::snprintf(text, sizeof text, "0x%x", id);
    return text;
}

std::string TimeText(double seconds)
{
    // Negative times show as zero and fractions are cut off: 3725.9 becomes "01:02:05".
    const long s = seconds < 0 ? 0 : static_cast<long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
    return text;
}

// Two progress lines, the entry in turn and the whole run (the first alone for one title):
// redrawn in place on a terminal, plain lines (at most every 2 s) otherwise.
class RunProgress {
public:
    // isatty chooses between redrawing in place on a terminal and plain lines when stderr is a
    // file or pipe. `quiet` turns every update off.
    explicit RunProgress(bool quiet) : m_quiet(quiet), m_tty(isatty(STDERR_FILENO)), m_start(Clock::now()) {}

    void Update(const ConversionRun& run, bool force = false)
    {
        const int current = run.CurrentEntry();
        // A negative entry means nothing is converting yet.
        if (m_quiet || current < 0)
            return;
        const auto now = Clock::now();
        // Only plain output is limited to one line every 2 s. `force` bypasses the limit for the
        // final update.
        if (!force && !m_tty && now - m_lastPlain < std::chrono::seconds(2))
            return;
        m_lastPlain = now;
        const auto& entry = run.Entries()[current];
        const double elapsed = Elapsed();
        const double total = run.TotalFraction();
        const bool several = run.Entries().size() > 1;
        // Extrapolates from the time so far. At a total of 0.25 after 60 s, (1 - 0.25) * 60 / 0.25
        // = 180 s gives "00:03:00". There is no estimate before any progress or within the first
        // 0.1 s.
        const std::string remaining = total > 0 && elapsed > 0.1 ? TimeText((1 - total) * elapsed / total) : "--:--:--";
        // snprintf cuts a line that would exceed 255 characters.
        char first[256], second[256];
        std::snprintf(first, sizeof first, "%s (%d/%zu) %s %5.1f%%  %s  remaining %s%s", entry.name.c_str(), current + 1,
                      run.Entries().size(), Bar(run.EntryFraction()).c_str(), run.EntryFraction() * 100,
                      run.ConvertedLengthText().c_str(), run.RemainingText().c_str(), run.IsPaused() ? "  paused" : "");
        std::snprintf(second, sizeof second, "total %s %5.1f%%  elapsed %s  remaining %s", Bar(total).c_str(),
                      total * 100, TimeText(elapsed).c_str(), remaining.c_str());
        if (m_tty) {
            // Moves the cursor up over the lines drawn last time, then clears and redraws each
            // line, so the lines stay in place.
            if (m_drawn > 0)
                std::fprintf(stderr, "\033[%dA", m_drawn);
            std::fprintf(stderr, "\r\033[K%s\n", first);
            if (several)
                std::fprintf(stderr, "\r\033[K%s\n", second);
            // Only one line is redrawn when the run has a single entry.
            m_drawn = several ? 2 : 1;
        } else {
            std::fprintf(stderr, "entry %s\n", first);
            if (several)
                std::fprintf(stderr, "%s\n", second);
        }
        std::fflush(stderr);
    }
    double Elapsed() const { return std::chrono::duration<double>(Clock::now() - m_start).count(); }
    // A message was printed below the lines: the next update draws them anew under it.
    void Interrupted() { m_drawn = 0; }

private:
    using Clock = std::chrono::steady_clock;
    static std::string Bar(double fraction)
    {
        const int width = 24;
        // Rounds to whole characters of a 24-wide bar, so 0.5 gives 12 '#' and 12 '.'. Values
        // outside 0..1 are clamped.
        std::string bar(static_cast<size_t>(std::clamp(fraction, 0.0, 1.0) * width + 0.5), '#');
        bar.resize(width, '.');
        return "[" + bar + "]";
    }
    bool m_quiet;
    bool m_tty;
    int m_drawn = 0;  // lines drawn by the last update, on a terminal
    Clock::time_point m_start;
    // Starts at the clock's epoch, so the first plain update is always printed.
    Clock::time_point m_lastPlain{};
};

// The play time of chapter `chapter` (from 0) of title `title`, from the disc's cells; 0 when
// the disc cannot tell. Selects that area on the handle, which nothing else reads yet.
int64_t ChapterLengthMs(DvdHandle disc, int title, int chapter)
{
    // Selecting the chapter's area and stopping at the next chapter limits the cells to this
    // chapter.
    MyDVDSetArea(disc, title, chapter);
    MyDvdSetStopPos(disc, title, chapter + 1);
    const std::vector<DvdAreaCell> cells = DvdAreaCells(disc);
    // The end of the last cell, divided by 90 to give milliseconds. A cell ending at 540000 gives
    // 6000 ms.
    return cells.empty() ? 0 : (cells.back().start + cells.back().length) / 90;
}

// The entry for title t (from 0), or for its chapter `chapter` (from 1; 0: the whole title),
// with the trim of the options; an error text when it cannot be converted so.
std::string MakeEntry(const DiscSession& session, int t, int chapter, const Options& o, const std::string& ext,
                      TitleEntry* item)
{
    // Checked first, because TitleInfo is dereferenced below.
    if (t >= session.TitleCount())
        return "the disc has no title " + std::to_string(t + 1) + " (it has " + std::to_string(session.TitleCount()) + ")";
    const DvdTitleInfo& title = *session.TitleInfo(t);
    // Chapter 0, the whole title, always passes this check.
    if (chapter > title.chapterCount)
        return "title " + std::to_string(t + 1) + " has no chapter " + std::to_string(chapter);
    ClipItem& clip = item->clip;
    // Cleared so that nothing from an earlier use of the entry remains.
    clip = ClipItem{};
    clip.titleIndex = t;
    // A whole title is stored as chapterIndex -1.
    clip.chapterIndex = chapter - 1;
    if (o.angle > 0) {
        // A title that reports 0 angles counts as having one.
        const int angles = std::max<int>(title.navigation.angles, 1);
        if (o.angle > angles)
            return "title " + std::to_string(t + 1) +
                   (angles == 1 ? " has one angle (1), not " : " has angles 1 to " + std::to_string(angles) + ", not ") +
                   std::to_string(o.angle);
        // With no --angle the clip keeps its default angle.
        clip.angle = o.angle;
    }
    clip.lengthMs = static_cast<int64_t>(title.durationMs);
    if (chapter > 0) {
        // A chapter uses its own length only when the cells give one. Otherwise the title's length
        // stays.
        if (const int64_t ms = ChapterLengthMs(session.OpenDvdHandle(), t, chapter - 1); ms > 0)
            clip.lengthMs = ms;
    }
    const std::string what =
        chapter > 0 ? "chapter " + std::to_string(chapter) + " of title " + std::to_string(t + 1) : "title " + std::to_string(t + 1);
    // Trim times are converted from seconds to milliseconds, truncating. A start past the end is
    // refused only when the length is known.
    clip.trimStartMs = static_cast<int64_t>(o.trimStart.value_or(0) * 1000);
    if (clip.trimStartMs >= clip.lengthMs && clip.lengthMs > 0)
        return "--trim-start lies after the end of " + what + " (" + TimeText(clip.lengthMs / 1000.0) + ")";
    // Without --trim-length the rest of the clip is used. Any length is cut to what is left: a
    // 600000 ms title trimmed from 590 s for 30 s gets 10000 ms.
    clip.trimLengthMs = o.trimLength ? static_cast<int64_t>(*o.trimLength * 1000) : clip.lengthMs - clip.trimStartMs;
    clip.trimLengthMs = std::min(clip.trimLengthMs, clip.lengthMs - clip.trimStartMs);
    // A clip of unknown length (0) with no trim ends here as having nothing to convert.
    if (clip.trimLengthMs <= 0)
        return "nothing to convert in " + what + ": the trimmed length is 0";
    char source[24];
    std::snprintf(source, sizeof source, "Title_%02d", t + 1);
    item->sourceText = source;
    // Both show the whole title's length, even for a chapter or a trimmed part.
    item->originalLength = item->trimmedLength = LengthText(title.durationMs);
    item->outputName = EntryName(clip, ext);
    item->checked = true;
    return {};
}

// Throttled JSON progress lines: at most one a second, and the last one.
class JsonProgress {
public:
    explicit JsonProgress(Report& report) : m_report(report), m_start(Clock::now()) {}
    void Update(const std::string& entry, int index, int entries, double fraction, double total, double doneSeconds,
                bool force = false)
    {
        const auto now = Clock::now();
        // The first line is always sent. `force` bypasses the one-second limit for the last line.
        if (!force && m_sent && now - m_last < std::chrono::seconds(1))
            return;
        m_sent = true;
        m_last = now;
        const double elapsed = std::chrono::duration<double>(now - m_start).count();
        // Seconds of source converted per second of wall time. 120 s done in 60 s gives 2.00.
        const double speed = elapsed > 0 ? doneSeconds / elapsed : 0;
        // NAN until there is progress, which JsonNumber writes as null.
        const double remaining = total > 0 && elapsed > 0.1 ? (1 - total) * elapsed / total : NAN;
        m_report.Line("{\"type\":\"progress\",\"entry\":" + JsonString(entry) + ",\"entry_index\":" +
                      std::to_string(index) + ",\"entries\":" + std::to_string(entries) + ",\"fraction\":" +
                      JsonNumber(std::clamp(fraction, 0.0, 1.0), 4) + ",\"total_fraction\":" +
                      JsonNumber(std::clamp(total, 0.0, 1.0), 4) + ",\"speed\":" + JsonNumber(speed, 2) +
                      ",\"elapsed\":" + JsonNumber(elapsed, 1) + ",\"remaining\":" + JsonNumber(remaining, 1) + "}");
    }

private:
    using Clock = std::chrono::steady_clock;
    Report& m_report;
    Clock::time_point m_start;
    Clock::time_point m_last{};
    bool m_sent = false;
};

// Checks the choice of tracks against the file's container and the title; the exit status
// of a refusal, 0 when it can be written.
int CheckTracks(Report& report, const FormatProfile& profile, const TrackChoice& choice, const DvdTitleInfo& title,
                int titleNumber, OutputTrackPlan* plan)
{
    TrackPlanError kind = TrackPlanError::None;
    // An empty reason means the container and the title can take the chosen tracks, and `plan` is
    // filled.
    std::string why = PlanOutputTracks(profile, choice, title, plan, &kind);
    if (why.empty())
        return kExitOk;
    // "the title" is 9 characters long. "the title has no track x" becomes "title 3 has no track
    // x".
    if (why.rfind("the title", 0) == 0)
        why = "title " + std::to_string(titleNumber) + why.substr(9);
    // A choice the container cannot hold is a usage error (2). Any other refusal is a failure (1).
    return report.Fail(why, kind == TrackPlanError::Container ? kExitUsage : kExitFailed);
}

// What one output file got, from the run's entries that went into it.
struct FileSummary {
    std::string file;
    double seconds = 0;       // the length it holds of its titles
    double written = 0;       // as measured
    double lost = 0;          // seconds the disc could not give
    int titles = 0;           // titles converted into it
    bool cutShort = false;    // a title in it was cancelled or failed on the way
};

// Groups the entries by output file, in order of first appearance, so a merged run gives one
// summary. Entries that were neither converted nor partly written are left out.
std::vector<FileSummary> SummariseFiles(const ConversionRun& run)
{
    std::vector<FileSummary> files;
    for (const ConversionRun::Entry& e : run.Entries()) {
        const bool converted = e.status == ConversionRun::EntryStatus::Converted;
        // A cancelled entry always counts as partial. A failed one counts only if something of it
        // was written.
        const bool partial = e.status == ConversionRun::EntryStatus::Cancelled ||
                             (e.status == ConversionRun::EntryStatus::Failed && e.writtenSeconds > 0);
        if (!converted && !partial)
            continue;
        auto it = std::find_if(files.begin(), files.end(), [&](const FileSummary& f) { return f.file == e.file; });
        // A file seen for the first time gets a new summary.
        if (it == files.end())
            it = files.insert(files.end(), FileSummary{e.file});
        const double length = static_cast<double>(e.lengthMs) / 1000.0;
        // A title that came out whole counts with its length, as listed; any other with what
        // was written of it.
        const bool whole = converted && length - e.writtenSeconds <= kEndToleranceSeconds;
        it->seconds += whole ? length : e.writtenSeconds;
        it->written += e.writtenSeconds;
        it->lost += e.lostSeconds;
        // A partial entry adds its seconds but not a title.
        it->titles += converted;
        it->cutShort = it->cutShort || partial;
    }
    return files;
}

// True when `text` is the run's message for an entry that failed.
bool IsFailureMessage(const ConversionRun& run, const std::string& text)
{
    // The run's failure text is the entry's name, ": ", and its message. Only an exact match
    // counts, which lets the run's message callback tell failures from warnings.
    for (const ConversionRun::Entry& e : run.Entries())
        if (e.status == ConversionRun::EntryStatus::Failed && text == e.name + ": " + e.message)
            return true;
    return false;
}

// The chosen titles (--title, or --titles/--all) one after another through a ConversionRun.
// Everything reported comes from the run's entries: the warnings and JSON lines of each lost
// range, the failures, and the summary of the files.
int ConvertTitles(const Options& o, const FormatProfile& profile, int cpuUsage, const std::string& outDir,
                  DiscSession& session, Report& report)
{
    const std::string ext = FieldText(profile.FormatExt);
    // Single means --title, or --main-feature after it has been resolved to a title.
    const bool single = !o.all && o.titles.empty();
    std::vector<int> titles;
    // Taken from the session's entries as loaded, before they are replaced below.
    if (o.all) {
        for (const TitleEntry& e : session.Entries())
            titles.push_back(e.clip.titleIndex);
        if (titles.empty())
            return report.Fail("the disc lists no title of 3 s or longer");
    } else if (!single) {
        // The numbers are not checked against the disc here. MakeEntry refuses a title the disc
        // does not have.
        for (int n : o.titles)
            titles.push_back(n - 1);
    } else {
        titles.push_back(o.title - 1);
    }
    std::vector<TitleEntry> entries(titles.size());
    // A chapter applies only to a single title. Any entry that cannot be made ends the command
    // before anything is converted.
    for (size_t i = 0; i < titles.size(); ++i)
        if (const std::string why = MakeEntry(session, titles[i], single ? o.chapter : 0, o, ext, &entries[i]);
            !why.empty())
            return report.Fail(why);
    // The run converts exactly these entries, in this order.
    session.Entries() = entries;
    session.SharedPictureSettings() = o.settings;

    // One choice of streams holds for the whole run. A single track or burnt-in subtitle is
    // looked up in the first title and taken from every title that has it (the others play
    // their own first track); lists are looked up in each file's first title as the run goes.
    const DvdTitleInfo& first = *session.TitleInfo(titles.front());
    const int firstAudioCount = std::clamp(first.audioCount, 0, kDvdMaxStreams);
    // Without --audio, the first title's first stream is selected, or -1 when it has none.
    int32_t audioId = firstAudioCount > 0 ? static_cast<int32_t>(first.audioStreamId[0]) : -1;
    if (!o.audio.empty()) {
        audioId = FindTitleStream(o.audio, first.audioStreamId, first.audioLanguage, firstAudioCount);
        if (audioId < 0)
            return report.Fail("title " + std::to_string(titles.front() + 1) + " has no audio track '" + o.audio + "'");
    }
    int32_t subtitleId = -1;
    if (!o.subtitle.empty() && o.subtitle != "none") {
        subtitleId = FindTitleStream(o.subtitle, first.subtitleStreamId, first.subtitleLanguage,
                                     std::clamp(first.subtitleCount, 0, kDvdMaxStreams));
        if (subtitleId < 0)
            return report.Fail("title " + std::to_string(titles.front() + 1) + " has no subtitle '" + o.subtitle + "'");
    }
    // The single --audio or the first title's default is taken out of the choice again, because it
    // travels through the session's selected stream id set below. Only a list stays in `choice`.
    TrackChoice choice = ChoiceOf(o, {});
    if (o.audioList.empty())
        choice.audio.clear();
    // A profile that keeps every track keeps only the one asked for by --audio.
    if (profile.AllTracks && !o.audio.empty())
        choice.audio = {o.audio};
    // A burnt-in subtitle also travels through the session's selected subtitle id. The choice then
    // keeps no subtitle list.
    if (subtitleId >= 0) {
        choice.subtitles.clear();
        choice.subtitleMode = SubtitleMode::Soft;
    }
    // Copy used only for the check. It names the selected first audio stream in hex so that the
    // plan is checked with the track that will actually be written.
    TrackChoice firstChoice = choice;
    if (firstChoice.audio.empty() && audioId >= 0)
        firstChoice.audio = {HexText(uint32_t(audioId))};
    OutputTrackPlan plan;
    if (const int status = CheckTracks(report, profile, firstChoice, first, titles.front() + 1, &plan); status != kExitOk)
        return status;
    session.SetSelectedAudioStreamId(audioId);
    session.SetSelectedSubtitleStreamId(subtitleId);

    std::error_code ec;
    // With --merge every entry goes into the first file, so only that one is checked. Without
    // --force an existing file ends the command before anything is converted.
    for (size_t i = 0; i < entries.size() && (i == 0 || !o.merge); ++i) {
        const std::string file = (std::filesystem::path(outDir) / entries[i].outputName).string();
        if (std::filesystem::exists(file, ec) && !o.force)
            return report.Fail(file + " exists (use --force to overwrite it)");
    }
    // Applied to the open handle only when --read-retries was given.
    if (o.readRetries)
        DvdSetReadRetries(session.OpenDvdHandle(), *o.readRetries);

    const bool textProgress = !o.quiet && !o.json;
    // Text progress is off with --quiet or --json.
    RunProgress progress(!textProgress);
    JsonProgress jsonProgress(report);
    FilterRegistry registry;
    RegisterDecoders(registry);
    // The pipeline's messages are those of a build that failed: the run reports the entry's
    // failure with the same text.
    ConversionPipeline pipeline(registry, {});

    // `woken` is set under `lock` by the run's wake (from the streaming threads and from the
    // run itself); this thread waits for it, at most 200 ms between progress updates.
    std::mutex lock;
    std::condition_variable wake;
    bool woken = false;
    auto notify = [&] {
        std::lock_guard guard(lock);
        woken = true;
        wake.notify_one();
    };
    ConversionRunSettings settings;
    settings.profile = profile;
    settings.video = o.video;
    settings.tracks = choice;
    settings.merge = o.merge;
    settings.outputFolder = outDir;
    settings.cpuUsagePercent = cpuUsage;
    settings.showPreview = false;
    settings.maxLoss = o.maxLoss;

    // Each lost range of an entry is told once, when the run has settled it: a warning line,
    // or with --json a "damage" line.
    const ConversionRun* watched = nullptr;
    // For each entry, how many of its lost ranges have been told so far.
    std::vector<size_t> told(entries.size(), 0);
    auto tellLosses = [&] {
        if (!watched)
            return;
        const auto& list = watched->Entries();
        for (size_t i = 0; i < list.size() && i < told.size(); ++i) {
            for (; told[i] < list[i].lost.size(); ++told[i]) {
                const LostSpan& span = list[i].lost[told[i]];
                if (o.json)
                    report.Line("{\"type\":\"damage\",\"entry\":" + JsonString(list[i].name) +
                                ",\"first_sector\":" + std::to_string(span.firstSector) +
                                ",\"last_sector\":" + std::to_string(span.lastSector) +
                                ",\"sectors\":" + std::to_string(span.sectorCount) + ",\"from\":" +
                                JsonNumber(span.from, 1) + ",\"to\":" + JsonNumber(span.to, 1) + "}");
                else
                    report.Warning(list[i].name + ": " + LostSpanText(span));
                // A warning line was printed below the progress lines, so the next update draws
                // them anew.
                progress.Interrupted();
            }
        }
    };
    // Kept rather than printed at once, and shown after the run only for several titles.
    std::string completion;
    // No finish actions from the command line: a preference set in the window must not power
    // the computer off after a scripted run.
    ConversionRun run(pipeline, session, settings, notify, [&](const std::string& text) {
        // Recognised by its opening words.
        if (text.rfind("Conversion completed", 0) == 0) {
            completion = text;
        } else if (watched && IsFailureMessage(*watched, text)) {
            tellLosses();  // the ranges first, then what they did to the title
            report.Fail(text);
        } else {
            report.Warning(text);
        }
        progress.Interrupted();
    });
    // From here on, lost ranges and failures are matched against this run's entries.
    watched = &run;

    struct sigaction action {};
    action.sa_handler = OnCancelSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt {}, oldTerm {};
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);

    // The first entry's output path, used by the start and cancel messages. With --merge it is the
    // only file.
    const std::string firstFile = (std::filesystem::path(outDir) / entries.front().outputName).string();
    // o.title is already set when --main-feature chose the title.
    if (textProgress && single)
        std::fprintf(stderr, "Converting Title_%02d%s to %s\n", o.title,
                     o.chapter ? (" chapter " + std::to_string(o.chapter)).c_str() : "", firstFile.c_str());
    else if (textProgress)
        std::fprintf(stderr, "Converting %zu titles to %s%s\n", entries.size(), outDir.c_str(),
                     o.merge ? (" (merged into " + entries.front().outputName + ")").c_str() : "");
    auto jsonUpdate = [&](bool force) {
        const int current = run.CurrentEntry();
        if (!o.json || current < 0)
            return;
        // The speed is based on the seconds finished plus the position in the current entry.
        jsonProgress.Update(run.Entries()[current].name, current + 1, int(run.Entries().size()), run.EntryFraction(),
                            run.TotalFraction(), run.DoneSeconds() + run.PositionSeconds(), force);
    };
    run.Start();
    while (!run.IsFinished() && !g_cancelled) {
        {
            std::unique_lock guard(lock);
            wake.wait_for(guard, std::chrono::milliseconds(200), [&] { return woken; });
            woken = false;
        }
        run.Pump();
        run.OnTimer();
        tellLosses();
        // While running, the updates are limited by their intervals. The last one is forced after
        // the loop.
        if (!run.IsFinished()) {
            progress.Update(run);
            jsonUpdate(false);
        }
        // An idle run with no start pending cannot move on. Leaving the loop here makes
        // `cancelled` true, so this ends with exit status 130.
        if (run.GetState() == ConversionRun::State::Idle && !run.StartPending() && !run.IsFinished())
            break;  // nothing left that could move the run on
    }
    // True when a signal or the idle break ended the loop, or when the run itself was cancelled.
    const bool cancelled = !run.IsFinished() || run.GetState() == ConversionRun::State::Cancelled;
    if (!cancelled) {
        progress.Update(run, true);
        jsonUpdate(true);
    }
    if (cancelled)
        run.Cancel();
    // Ranges settled by the cancel are told too.
    tellLosses();
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);

    // The summary: every file with the length it holds and what went into it.
    if (!completion.empty() && textProgress && !single)
        std::fprintf(stderr, "%s\n", completion.c_str());
    std::string jsonFiles;
    // A file listed for an entry but no longer on disk is left out of the summary.
    for (const FileSummary& f : SummariseFiles(run)) {
        if (!std::filesystem::exists(f.file, ec))
            continue;
        const auto size = std::filesystem::file_size(f.file, ec);
        // A file is complete when no title in it was cut short and no seconds were lost.
        const bool complete = !f.cutShort && f.lost <= 0;
        if (o.json) {
            jsonFiles += std::string(jsonFiles.empty() ? "" : ",") + "{\"file\":" + JsonString(f.file) +
                         ",\"seconds\":" + JsonNumber(f.seconds) + ",\"written_seconds\":" + JsonNumber(f.written) +
                         ",\"lost_seconds\":" + JsonNumber(f.lost, 1) + ",\"bytes\":" + std::to_string(size) +
                         ",\"titles\":" + std::to_string(f.titles) + ",\"complete\":" + (complete ? "true" : "false") +
                         "}";
            continue;
        }
        std::string line = f.file + ": " + TimeText(f.seconds);
        char mb[32];
        std::snprintf(mb, sizeof mb, ", %.1f MB", static_cast<double>(size) / 1e6);
        line += mb;
        if (o.merge)
            line += ", " + std::to_string(f.titles) + " titles";
        // The conversion time is shown only for one title converted on its own.
        if (single && f.titles == 1) {
            char took[48];
            std::snprintf(took, sizeof took, ", converted in %.1f s", progress.Elapsed());
            line += took;
        }
        if (f.lost > 0)
            line += ", " + LossSecondsText(f.lost) + " lost";
        if (f.cutShort)
            line += ", cut short";
        std::printf("%s\n", line.c_str());
    }
    int skipped = 0;
    std::string jsonFailures;
    for (const auto& e : run.Entries()) {
        if (e.status == ConversionRun::EntryStatus::Failed)
            jsonFailures += std::string(jsonFailures.empty() ? "" : ",") + "{\"entry\":" + JsonString(e.name) +
                            ",\"message\":" + JsonString(e.message) + "}";
        // Skipped entries are those the text summary calls shorter than 1 s.
        skipped += e.status == ConversionRun::EntryStatus::Skipped;
    }
    // Cancellation outranks failure, which outranks losses. Three converted titles and one failed
    // give 1.
    const int status = cancelled                 ? kExitCancelled
                       : run.FailedCount() > 0   ? kExitFailed
                       : run.LossyCount() > 0    ? kExitLosses
                                                 : kExitOk;
    if (o.json) {
        // "titles" counts every entry, whatever its status.
        report.Summary(status, "\"files\":[" + jsonFiles + "],\"converted\":" + std::to_string(run.ConvertedCount()) +
                                   ",\"titles\":" + std::to_string(run.Entries().size()) + ",\"failed\":[" +
                                   jsonFailures + "],\"skipped\":" + std::to_string(skipped) +
                                   ",\"with_losses\":" + std::to_string(run.LossyCount()) +
                                   ",\"lost_seconds\":" + JsonNumber(run.LostSeconds(), 1) +
                                   ",\"elapsed\":" + JsonNumber(progress.Elapsed(), 1));
        // Summary has marked the summary as done, so the Finish in RunConvert adds no second one.
        return status;
    }
    // The text summary of the whole run is printed only for several titles.
    if (!single) {
        std::printf("%d of %zu titles converted in %.1f s", run.ConvertedCount(), run.Entries().size(),
                    progress.Elapsed());
        if (run.FailedCount() > 0)
            std::printf(", %d failed", run.FailedCount());
        if (skipped > 0)
            std::printf(", %d skipped (shorter than 1 s)", skipped);
        if (run.LossyCount() > 0)
            std::printf(", %d with losses", run.LossyCount());
        std::printf("\n");
    }
    std::fflush(stdout);
    // With several titles the file being written is not named, since any one of them may be.
    if (cancelled)
        std::fprintf(stderr, "zaderoza-cli: cancelled; %s holds what was converted so far\n",
                     single ? firstFile.c_str() : "the file being written");
    return status;
}

// Declared here because ConvertCommand calls it before its definition.
int ConvertWithProfile(Report& report, const Options& o, FormatProfile profile);

int ConvertCommand(Report& report, const Options& o)
{
    // Damaged or cut-off pictures at a trim point are concealed by the decoders; their
    // messages are for --verbose.
    av_log_set_level(o.verbose ? AV_LOG_INFO : AV_LOG_FATAL);

    ProfileList profiles;
    UserProfileStore own;
    const std::string data =
        o.dataDir.empty() ? FindDataPath(DataFolderList("", ExecutableFolder()), "Format.xml") : o.dataDir;
    if (!LoadCatalogueAndOwnProfiles(data, "zaderoza-cli convert", profiles, own))
        return report.Fail("Load Format.xml error: no readable Format.xml in " + data);
    FormatProfile profile{};
    // Unlike `batch`, an unknown profile here exits with 1, not 2.
    if (!FindProfileByIndexOrName(profiles, o.profile, profile))
        return report.Fail("no profile '" + o.profile + "' (`zaderoza-cli profiles` lists them)");
    // A copy receives the profile's wishes, together with the options as typed, so the caller's
    // options stay unchanged.
    Options withWishes = o;
    ApplyOwnWishes(own, profile.Index, o.given, withWishes.video);
    return ConvertWithProfile(report, withWishes, profile);
}

// The profile is a copy, so --quality and --speed change it only for this conversion.
int ConvertWithProfile(Report& report, const Options& o, FormatProfile profile)
{
    if (o.quality)
        profile.Quality = *o.quality;
    // The preset is written into a fixed-size field. ParseOptions allows at most 15 characters for
    // it.
    if (!o.speed.empty())
        AssignCharField(profile.Preset, sizeof profile.Preset, o.speed);
    // --anamorphic is refused before the disc is opened when the profile has no video or its
    // container cannot keep the pixel shape.
    if (o.video.anamorphic && (!profile.VideoEnabled || !KeepsSampleAspect(profile)))
        return report.Fail("--anamorphic needs a video profile writing MKV, MP4 or MOV; '" +
                               FieldText(profile.ProfileName) + "' writes " + FieldText(profile.FormatExt),
                           kExitUsage);

    const UserFolders folders = UserFolders::FromEnvironment();
    PreferenceValues prefs = DefaultPreferences(folders);
    ReadPreferences(PreferenceStoreFile(folders.configHome), "ZaDeroza DVD Ripper", prefs);
    const int cpuUsage = o.cpuUsage.value_or(prefs.CpuUsage);
    // No existence check is made here for --out; the folder is checked just below.
    const std::string outDir = o.outDir.empty() ? prefs.OutFolder : o.outDir;
    std::error_code ec;
    if (!std::filesystem::is_directory(outDir, ec))
        return report.Fail("Invalid output directory: " + outDir);

    DiscSession session;
    std::string error;
    if (!session.LoadDisc(o.path, FieldText(profile.FormatExt), &error))
        return report.Fail(error.empty() ? "Open DVD error" : error);
    // The chosen title becomes an ordinary --title in a copy of the options, so ConvertTitles
    // treats it as a single title.
    if (o.mainFeature) {
        DvdMainFeatureBy by = kDvdMainFeatureNone;
        const int t = DvdMainFeature(session.OpenDvdHandle(), &by);
        if (t < 0)
            return report.Fail("the disc lists no title of 3 s or longer");
        Options chosen = o;
        chosen.title = t + 1;
        if (!o.quiet && !o.json)
            std::fprintf(stderr, "Main feature: Title_%02d (by %s)\n", t + 1, DvdMainFeatureByText(by));
        return ConvertTitles(chosen, profile, cpuUsage, outDir, session, report);
    }
    return ConvertTitles(o, profile, cpuUsage, outDir, session, report);
}

}  // namespace

// --help or -h anywhere prints the usage to stdout and exits before any parsing. --json is
// detected before parsing so that a usage error can also end with a JSON summary.
int RunConvert(const Args& args)
{
    bool json = false;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        json = json || a == "--json";
    }
    Report report(json);
    Options o;
    if (const std::string why = ParseOptions(args, o); !why.empty()) {
        // The usage text goes to stderr only in text mode. Finish then writes the JSON summary
        // with status "usage".
        report.Fail(why, kExitUsage);
        if (!json)
            std::fputs(kUsage, stderr);
        return report.Finish(kExitUsage);
    }
    // Finish prints a summary only when ConvertCommand returned before ConvertTitles printed its
    // own.
    return report.Finish(ConvertCommand(report, o));
}
