/*
 * Builds output file names and moves finished files into place. ExpandNameTemplate fills the known
 * tokens and passes the result through SafeFileName. FreeOutputPath and CommitOutput both avoid an
 * existing name by adding " (N)": the first looks at the folder, the second tries renames that
 * refuse to replace a file. RenameNoReplace keeps that refusal on file systems without the kernel
 * flag or without hard links. CommitSideFiles takes the name CommitOutput returned and moves the
 * .srt files written beside the partial file to match it.
 */
#include "convert/OutputNames.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

constexpr size_t kMaxNameBytes = 200;

bool Refused(unsigned char c)
{
    return c < 0x20 || c == 0x7f || std::strchr("/\\:*?\"<>|", c) != nullptr;
}

// Tries one rename without replacing: 0, EEXIST, or another errno.
int RenameNoReplace(const std::string& from, const std::string& to)
{
    // With RENAME_NOREPLACE the kernel itself refuses, with EEXIST, to replace a target that
    // exists, so no other writer can come in between.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    // Only the errors meaning the flag is unsupported fall through to the fallbacks; EEXIST and
    // real failures go back as they are.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
        return err;
    // A file system without the flag: a hard link fails on an existing name too.
    if (link(from.c_str(), to.c_str()) == 0) {
        // The link already gives the file its new name; removing the old name completes the move.
        unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    // Nor links (FAT): look, then rename; another writer could slip in between.
    std::error_code ec;
    if (std::filesystem::exists(to, ec))
        return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string TodayText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // "YYYY-MM-DD" is ten characters plus the terminator, well inside 16 for a four-digit year.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::string ExpandNameTemplate(const std::string& nameTemplate, const NameFields& fields)
{
    char number[16];
    // Pads to at least two digits: 1 gives "01", 12 stays "12", 123 stays "123".
    std::snprintf(number, sizeof number, "%02d", fields.n);
    const std::pair<const char*, std::string> tokens[] = {
        {"{disc}", fields.disc},       {"{title}", fields.title},     {"{n}", number},
        {"{lang}", fields.lang.empty() ? "und" : fields.lang},       {"{profile}", fields.profile},
        {"{date}", fields.date.empty() ? TodayText() : fields.date},
    };
    std::string out;
    // At each '{' the tokens are tried in order and the first whose whole text matches there is
    // copied in. Anything else is copied one character at a time, so an unknown "{foo}" stays as
    // written.
    for (size_t i = 0; i < nameTemplate.size();) {
        bool replaced = false;
        if (nameTemplate[i] == '{') {
            for (const auto& [token, value] : tokens) {
                if (nameTemplate.compare(i, std::strlen(token), token) == 0) {
                    out += value;
                    i += std::strlen(token);
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += nameTemplate[i++];
    }
    std::string safe = SafeFileName(out);
    // SafeFileName gives "_" for an empty or wholly refused text. The title stands in only when
    // the expansion itself was empty, so a template expanding to "..." keeps its "_".
    return safe == "_" && out.empty() ? SafeFileName(fields.title) : safe;
}

std::string SafeFileName(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text)
        out += Refused(c) ? '_' : static_cast<char>(c);
    // Leading dots and spaces go before the cut, so the 200 bytes count from the first kept
    // character.
    const size_t first = out.find_first_not_of(". ");
    out = first == std::string::npos ? std::string() : out.substr(first);
    if (out.size() > kMaxNameBytes) {
        size_t cut = kMaxNameBytes;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. Stepping back until out[cut] is
        // not one makes resize keep only whole characters. Example: a three-byte character at
        // bytes 199 to 201 moves cut to 199.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;  // not inside a UTF-8 sequence
        out.resize(cut);
    }
    // Trailing dots and spaces are trimmed after the cut, because the cut can leave new ones at
    // the end.
    while (!out.empty() && (out.back() == '.' || out.back() == ' '))
        out.pop_back();
    return out.empty() ? "_" : out;
}

std::string FreeOutputPath(const std::string& folder, const std::string& name, const std::string& extension,
                           const std::set<std::string>& claimed)
{
    std::error_code ec;
    // No upper bound: n = 1 is the bare name, then " (2)", " (3)", and so on. symlink_status looks
    // at a link itself, so a link whose target is missing still occupies its name.
    for (int n = 1;; ++n) {
        const std::string file = name + (n == 1 ? "" : " (" + std::to_string(n) + ")") + extension;
        const std::string path = (std::filesystem::path(folder) / file).string();
        if (!claimed.count(path) && !std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
            return path;
    }
}

std::string PartialOutputPath(const std::string& finalPath)
{
    const std::filesystem::path p(finalPath);
    return (p.parent_path() / ("." + p.stem().string() + ".part" + p.extension().string())).string();
}

std::string CommitOutput(const std::string& partial, const std::string& finalPath, bool replace, std::string* error)
{
    // With replace, an existing target is overwritten and no " (N)" name is tried.
    if (replace) {
        std::error_code ec;
        std::filesystem::rename(partial, finalPath, ec);
        if (!ec)
            return finalPath;
        if (error)
            *error = "cannot rename " + partial + " to " + finalPath + ": " + ec.message();
        return {};
    }
    const std::filesystem::path p(finalPath);
    // Up to 9999 names are tried. Only EEXIST moves on to the next; any other error ends the
    // commit with an empty path.
    for (int n = 1; n < 10000; ++n) {
        const std::string target =
            n == 1 ? finalPath
                   : (p.parent_path() / (p.stem().string() + " (" + std::to_string(n) + ")" + p.extension().string()))
                         .string();
        const int err = RenameNoReplace(partial, target);
        if (err == 0)
            return target;
        if (err != EEXIST) {
            if (error)
                *error = "cannot rename " + partial + " to " + target + ": " + std::strerror(err);
            return {};
        }
    }
    if (error)
        *error = "no free name beside " + finalPath;
    return {};
}

std::vector<std::string> CommitSideFiles(const std::string& partial, const std::string& written, bool replace)
{
    const std::filesystem::path from(partial), to(written);
    // Example: ".Title_01.part." for ".Title_01.part.mp4".
    const std::string prefix = from.stem().string() + ".";
    std::vector<std::string> left;
    std::error_code ec;
    // Matches are gathered before any rename, so the folder is not changed while it is being
    // iterated.
    std::vector<std::filesystem::path> found;
    for (const auto& item : std::filesystem::directory_iterator(from.parent_path(), ec)) {
        const std::string name = item.path().filename().string();
        // The length test needs at least one character between the prefix and ".srt".
        // ".Title_01.part.en.srt" matches, and the partial file itself never does.
        if (name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".srt") == 0)
            found.push_back(item.path());
    }
    for (const std::filesystem::path& side : found) {
        // Starting one byte early keeps the dot. The target is the written file's stem plus that
        // rest, "Title_01.en.srt".
        const std::string rest = side.filename().string().substr(prefix.size() - 1);  // ".en.srt"
        const std::string target = (to.parent_path() / (to.stem().string() + rest)).string();
        int err = 0;
        if (replace) {
            std::filesystem::rename(side, target, ec);
            err = ec ? ec.value() : 0;
        } else {
            err = RenameNoReplace(side.string(), target);
        }
        // Each side file is tried whatever happened to earlier ones; those that stayed are
        // returned under their old paths.
        if (err != 0)
            left.push_back(side.string());
    }
    return left;
}
