/*
 * Reads and writes the remembered profile selection, two integers under one section of a small INI
 * file. The file is edited line by line, so other sections, keys and comments survive a write.
 * ReadIniInt and SetIniValue parse alike: section headers switch an in-section flag, and key=value
 * lines are matched with letter case ignored. WriteSettingIni reads the existing text, replaces or
 * inserts both values in turn and writes the result as a whole; a missing key reads as 0.
 */
#include "profiles/SettingIni.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "profiles/AppPaths.h"
#include "profiles/TextCase.h"

namespace {

constexpr const char* kSection = "SETTING";
constexpr const char* kCategoryKey = "DEFULTID";
constexpr const char* kEntryKey = "DEFULTSUBID";

std::string Trim(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    size_t e = text.find_last_not_of(" \t\r");
    return text.substr(b, e - b + 1);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    // A final newline yields no empty last line: "a\nb\n" gives two lines; "\r\n" endings lose
    // their '\r', and empty text gives none.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

// Every line gets '\n', so a round trip through Lines turns "\r\n" into "\n" and adds a final
// newline when the text had none.
std::string Join(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// "[name]" gives name; anything else is not a section header.
bool SectionName(const std::string& line, std::string& name)
{
    std::string t = Trim(line);
    // Text after ']' is ignored, so "[A] x" is section A; "[]" gives an empty name, and "[abc" is
    // no header.
    if (t.size() < 2 || t.front() != '[')
        return false;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

// "key=value" gives key and value, trimmed.
bool KeyValue(const std::string& line, std::string& key, std::string& value)
{
    // The split is at the first '=', so values may contain '='; a line whose key is empty is not a
    // key line.
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return !key.empty();
}

// Leading decimal integer with an optional sign; no digits give 0; clamped to 32 bits.
int32_t LeadingInt(const std::string& text)
{
    // No white space is skipped here because KeyValue has already trimmed the value.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Clamping at 2^31 keeps the sum small and lets "-2147483648" come out exactly; larger
        // negatives give INT32_MIN and larger positives INT32_MAX.
        if (magnitude > 1LL << 31)
            magnitude = 1LL << 31;
    }
    long long v = negative ? -magnitude : magnitude;
    if (v > INT32_MAX)
        v = INT32_MAX;
    return static_cast<int32_t>(v);
}

} // namespace

std::string SettingIniFolder(const std::string& executableFolder, const std::string& configRoot)
{
    // The executable's folder is used when it is writable; otherwise a fixed subfolder of
    // configRoot, which WriteSettingIni creates when needed.
    if (IsWritableFolder(executableFolder))
        return executableFolder;
    return configRoot + "/ZaDeroza";
}

std::string SettingIniPath(const std::string& executableFolder, const std::string& configRoot)
{
    return SettingIniFolder(executableFolder, configRoot) + "/setting.ini";
}

int32_t ReadIniInt(const std::string& text, const std::string& section, const std::string& key)
{
    bool inSection = false;
    for (const std::string& line : Lines(text)) {
        std::string name, k, v;
        if (SectionName(line, name)) {
            // Each header resets the flag, so a key counts only inside a matching section, and the
            // first match in file order wins even when the section appears twice.
            inSection = SameTextIgnoringCase(name, section);
        } else if (inSection && KeyValue(line, k, v) && SameTextIgnoringCase(k, key)) {
            return LeadingInt(v);
        }
    }
    // A missing section or key reads the same as a stored 0.
    return 0;
}

std::string SetIniValue(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value)
{
    std::vector<std::string> lines = Lines(text);
    bool inSection = false;
    bool sectionFound = false;
    size_t insertAt = 0;   // after the last non-blank line of the section
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name, k, v;
        if (SectionName(lines[i], name)) {
            // Only the first matching section is edited: the scan stops at the next header after
            // it.
            if (inSection)
                break;
            inSection = SameTextIgnoringCase(name, section);
            if (inSection) {
                sectionFound = true;
                // Set just after the header, so a section with no lines yet gets the new key
                // directly below it.
                insertAt = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (KeyValue(lines[i], k, v) && SameTextIgnoringCase(k, key)) {
            // The existing key's spelling is kept, and the line is rewritten as key=value, without
            // the spaces around '='.
            lines[i] = k + "=" + value;
            return Join(lines);
        }
        // Blank lines do not move insertAt, so a new key goes after the section's last non-blank
        // line, before the blank lines that part it from the next section.
        if (!Trim(lines[i]).empty())
            insertAt = i + 1;
    }
    if (sectionFound) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), key + "=" + value);
    } else {
        // When there is no such section, it is appended at the end together with the key.
        lines.push_back("[" + section + "]");
        lines.push_back(key + "=" + value);
    }
    return Join(lines);
}

ProfileSelection ReadSettingIni(const std::string& path)
{
    ProfileSelection selection;
    std::string text;
    if (!ReadWholeFile(path, text))
        return selection;
    selection.categoryId = ReadIniInt(text, kSection, kCategoryKey);
    selection.subId = ReadIniInt(text, kSection, kEntryKey);
    return selection;
}

bool WriteSettingIni(const std::string& path, const ProfileSelection& selection)
{
    size_t slash = path.rfind('/');
    // slash > 0 skips creating folders for a file directly under the root.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return false;
    std::string text;
    ReadWholeFile(path, text);   // a missing file starts empty
    char number[16];
    // 16 chars hold the "%d" text of any int, which is at most 11 chars.
    std::snprintf(number, sizeof number, "%d", selection.categoryId);
    // The second call sees the first one's result, so a new section is created once and both keys
    // land in it.
    text = SetIniValue(text, kSection, kCategoryKey, number);
    std::snprintf(number, sizeof number, "%d", selection.subId);
    text = SetIniValue(text, kSection, kEntryKey, number);
    return WriteFileAtomically(path, text);
}
