/*
 * Gives a disc a name. CheckDvdPath vets the path and supplies the path to open, and libdvdread
 * opens it with its log silenced. The UDF volume label is read, and the ISO 9660 label is tried
 * when the UDF one is missing or empty. The reader is closed before returning. DvdDiscName takes
 * that label when it is not empty, and otherwise uses a name taken from the path alone.
 */
#include "dvd/DvdVolumeLabel.h"

#include <cstdarg>
#include <filesystem>

#include <dvdread/dvd_reader.h>

#include "dvd/DvdPathCheck.h"

namespace {

// libdvdread's messages about the disc are the access layer's to tell, not the label's.
void Silent(void*, dvd_logger_level_t, const char*, va_list) {}
// The logger table handed to DVDOpen2, routing every libdvdread message to Silent.
const dvd_logger_cb kSilent = {Silent};

std::string Trimmed(const char* text)
{
    std::string s(text);
    // Drops trailing padding spaces: "MOVIE   " becomes "MOVIE".
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

}  // namespace

std::string DvdVolumeLabel(const std::string& path)
{
    const DvdPathCheck check = CheckDvdPath(path);
    if (!check.ok)
        return {};
    dvd_reader_t* dvd = DVDOpen2(nullptr, &kSilent, check.openPath.c_str());
    if (!dvd)
        return {};
    // Zero-filled: 32 label characters and a terminating NUL.
    char label[33] = {};
    unsigned char set[128] = {};
    std::string name;
    if (DVDUDFVolumeInfo(dvd, label, sizeof label, set, sizeof set) == 0)
        name = Trimmed(label);
    if (name.empty()) {
        char isoLabel[33] = {};
        if (DVDISOVolumeInfo(dvd, isoLabel, sizeof isoLabel, set, sizeof set) == 0)
            name = Trimmed(isoLabel);
    }
    DVDClose(dvd);
    return name;
}

std::string DvdDiscName(const std::string& path)
{
    if (std::string label = DvdVolumeLabel(path); !label.empty())
        return label;
    std::filesystem::path p = std::filesystem::path(path).lexically_normal();
    if (!p.has_filename())
        p = p.parent_path();
    std::error_code ec;
    if (!std::filesystem::is_directory(p, ec))
        return p.stem().string();  // an image file (or a device)
    // A VIDEO_TS folder goes by the folder that holds it.
    std::string name = p.filename().string();
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // "/discs/Movie/VIDEO_TS" gives "Movie"; "/media/DISC" stays "DISC".
    if (upper == "VIDEO_TS" && p.has_parent_path())
        name = p.parent_path().filename().string();
    return name;
}
