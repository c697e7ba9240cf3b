// zaderoza-cli subtitles PATH --title N [--track ID|LANG|cc|cc3] [--out FILE.srt] [--threads N]:
// a title's subtitles as a SubRip file, read from the disc's subpictures or from the closed
// captions in its video's user data, without converting the pictures (no video is decoded).
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/Commands.h"
#include "convert/SubtitleText.h"
#include "convert/TrackPlan.h"
#include "filters/RegisterDecoders.h"
#include "titles/DiscSession.h"

namespace {

// Help text: printed to standard output for --help, to standard error when the path or --title is
// missing, and after the message for an unknown option.
constexpr const char* kUsage =
    "usage: zaderoza-cli subtitles PATH --title N [--track ID|LANG|cc|cc3] [--out FILE.srt] [--threads N]\n"
    "  --title N          the title, as scan lists it (Title_01 is 1)\n"
    "  --track ID|LANG    the subtitle stream by id (0xbd21, 0x21) or language (fr, fra, French);\n"
    "                     the title's first one by default\n"
    "  --track cc|cc3     the closed captions of the video (cc: CC1, cc3: CC3)\n"
    "  --out FILE.srt     where the text goes (standard output by default)\n"
    "  --threads N        recognisers at once (1 to 8; 2 by default)\n";

// It is also read at the end, where a set flag turns a finished write into exit status 130.
std::atomic<bool> g_cancel{false};  // set by SIGINT/SIGTERM; the read ends early

// Only stores into the atomic flag. It is installed just for the time of the read, so a signal
// outside the read ends the program as usual.
void OnSignal(int)
{
    g_cancel.store(true);
}

}  // namespace

// Parses the options, opens the disc, picks the stream, reads the cues and writes them as SubRip.
// Returns 2 for a usage error, 1 when the disc, the title, the stream, the read or the write
// fails, 130 after a cancelled read, else 0.
int RunSubtitles(const Args& args)
{
    std::string path, track, out;
    int title = 0, threads = 2;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the option's argument by moving the loop index past it. It is false when the
        // option is the last argument, e.g. args {"--out"}: i + 1 = 1 is not below the size of 1.
        auto value = [&](std::string* v) {
            if (i + 1 >= args.size())
                return false;
            *v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--title") {
            // atoi gives 0 for text that is not a number, so "--title x" fails the lower bound
            // just as "--title 0" does.
            if (!value(&v) || (title = std::atoi(v.c_str())) < 1 || title > 99) {
                std::fprintf(stderr, "zaderoza-cli: --title takes a title number from 1 to 99\n");
                return 2;
            }
        } else if (a == "--track") {
            if (!value(&track)) {
                std::fprintf(stderr, "zaderoza-cli: --track takes a stream id or a language\n");
                return 2;
            }
        } else if (a == "--out") {
            if (!value(&out)) {
                std::fprintf(stderr, "zaderoza-cli: --out takes a file name\n");
                return 2;
            }
        } else if (a == "--threads") {
            if (!value(&v) || (threads = std::atoi(v.c_str())) < 1 || threads > 8) {
                std::fprintf(stderr, "zaderoza-cli: --threads takes a number from 1 to 8\n");
                return 2;
            }
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "zaderoza-cli: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else if (path.empty()) {
            path = a;
        } else {
            std::fprintf(stderr, "zaderoza-cli: subtitles takes one path\n");
            return 2;
        }
    }
    // Every accepted --title is at least 1, so 0 here means --title was never given.
    if (path.empty() || title == 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    DiscSession session;
    std::string error;
    if (!session.OpenDisc(path, &error)) {
        std::fprintf(stderr, "zaderoza-cli: %s\n", error.c_str());
        return 1;
    }
    const DvdHandle disc = session.OpenDvdHandle();
    DvdTitleInfo record{};
    // Titles are numbered from 1 on the command line (Title_01 is 1) and from 0 for the disc
    // calls.
    if (!DvdGetTitleInfo(disc, title - 1, &record)) {
        std::fprintf(stderr, "zaderoza-cli: the disc has no title %d\n", title);
        return 1;
    }
    int32_t streamId = -1;
    // Caption tracks are checked before the subtitle count, so cc and cc3 work on a title without
    // any subpicture stream.
    if (track == "cc" || track == "cc1" || track == "CC" || track == "CC1") {
        streamId = kClosedCaptionsCC1;
    } else if (track == "cc3" || track == "CC3") {
        streamId = kClosedCaptionsCC3;
    } else if (record.subtitleCount <= 0) {
        std::fprintf(stderr, "zaderoza-cli: title %d has no subtitles\n", title);
        return 1;
    } else if (track.empty()) {
        streamId = int32_t(record.subtitleStreamId[0]);
    } else {
        // The count is capped at kDvdMaxStreams so the search stays inside the title's stream
        // arrays; a negative result means no id or language matched.
        streamId = FindTitleStream(track, record.subtitleStreamId, record.subtitleLanguage,
                                   std::min(record.subtitleCount, kDvdMaxStreams));
        if (streamId < 0) {
            std::fprintf(stderr, "zaderoza-cli: title %d has no subtitle stream '%s'\n", title, track.c_str());
            return 1;
        }
    }

    FilterRegistry registry;
    RegisterDecoders(registry);
    // The handlers let Ctrl-C or SIGTERM stop the read through g_cancel; the defaults come back
    // before the output is written.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    SubtitleTextResult result;
    const bool ok = ReadSubtitleText(registry, disc, title - 1, streamId, threads, {}, &g_cancel, &result);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Warnings are printed even when the read failed, before its error.
    for (const std::string& w : result.warnings)
        std::fprintf(stderr, "zaderoza-cli: warning: %s\n", w.c_str());
    if (!ok) {
        std::fprintf(stderr, "zaderoza-cli: %s\n", result.error.c_str());
        return 1;
    }
    const std::string srt = FormatSrt(result.cues);
    if (out.empty()) {
        // Nothing else goes to standard output, so the output can be redirected straight to a .srt
        // file.
        std::fwrite(srt.data(), 1, srt.size(), stdout);
    } else {
        FILE* f = std::fopen(out.c_str(), "wb");
        // A failed open, a short write and a failed close all give the same message and status 1.
        if (!f || std::fwrite(srt.data(), 1, srt.size(), f) != srt.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "zaderoza-cli: cannot write %s\n", out.c_str());
            return 1;
        }
        // The summary goes to standard error so it never mixes with the text.
        std::fprintf(stderr, "zaderoza-cli: %s: %zu subtitles from %lld units\n", out.c_str(), result.cues.size(),
                     (long long)result.units);
    }
    // A cancelled read still writes the cues it reached, then exits with 130 (128 plus SIGINT's
    // number 2).
    return g_cancel.load() ? 130 : 0;
}
