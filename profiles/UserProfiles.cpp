/*
 * Turns a list of user profiles into the text of MyProfiles.xml and back, and keeps that list in
 * step with the file through UserProfileStore. Reading walks the Profile elements with the XML
 * cursor, reads each profile's settings through ReadProfileSettings and then its wishes, and skips
 * entries whose name or values fail the checks. It then hands out numbers: usable, unique ids are
 * kept and the rest get the lowest free ones. Add, Rename and Remove each build a changed copy of
 * the list and write it through Save, and they replace m_profiles only when the write succeeds.
 * m_nextNumber rises past every number used and is written as the root's next attribute, so
 * numbers are reused only once kMaxUserProfiles of them have been given.
 */
#include "profiles/UserProfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "profiles/AppPaths.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/TextCase.h"
#include "xml/XmlDocument.h"

namespace {

constexpr const char* kFileName = "MyProfiles.xml";
constexpr const char* kRootName = "MyProfiles";

// A whole decimal number of 0 .. 9 digits (an attribute or a wish); false for anything else.
bool SmallNumber(const std::u16string& text, int32_t& value)
{
    // Nine digits at most keep the value below 1,000,000,000, within int32_t, so the loop cannot
    // overflow; a sign such as in "-1" or "+5" is not a digit and is refused.
    if (text.empty() || text.size() > 9)
        return false;
    // value is written even when a later character fails, so callers use it only when the result
    // is true.
    value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

// Replaces the five XML special characters with entities so a name like A&B "1" survives inside
// the double-quoted value attribute; every other byte, UTF-8 included, is copied as it is.
std::string Escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Trimmed(const std::string& text)
{
    // Only spaces and tabs are stripped; a string of nothing else gives "", which callers treat as
    // no name.
    const size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    // The length runs from the first kept byte to the last one inclusive: "  Mine\t" has b = 2 and
    // last = 5, giving 4 bytes, "Mine".
    return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

// UTF-8 text as UTF-16; a byte that starts no sequence of its own becomes U+FFFD.
std::u16string Utf16(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
        // continuation byte or a byte of 0xF8 and above gives 0 and fails below.
        const size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        char32_t cp = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
        // A sequence cut off by the end of the text fails as well.
        bool ok = length > 0 && i + length <= text.size();
        for (size_t k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // After a failure only the one lead byte is consumed, so the byte after it is tried as the
        // start of a new sequence.
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        // Code points above the BMP become a surrogate pair: U+1F600 less 0x10000 is 0xF600,
        // giving high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += length;
    }
    return out;
}

void SetProfileName(FormatProfile& profile, const std::string& name)
{
    // NameProblem refuses a name whose UTF-16 length reaches the field's size, so the names that
    // Add and Rename store leave at least one unit of the field spare.
    AssignUtf16Field(profile.ProfileName, std::size(profile.ProfileName), Utf16(name));
}

// Why a name's form does not do ("": it does), whoever has it.
std::string NameFormProblem(const std::string& name)
{
    // all_of is also true for an empty name, so callers test for an empty name before calling
    // this.
    if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return "A name of digits only would be taken for a profile number: add a letter.";
    // The unsigned cast lets UTF-8 bytes of 0x80 and above through; only bytes below 0x20 and DEL
    // count as control characters, and the two characters "/n" are refused as well.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }) ||
        name.find("/n") != std::string::npos)
        return "The name cannot hold line breaks, tabs or \"/n\".";
    return {};
}

// Accumulates the file's text. Each setting becomes one empty element with its escaped value in an
// attribute: Value("Width", 640) adds     <Width value="640"/> on a line of its own.
class Writer {
public:
    void Value(const char* name, const std::string& value)
    {
        m_text += "    <";
        m_text += name;
        m_text += " value=\"" + Escaped(value) + "\"/>\n";
    }
    void Value(const char* name, int32_t value) { Value(name, std::to_string(value)); }
    // Mutable access so that the caller writes the prolog, the root and the Profile tags straight
    // into the text.
    std::string& Text() { return m_text; }

private:
    std::string m_text;
};

// Reads the wishes that follow the profile's settings (each optional, in this order).
void ReadWishes(CXmlDocument& doc, SettingsWishes& wishes)
{
    // A wish that is missing, or whose value is not a plain number, leaves its field as it was.
    auto read = [&doc](const char16_t* name, int32_t& value) {
        if (!doc.FindNextChild(name) || !doc.EnterElement())
            return false;
        const bool ok = SmallNumber(doc.GetAttribute(u"value"), value);
        // Pairs with the EnterElement above, so the next search starts again from the Profile
        // element.
        doc.LeaveElement();
        return ok;
    };
    int32_t value = 0;
    if (read(u"SourceFrameRate", value))
        wishes.sourceFrameRate = value != 0;
    if (read(u"Anamorphic", value))
        wishes.anamorphic = value != 0;
    if (read(u"Deinterlace", value))
        wishes.deinterlace = std::clamp(value, 0, 2);
    if (read(u"Detelecine", value))
        wishes.detelecine = std::clamp(value, 0, 2);
}

} // namespace

std::string UserProfilesFile(const std::string& configHome)
{
    // configHome is joined as it is given, so a trailing slash in it gives a doubled slash.
    return configHome + "/ZaDeroza/" + kFileName;
}

std::string UserProfilesText(const std::vector<UserProfile>& profiles, int32_t next)
{
    // next is raised past every number written: numbers 0 and 3 with next 2 give next="4", so a
    // reader never hands out a number still in the file.
    for (const UserProfile& user : profiles)
        next = std::max(next, user.number + 1);
    Writer w;
    w.Text() = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<!-- Profiles of one's own, saved by ZaDeroza's settings dialog. Shaped like Format.xml: the\n"
               "     settings of a Profile are read in the order written here. -->\n";
    w.Text() += std::string("<") + kRootName + " next=\"" + std::to_string(next) + "\">\n";
    for (const UserProfile& user : profiles) {
        const FormatProfile& p = user.profile;
        w.Text() += "  <Profile id=\"" + std::to_string(user.number) + "\">\n";
        w.Value("ProfileName", FieldText(p.ProfileName));
        w.Value("FormatExt", FieldText(p.FormatExt));
        // An empty encoder name is what turns a group off when the file is read.
        w.Value("VideoCodecName", p.VideoEnabled ? FieldText(p.VideoCodecName) : std::string());
        w.Value("Width", p.Width);
        w.Value("Height", p.Height);
        w.Value("FrameRate", p.FrameRate);
        w.Value("VideoBitRate", p.VideoBitRate);
        w.Value("AudioCodecName", p.AudioEnabled ? FieldText(p.AudioCodecName) : std::string());
        w.Value("SampleRate", p.SampleRate);
        w.Value("AudioBitRate", p.AudioBitRate);
        w.Value("Channel", p.Channel);
        w.Value("Resolutions", FieldText(p.Resolutions));
        w.Value("FrameRates", FieldText(p.FrameRates));
        w.Value("VideoCodecs", FieldText(p.VideoCodecs));
        w.Value("VideoBitRates", FieldText(p.VideoBitRates));
        w.Value("SampleRates", FieldText(p.SampleRates));
        w.Value("Channels", FieldText(p.Channels));
        w.Value("AudioCodecs", FieldText(p.AudioCodecs));
        w.Value("AudioBitRates", FieldText(p.AudioBitRates));
        w.Value("Quality", p.Quality);
        w.Value("Preset", FieldText(p.Preset));
        w.Value("Qualities", FieldText(p.Qualities));
        w.Value("Presets", FieldText(p.Presets));
        w.Value("KeepSource", p.KeepSource);
        w.Value("AllTracks", p.AllTracks);
        w.Value("StreamCopy", p.StreamCopy);
        // The wishes follow every setting because ReadWishes reads them only after
        // ReadProfileSettings has taken the settings.
        w.Value("SourceFrameRate", user.wishes.sourceFrameRate ? 1 : 0);
        w.Value("Anamorphic", user.wishes.anamorphic ? 1 : 0);
        // The same clamp is used when reading, so the file never holds a value that the reader
        // would change.
        w.Value("Deinterlace", std::clamp(user.wishes.deinterlace, 0, 2));
        w.Value("Detelecine", std::clamp(user.wishes.detelecine, 0, 2));
        w.Text() += "  </Profile>\n";
    }
    w.Text() += std::string("</") + kRootName + ">\n";
    return w.Text();
}

std::string ProfileValuesProblem(const FormatProfile& p)
{
    if (!p.VideoEnabled && !p.AudioEnabled)
        return "it has neither video nor sound";
    // A leading dot and at least one more character are needed: ".mp4" passes, while "." and "mp4"
    // fail.
    if (FieldText(p.FormatExt).size() < 2 || p.FormatExt[0] != u'.')
        return "its file extension is missing";
    // Only the enabled groups are checked, so a sound-only profile may keep any picture values.
    if (p.VideoEnabled) {
        if (p.Width < 16 || p.Height < 16 || p.Width > kMaxOutputSide || p.Height > kMaxOutputSide)
            return "its picture size is not one a file can have";
        if (p.FrameRate < 1000 || p.FrameRate > 240000)
            return "its frame rate is not one a file can have";
        // Bit rates are bounded only from below, so 0 passes; quality must lie in 0 .. 63.
        if (p.VideoBitRate < 0 || p.Quality < 0 || p.Quality > 63)
            return "its video bit rate or quality is out of range";
    }
    if (p.AudioEnabled) {
        if (p.SampleRate < 8000 || p.SampleRate > 192000)
            return "its sample rate is not one a file can have";
        if (p.Channel < 1 || p.Channel > 8)
            return "its channel count is not one a file can have";
        if (p.AudioBitRate < 0)
            return "its audio bit rate is out of range";
    }
    return {};
}

bool ReadUserProfiles(const std::string& text, std::vector<UserProfile>& profiles, std::string* why,
                      std::vector<std::string>* skipped, int32_t* next)
{
    // Emptied first, so a failed read leaves the caller with no profiles rather than a partial
    // list.
    profiles.clear();
    auto fail = [why](const std::string& text) {
        if (why)
            *why = text;
        return false;
    };
    CXmlDocument doc;
    // Only a text that the XML reader rejects is a failure; a document without Profile elements
    // gives true and no profiles.
    if (!doc.LoadBuffer(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
        return fail("it is not a well-formed XML document");
    doc.ResetCurrent();
    std::vector<UserProfile> read;
    // Runs beside read: one entry is pushed for each Profile and popped again when that profile is
    // skipped, so index i names the same profile in both.
    std::vector<bool> numbered;
    // Counts every Profile entered, skipped ones included, so the numbers in the skipped messages
    // follow the order of the file.
    int32_t position = 0;
    while (doc.FindNextChild(u"Profile")) {
        // The cursor stands on the root now: its numbers given before.
        int32_t given = 0;
        // The root's next is read only before the first profile and is capped at kMaxUserProfiles;
        // when it is absent or not a plain number, *next keeps its value.
        if (position == 0 && next && SmallNumber(doc.GetAttribute(u"next"), given))
            *next = std::min(given, kMaxUserProfiles);
        // A Profile that cannot be entered ends the loop, so any Profile after it is not read.
        if (!doc.EnterElement())
            break;
        ++position;
        UserProfile user;
        int32_t number = -1;
        // An id is usable when it is plain digits below kMaxUserProfiles; id="x" or an id past the
        // limit leaves the profile to be numbered after the loop.
        numbered.push_back(SmallNumber(doc.GetAttribute(u"id"), number) && number < kMaxUserProfiles);
        user.number = numbered.back() ? number : -1;
        user.profile.Index = position;   // for the lines about values cut to fit
        std::vector<std::string> cut;
        ReadProfileSettings(doc, user.profile, kFileName, &cut);
        ReadWishes(doc, user.wishes);
        doc.LeaveElement();
        const std::string name = FieldText(user.profile.ProfileName);
        // The checks run in a fixed order and the first failing one is reported: no name, bad
        // values, bad name form, cut values, no room, then a taken name.
        std::string problem = Trimmed(name).empty() ? "it has no name" : ProfileValuesProblem(user.profile);
        if (problem.empty() && !NameFormProblem(name).empty())
            problem = "its name is only digits or holds a line break";
        // A value shortened to fit skips the whole profile rather than keeping it shortened.
        if (problem.empty() && !cut.empty())
            problem = "a value is too long";
        // read holds only kept profiles, so skipped ones do not count toward the limit.
        if (problem.empty() && static_cast<int32_t>(read.size()) >= kMaxUserProfiles)
            problem = "no number is left for it";
        // The untrimmed name is compared with the names of earlier kept profiles, ignoring ASCII
        // case: "Mine" after "MINE" is skipped.
        if (problem.empty()) {
            for (const UserProfile& before : read)
                if (SameTextIgnoringCase(FieldText(before.profile.ProfileName), name))
                    problem = "its name is taken by a profile before it";
        }
        if (!problem.empty()) {
            numbered.pop_back();
            if (skipped)
                skipped->push_back("profile " + std::to_string(position) + (name.empty() ? "" : " (" + name + ")") +
                                   ": " + problem);
            continue;
        }
        read.push_back(user);
    }
    // Numbers: each kept where it is usable and not taken by a profile before it; the others get
    // the lowest free ones.
    std::set<int32_t> taken;
    // First pass: each usable id is claimed in file order, and a later profile with the same id
    // loses it. With ids 2, 2 and x, the first profile keeps 2 and the other two wait for free
    // numbers.
    for (size_t i = 0; i < read.size(); ++i) {
        if (numbered[i] && !taken.insert(read[i].number).second)
            numbered[i] = false;
    }
    // Second pass: the remaining profiles take the lowest numbers not yet taken, in file order.
    // With 0 and 2 taken, they get 1 and then 3.
    for (size_t i = 0; i < read.size(); ++i) {
        if (numbered[i])
            continue;
        if (static_cast<int32_t>(taken.size()) >= kMaxUserProfiles) {
            if (skipped)
                skipped->push_back(FieldText(read[i].profile.ProfileName) + ": no number is left for it");
            read[i].number = -1;
            continue;
        }
        int32_t free = 0;
        while (taken.count(free))
            ++free;
        taken.insert(free);
        read[i].number = free;
    }
    for (UserProfile& user : read) {
        if (user.number < 0)
            continue;
        // The final profile index comes from the number, replacing the file position used while
        // reading.
        user.profile.Index = kFirstUserProfileIndex + user.number;
        profiles.push_back(user);
    }
    // Skipped profiles do not make the call fail; they are only reported through skipped.
    return true;
}

bool UserProfileStore::Load(std::string* why, std::vector<std::string>* skipped)
{
    // Reset first, so a failed load leaves an empty store rather than the profiles of an earlier
    // load.
    m_profiles.clear();
    m_nextNumber = 0;
    m_damaged = false;
    // An empty path means a store kept in memory only: there is nothing to read.
    if (m_file.empty())
        return true;
    std::string text;
    if (!ReadWholeFile(m_file, text)) {
        // A missing file is not damage: the store simply starts empty.
        if (errno == ENOENT)
            return true;
        // Any other read failure marks the file as damaged, so the next Save moves it aside
        // instead of writing over it.
        m_damaged = true;
        if (why)
            *why = std::string("it cannot be read: ") + std::strerror(errno);
        return false;
    }
    std::string problem;
    // m_nextNumber is passed so that the root's next attribute can set it.
    if (!ReadUserProfiles(text, m_profiles, &problem, skipped, &m_nextNumber)) {
        m_damaged = true;
        if (why)
            *why = problem;
        return false;
    }
    // Raised past every number kept, whatever the root said: next="1" with a profile numbered 5
    // gives 6.
    for (const UserProfile& user : m_profiles)
        m_nextNumber = std::max(m_nextNumber, user.number + 1);
    return true;
}

// Linear search by profile index. The pointer points into m_profiles and dangles once Add, Rename,
// Remove or Load replaces that vector.
const UserProfile* UserProfileStore::Find(int32_t index) const
{
    for (const UserProfile& user : m_profiles)
        if (user.profile.Index == index)
            return &user;
    return nullptr;
}

std::string UserProfileStore::NameProblem(const std::string& rawName, const ProfileList& catalogue,
                                          int32_t except) const
{
    // The trimmed name is the one checked, and it is the name that Add and Rename store.
    const std::string name = Trimmed(rawName);
    if (name.empty())
        return "The profile needs a name.";
    // The length is counted in UTF-16 units, so a character outside the BMP counts twice.
    if (Utf16(name).size() >= std::size(FormatProfile{}.ProfileName))
        return "The name is too long: at most " + std::to_string(std::size(FormatProfile{}.ProfileName) - 1) +
               " characters.";
    if (std::string problem = NameFormProblem(name); !problem.empty())
        return problem;
    // except lets a profile being renamed keep its own name or change only its letter case.
    for (const UserProfile& user : m_profiles) {
        if (user.profile.Index != except && SameTextIgnoringCase(FieldText(user.profile.ProfileName), name))
            return "\"" + name + "\" is the name of another profile of yours: choose another name.";
    }
    {
        // The catalogue stays locked only for this scan. Its user profiles are passed over, since
        // m_profiles was checked above.
        ProfileListLock hold(catalogue);
        for (size_t i = 0; i < catalogue.Count(); ++i) {
            const FormatProfile& p = catalogue.At(i);
            if (!IsUserProfileIndex(p.Index) && SameTextIgnoringCase(FieldText(p.ProfileName), name))
                return "\"" + name + "\" is the name of one of the program's profiles: choose another name.";
        }
    }
    // The titles of the profile selector's entries are refused as well, compared ignoring ASCII
    // case.
    for (const CatalogueCategory& category : PaneCategories())
        for (const CatalogueEntry& entry : category.entries)
            if (SameTextIgnoringCase(std::string(EntryTitle(entry)), name))
                return "\"" + name + "\" is the name of one of the program's profiles: choose another name.";
    return {};
}

bool UserProfileStore::Save(const std::vector<UserProfile>& profiles, std::string* why)
{
    // A store kept in memory only reports success without writing.
    if (m_file.empty())
        return true;
    const size_t slash = m_file.rfind('/');
    // The part before the last slash is created first; a path without a slash, or with one only at
    // its start, skips this.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(m_file.substr(0, slash))) {
        if (why)
            *why = "The folder " + m_file.substr(0, slash) + " cannot be made.";
        return false;
    }
    // A file that could not be read is kept, beside the new one.
    if (m_damaged && std::rename(m_file.c_str(), (m_file + ".bad").c_str()) != 0 && errno != ENOENT) {
        if (why)
            *why = m_file + " cannot be moved aside: " + std::strerror(errno);
        return false;
    }
    // Cleared once the old file is at .bad or was already gone, so later saves do not rename
    // again.
    m_damaged = false;
    // The whole list is written with the store's next number, which UserProfilesText raises past
    // every number in the list.
    if (!WriteFileAtomically(m_file, UserProfilesText(profiles, m_nextNumber))) {
        if (why)
            *why = m_file + " cannot be written: " + std::strerror(errno);
        return false;
    }
    return true;
}

const UserProfile* UserProfileStore::Add(const std::string& rawName, const FormatProfile& profile,
                                         const SettingsWishes& wishes, const ProfileList& catalogue, std::string* why)
{
    const std::string name = Trimmed(rawName);
    // No profile is excepted here, so a name matching any stored profile, ignoring case, is
    // refused.
    if (std::string problem = NameProblem(name, catalogue); !problem.empty()) {
        if (why)
            *why = problem;
        return nullptr;
    }
    // The count is checked before a number is picked, so the search below always ends at a free
    // number.
    if (static_cast<int32_t>(m_profiles.size()) >= kMaxUserProfiles) {
        if (why)
            *why = "You have " + std::to_string(kMaxUserProfiles) + " profiles of your own: delete one first.";
        return nullptr;
    }
    UserProfile user;
    // The next number never given is tried first, so a new profile does not take a deleted
    // profile's number while unused ones remain.
    user.number = m_nextNumber;
    if (user.number >= kMaxUserProfiles) {
        // Every number was given once: the lowest free one.
        user.number = 0;
        while (Find(kFirstUserProfileIndex + user.number))
            ++user.number;
    }
    user.profile = profile;
    user.profile.Index = kFirstUserProfileIndex + user.number;
    SetProfileName(user.profile, name);
    user.wishes = wishes;
    // Works on a copy: m_profiles changes only after the file has been written.
    std::vector<UserProfile> next = m_profiles;
    next.push_back(user);
    // Raised before Save because Save writes it as the root's next; the old value comes back if
    // the write fails.
    const int32_t nextNumber = m_nextNumber;
    m_nextNumber = std::max(m_nextNumber, user.number + 1);
    if (!Save(next, why)) {
        m_nextNumber = nextNumber;
        return nullptr;
    }
    m_profiles = std::move(next);
    return &m_profiles.back();
}

bool UserProfileStore::Rename(int32_t index, const std::string& rawName, const ProfileList& catalogue, std::string* why)
{
    const std::string name = Trimmed(rawName);
    auto it = std::find_if(m_profiles.begin(), m_profiles.end(),
                           [index](const UserProfile& user) { return user.profile.Index == index; });
    if (it == m_profiles.end()) {
        if (why)
            *why = "That profile is not there any more.";
        return false;
    }
    if (std::string problem = NameProblem(name, catalogue, index); !problem.empty()) {
        if (why)
            *why = problem;
        return false;
    }
    std::vector<UserProfile> next = m_profiles;
    // The same position in the copy as the one found in m_profiles, taken from the iterator's
    // offset.
    UserProfile& renamed = next[static_cast<size_t>(it - m_profiles.begin())];
    // Only the name changes; the number, index and settings stay, so a stored choice of this
    // profile still finds it.
    SetProfileName(renamed.profile, name);
    if (!Save(next, why))
        return false;
    m_profiles = std::move(next);
    return true;
}

bool UserProfileStore::Remove(int32_t index, std::string* why)
{
    // m_nextNumber is not lowered, so the removed number is not given to the next Add.
    std::vector<UserProfile> next;
    for (const UserProfile& user : m_profiles)
        if (user.profile.Index != index)
            next.push_back(user);
    // An unchanged size means no profile had that index.
    if (next.size() == m_profiles.size()) {
        if (why)
            *why = "That profile is not there any more.";
        return false;
    }
    if (!Save(next, why))
        return false;
    m_profiles = std::move(next);
    return true;
}

void AddUserProfiles(const std::vector<UserProfile>& profiles, ProfileList& list)
{
    // Appended in the store's order, after whatever the list already holds.
    for (const UserProfile& user : profiles)
        list.AddProfile(user.profile);
}
