/*
 * Helpers behind the main window's commands that need no window: reading a title index out of a
 * source text, mapping a play position to the slider's 0 ... 1000 scale and back, building a
 * snapshot file name, and listing the discs "Load DVD" offers. FindDiscSources works only on the
 * data it is handed (device names, a mount table text, a VIDEO_TS probe); FindDiscSourcesHere
 * supplies that data from /dev and /proc/self/mounts.
 */
#include "app/MainCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <sys/stat.h>

#include "profiles/AppPaths.h"

int TitleFromSourceText(const std::string& text)
{
    int title = 0;
    int chapter = 0;
    // Once "Title" occurs, the text is read only as a title. "Title_03" gives 2, while "Title_xx"
    // gives -1 and "Chapter" is not tried. %02d reads at most two digits.
    if (const size_t at = text.find("Title"); at != std::string::npos) {
        if (std::sscanf(text.c_str() + at, "Title_%02d", &title) == 1 && title > 0)
            return title - 1;
        return -1;
    }
    if (const size_t at = text.find("Chapter"); at != std::string::npos) {
        // Only the first number has to convert, so "Chapter_02_05" and "Chapter_02" both give 1.
        if (std::sscanf(text.c_str() + at, "Chapter_%02d_%02d", &title, &chapter) >= 1 && title > 0)
            return title - 1;
    }
    return -1;
}

int SliderValue(double current, double duration)
{
    // The negated test also catches NaN and negative durations.
    if (!(duration > 0)) {
        current = 0;
        duration = 1;
    }
    const double v = current * 1000.0 / duration;
    // This also catches a negative or NaN ratio. Example: 30 s of 120 s gives 250, and 130 s of
    // 120 s is held at 1000.
    if (!(v > 0))
        return 0;
    return v >= 1000.0 ? 1000 : static_cast<int>(v);
}

double SeekSeconds(double duration, int position)
{
    if (!(duration > 0))
        duration = 1;
    // Example: the slider at 250 in a 120 s title asks for 30 s. With an unknown duration, the
    // result is position / 1000 seconds.
    return duration * position / 1000.0;
}

std::string SnapshotFileName(const std::string& folder, const std::tm& local, const std::string& imageType)
{
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
    std::string name = folder;
    // An empty folder adds no slash, so the name is just the stamp and the extension.
    if (!name.empty() && name.back() != '/')
        name += '/';
    return name + stamp + "." + imageType;
}

namespace {

// Undoes the octal escapes of a mount table field ("\040" is a blank).
std::string Unescape(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                // Three octal digits become one byte: "A\101" gives "AA". A backslash without
                // three octal digits after it is kept as it is.
                out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool HasVideoTsHere(const std::string& folder)
{
    struct stat st {};
    // Either spelling counts. stat follows links, and the path must be a directory.
    for (const char* name : {"/VIDEO_TS", "/video_ts"})
        if (stat((folder + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return true;
    return false;
}

} // namespace

std::vector<DiscSource> FindDiscSources(const std::vector<std::string>& devNames, const std::string& devFolder,
                                        const std::string& mountTable, bool (*hasVideoTs)(const std::string& folder))
{
    std::vector<std::pair<int, std::string>> drives;
    for (const std::string& name : devNames) {
        // Only "sr" followed by digits counts. "sr0" and "sr12" pass; "sr", "sra" and "sda" do
        // not.
        if (name.size() < 3 || name.compare(0, 2, "sr") != 0 ||
            !std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        drives.emplace_back(std::atoi(name.c_str() + 2), name);
    }
    // Sorting goes by number first, so sr2 comes before sr10, which a plain name sort would
    // reverse.
    std::sort(drives.begin(), drives.end());
    std::vector<DiscSource> sources;
    for (const auto& [number, name] : drives) {
        const std::string path = devFolder + "/" + name;
        sources.push_back({path, path + " (optical drive)"});
    }
    std::istringstream lines(mountTable);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type))
            continue;
        // The mount point is unescaped before the checks below, so the prefix tests, the duplicate
        // test and the label all see the real path.
        mountPoint = Unescape(mountPoint);
        const bool discType = type == "iso9660" || type == "udf";
        const bool pseudo = type == "proc" || type == "sysfs" || type == "devtmpfs" || type == "cgroup2" ||
                            type == "devpts" || type == "mqueue" || type == "debugfs" || type == "tracefs";
        if (pseudo || mountPoint == "/")
            continue;
        // Only removable media places are looked into: a network mount may not answer.
        const bool removablePlace = mountPoint.rfind("/media/", 0) == 0 || mountPoint.rfind("/mnt/", 0) == 0 ||
                                    mountPoint.rfind("/run/media/", 0) == 0;
        // iso9660 and udf mounts are taken wherever they are. Other file systems are taken only in
        // a removable place, only when a probe is given, and only when the probe finds VIDEO_TS.
        if (!discType && !(removablePlace && hasVideoTs && hasVideoTs(mountPoint)))
            continue;
        // A mount point listed already, such as the same disc mounted twice, is added once.
        if (std::any_of(sources.begin(), sources.end(), [&](const DiscSource& s) { return s.path == mountPoint; }))
            continue;
        const size_t slash = mountPoint.find_last_of('/');
        const std::string name = slash == std::string::npos ? mountPoint : mountPoint.substr(slash + 1);
        // The label is the last path part: "/media/cdrom" reads "/media/cdrom (cdrom)". A mount
        // point ending in "/" has an empty last part and is labelled with its unescaped device.
        sources.push_back({mountPoint, mountPoint + " (" + (name.empty() ? Unescape(device) : name) + ")"});
    }
    return sources;
}

std::vector<DiscSource> FindDiscSourcesHere()
{
    std::vector<std::string> names;
    // If /dev cannot be opened, no drives are listed, but mounted discs still are. "." and ".."
    // fail the name test.
    if (DIR* dir = opendir("/dev")) {
        while (const dirent* e = readdir(dir))
            names.emplace_back(e->d_name);
        closedir(dir);
    }
    std::string mounts;
    ReadWholeFile("/proc/self/mounts", mounts);
    return FindDiscSources(names, "/dev", mounts, HasVideoTsHere);
}
