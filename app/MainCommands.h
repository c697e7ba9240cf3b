// What the main window's commands compute, without a window: the title a "Source file" text
// names, the seek slider's value and the position it asks for, the snapshot file name, and
// the discs the "Load DVD" command offers.
// Threads: any; nothing is shared.
#pragma once

#include <ctime>
#include <string>
#include <vector>

// The title index (from 0) that a "Source file" text names: n - 1 for "Title_%02d" or
// "Chapter_%02d_%02d" (the first of the two numbers); -1 when the text names no title
// ("VIDEO_TS", empty).
int TitleFromSourceText(const std::string& text);

// The seek slider's value (0 ... 1000) for the position c of a title of d seconds:
// c x 1000 / d cut to an integer (c = 0 and d = 1 when the player cannot tell, d <= 0).
int SliderValue(double current, double duration);
// The position (seconds) the slider at p (0 ... 1000) asks for in a title of d seconds
// (d = 1 when the player cannot tell).
double SeekSeconds(double duration, int position);

// folder + "/" + local time as "%Y-%m-%d %H-%M-%S" + "." + image type.
std::string SnapshotFileName(const std::string& folder, const std::tm& local, const std::string& imageType);

// A disc the "Load DVD" command offers: an optical drive or a mounted disc.
struct DiscSource {
    std::string path;    // "/dev/sr0" or the mount point
    std::string label;   // what the user reads: "/dev/sr0 (optical drive)", "/media/cdrom (DVD_LABEL)"
};
// The optical drives among the names of `devFolder` ("sr0", "sr1", ...; sorted by number) and
// the mounted discs of a mount table in /proc/mounts form: file systems iso9660 or udf, and
// a mount point under /media, /mnt or /run/media that holds a VIDEO_TS folder (checked with
// `hasVideoTs`). Escapes of the
// mount table (\040 for a blank) are undone.
std::vector<DiscSource> FindDiscSources(const std::vector<std::string>& devNames, const std::string& devFolder,
                                        const std::string& mountTable, bool (*hasVideoTs)(const std::string& folder));
// The same for this machine: /dev and /proc/self/mounts.
std::vector<DiscSource> FindDiscSourcesHere();
