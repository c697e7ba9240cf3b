// zaderoza-cli: the DVD ripper's engine from the command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/Commands.h"

namespace {

// One subcommand: `name` is compared with the first argument, `run` gets the arguments after it,
// and `summary` is its help line, whose embedded newlines and spaces continue it under the first
// column.
struct Command {
    const char* name;
    int (*run)(const Args&);
    const char* summary;
};

// The help lists the commands in this order, and the first entry whose name matches is the one
// run.
constexpr Command kCommands[] = {
    {"scan", RunScan, "scan PATH [--json] [--ext .EXT] [--read]\n                              list the titles of a disc, folder or ISO image"},
    {"profiles", RunProfiles, "profiles [--json]           list the output profiles"},
    {"convert", RunConvert, "convert PATH --title N --profile INDEX|NAME [--out DIR] [options]\n"
                            "                              convert a title (convert --help lists the options)"},
    {"batch", RunBatch, "batch PATH... --profile INDEX|NAME [--main-feature|--all|--titles LIST] [--name T]\n"
                        "      [--out DIR] [--state FILE] [--json]\n"
                        "                              convert the discs under the paths as a queue (batch --help)"},
    {"subtitles", RunSubtitles, "subtitles PATH --title N [--track ID|LANG] [--out FILE.srt]\n"
                                "                              a title's subtitles as text (SubRip)"},
};

void PrintUsage(FILE* out)
{
    std::fprintf(out, "usage: zaderoza-cli COMMAND [ARGS]\n\ncommands:\n");
    for (const Command& c : kCommands)
        std::fprintf(out, "  %s\n", c.summary);
}

}  // namespace

int main(int argc, char** argv)
{
    // Without a command the usage goes to standard error with status 2; --help or -h prints it to
    // standard output with status 0.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // The command sees neither the program name nor its own name.
    const Args args(argv + 2, argv + argc);
    for (const Command& c : kCommands)
        if (argv[1] == std::string(c.name))
            return c.run(args);
    // Exit status 2, as for the commands' own usage errors.
    std::fprintf(stderr, "zaderoza-cli: unknown command '%s' (try --help)\n", argv[1]);
    return 2;
}
