// Sub-commands of zaderoza-cli. Each takes the arguments after its own name and returns the
// process exit status; errors go to stderr as one line.
#pragma once

#include <string>
#include <vector>

using Args = std::vector<std::string>;

// Exit statuses of `convert` and `batch`, as --help and the README list them.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;     // the disc, a title, a track or the output failed
inline constexpr int kExitUsage = 2;      // the command line cannot be carried out
inline constexpr int kExitLosses = 3;     // converted, but a title lost parts to unreadable sectors
inline constexpr int kExitCancelled = 130;

int RunScan(const Args& args);
int RunProfiles(const Args& args);
int RunConvert(const Args& args);
// cli/BatchCommand.cpp
int RunBatch(const Args& args);
// cli/SubtitlesCommand.cpp
int RunSubtitles(const Args& args);
