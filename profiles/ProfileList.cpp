/*
 * Loads output profiles and site settings from XML data files and keeps the profiles in a
 * lock-guarded list, with helpers that split a profile's comma-separated key$label choice lists.
 * LoadProfiles walks the Profile elements, numbering them from 0 in the order they are entered,
 * and hands each one to ReadProfileSettings. That function reads the named children one after
 * another through ProfileReader, each search continuing after the last element found. A missing
 * required setting turns its video or audio group off, and a value too long for its fixed field is
 * cut and reported.
 */
#include "profiles/ProfileList.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <sys/stat.h>

#include "xml/XmlDocument.h"

void ProfileList::AddProfile(const FormatProfile& profile)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Duplicate Index values are kept as they come; FindProfile, ReplaceProfile and RemoveProfile
    // then act only on the first of them.
    m_profiles.push_back(profile);
}

bool ProfileList::FindProfile(int32_t index, FormatProfile& out) const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (const FormatProfile& profile : m_profiles) {
        if (profile.Index == index) {
            out = profile;
            return true;
        }
    }
    // out is left untouched when no profile matches.
    return false;
}

void ProfileList::Clear()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_profiles.clear();
}

bool ProfileList::ReplaceProfile(const FormatProfile& profile)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (FormatProfile& held : m_profiles) {
        if (held.Index == profile.Index) {
            // The element is overwritten in place, so its position, and with it the order a locked
            // iteration sees, stays the same.
            held = profile;
            return true;
        }
    }
    return false;
}

bool ProfileList::RemoveProfile(int32_t index)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (auto it = m_profiles.begin(); it != m_profiles.end(); ++it) {
        if (it->Index == index) {
            // Returning right after erase matters, because erase invalidates it and the loop's
            // ++it must not run on it; the remaining profiles keep their Index values, so gaps can
            // appear.
            m_profiles.erase(it);
            return true;
        }
    }
    return false;
}

namespace {

// A folder gives the named file inside it; an empty path the name itself (current directory).
std::string ResolveDataFile(const std::string& path, const char* name)
{
    if (path.empty())
        return name;
    struct stat st {};
    // A folder gets the name appended with exactly one '/': "data" and "data/" both give
    // "data/Format.xml".
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return path.back() == '/' ? path + name : path + "/" + name;
    // Anything that is not a folder, including a path stat cannot find, is taken as the file
    // itself, so a missing file shows up as LoadFile's failure.
    return path;
}

std::string ToUtf8(const std::u16string& text)
{
    return Utf16FieldToUtf8(text.data(), text.size());
}

// Base-10 string-to-long: leading white space and one sign are accepted, reading stops at the
// first non-digit, no digits give 0, and values past the 32-bit range give the nearest limit.
int32_t ParseNumber(const std::u16string& text)
{
    size_t i = 0;
    // The white space skipped is the C isspace set: the space and '\t' through '\r'.
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // The limit is 2147483648, one more than INT32_MAX, so "-2147483648" parses exactly.
    constexpr int64_t kMinMagnitude = -static_cast<int64_t>(std::numeric_limits<int32_t>::min());
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - u'0');
        // Clamping at every step keeps the int64_t from overflowing however many digits follow.
        if (magnitude > kMinMagnitude)
            magnitude = kMinMagnitude;  // saturate; more digits cannot bring it back
    }
    // Negating a magnitude of at most 2147483648 always fits int32_t: "-99999999999" gives
    // INT32_MIN.
    if (negative)
        return static_cast<int32_t>(-magnitude);
    // A positive value is clamped once more: "3000000000" saturates at 2147483648 in the loop and
    // comes out as 2147483647.
    return static_cast<int32_t>(magnitude > kMax ? kMax : magnitude);
}

// Reads the profile's settings through the document's cursor, which stands inside the Profile.
class ProfileReader {
public:
    // Holds references only, so doc and profile must outlive the reader; file is used only in the
    // truncation lines.
    ProfileReader(CXmlDocument& doc, FormatProfile& profile, const char* file, std::vector<std::string>* truncations)
        : m_doc(doc), m_profile(profile), m_file(file), m_truncations(truncations)
    {
    }

    // Finds the next child of that name after the last one found; gives its "value" attribute.
    bool Read(const char16_t* name, std::u16string& value)
    {
        if (!m_doc.FindNextChild(name))
            return false;
        if (!m_doc.EnterElement())
            return false;
        value = m_doc.GetAttribute(u"value");
        // Leaving puts the cursor back at the Profile's level, so the next search looks among its
        // children again.
        m_doc.LeaveElement();
        return true;
    }

    // A missing text clears *enabled when a group flag is given and leaves the field as it was,
    // which is zero when called from LoadProfiles.
    template <size_t N>
    void Text(const char16_t* name, char16_t (&field)[N], int32_t* enabled)
    {
        std::u16string value;
        if (!Read(name, value)) {
            if (enabled)
                *enabled = 0;
            return;
        }
        // False from the assignment means the value did not fit; Truncated logs the value's length
        // against N - 1 units of room.
        if (!AssignUtf16Field(field, N, value))
            Truncated(name, value.size(), N - 1);
    }

    // Unlike Text, an empty encoder name also turns the group off; the value is converted to UTF-8
    // first, so its length is counted in bytes.
    template <size_t N>
    void EncoderName(const char16_t* name, char (&field)[N], int32_t& enabled)
    {
        std::u16string value;
        if (!Read(name, value) || value.empty()) {
            enabled = 0;
            return;
        }
        std::string text = ToUtf8(value);
        if (!AssignCharField(field, N, text))
            Truncated(name, text.size(), N - 1);
    }

    // A missing number turns the group off; a present but non-numeric one stores 0 through
    // ParseNumber and leaves the group on.
    void Number(const char16_t* name, int32_t& field, int32_t& enabled)
    {
        std::u16string value;
        if (!Read(name, value)) {
            enabled = 0;
            return;
        }
        field = ParseNumber(value);
    }

    // An optional setting: a missing one leaves the field 0 and every group as it is.
    void OptionalNumber(const char16_t* name, int32_t& field)
    {
        std::u16string value;
        if (Read(name, value))
            field = ParseNumber(value);
    }

    // Like OptionalNumber, a missing setting changes nothing; a present one is converted and cut
    // to fit as in EncoderName, with no special case for an empty value.
    template <size_t N>
    void OptionalName(const char16_t* name, char (&field)[N])
    {
        std::u16string value;
        if (!Read(name, value))
            return;
        std::string text = ToUtf8(value);
        if (!AssignCharField(field, N, text))
            Truncated(name, text.size(), N - 1);
    }

private:
    // snprintf bounds the line to 511 chars; the same text goes to stderr and, when a list was
    // given, into that list.
    void Truncated(const char16_t* name, size_t length, size_t room)
    {
        char line[512];
        std::snprintf(line, sizeof line,
                      "%s: profile %d (%s): %s too long (%zu, room for %zu), cut to fit", m_file,
                      m_profile.Index, FieldText(m_profile.ProfileName).c_str(),
                      ToUtf8(name).c_str(), length, room);
        std::fprintf(stderr, "%s\n", line);
        if (m_truncations)
            m_truncations->push_back(line);
    }

    CXmlDocument& m_doc;
    FormatProfile& m_profile;
    const char* m_file;
    // Optional; null means cuts are only written to stderr.
    std::vector<std::string>* m_truncations;
};

} // namespace

void ReadProfileSettings(CXmlDocument& doc, FormatProfile& p, const char* file, std::vector<std::string>* truncations)
{
    // Both groups start on; each missing required setting of a group turns it off, and nothing
    // here turns it back on.
    p.VideoEnabled = 1;
    p.AudioEnabled = 1;
    ProfileReader r(doc, p, file, truncations);
    // The order matters: each search continues after the element found before it.
    r.Text(u"ProfileName", p.ProfileName, nullptr);
    r.Text(u"FormatExt", p.FormatExt, nullptr);
    r.EncoderName(u"VideoCodecName", p.VideoCodecName, p.VideoEnabled);
    r.Number(u"Width", p.Width, p.VideoEnabled);
    r.Number(u"Height", p.Height, p.VideoEnabled);
    r.Number(u"FrameRate", p.FrameRate, p.VideoEnabled);
    r.Number(u"VideoBitRate", p.VideoBitRate, p.VideoEnabled);
    r.EncoderName(u"AudioCodecName", p.AudioCodecName, p.AudioEnabled);
    r.Number(u"SampleRate", p.SampleRate, p.AudioEnabled);
    r.Number(u"AudioBitRate", p.AudioBitRate, p.AudioEnabled);
    r.Number(u"Channel", p.Channel, p.AudioEnabled);
    // The choice lists are required too: a profile without Resolutions has video turned off even
    // when Width and Height were read.
    r.Text(u"Resolutions", p.Resolutions, &p.VideoEnabled);
    r.Text(u"FrameRates", p.FrameRates, &p.VideoEnabled);
    r.Text(u"VideoCodecs", p.VideoCodecs, &p.VideoEnabled);
    r.Text(u"VideoBitRates", p.VideoBitRates, &p.VideoEnabled);
    r.Text(u"SampleRates", p.SampleRates, &p.AudioEnabled);
    r.Text(u"Channels", p.Channels, &p.AudioEnabled);
    r.Text(u"AudioCodecs", p.AudioCodecs, &p.AudioEnabled);
    r.Text(u"AudioBitRates", p.AudioBitRates, &p.AudioEnabled);
    // Optional settings, after the others and in this order.
    r.OptionalNumber(u"Quality", p.Quality);
    r.OptionalName(u"Preset", p.Preset);
    // Qualities and Presets pass no flag, so when they are missing the lists just stay empty,
    // which the settings code takes as having no quality or speed rows.
    r.Text(u"Qualities", p.Qualities, nullptr);
    r.Text(u"Presets", p.Presets, nullptr);
    r.OptionalNumber(u"KeepSource", p.KeepSource);
    r.OptionalNumber(u"AllTracks", p.AllTracks);
    r.OptionalNumber(u"StreamCopy", p.StreamCopy);
}

bool LoadProfiles(const std::string& path, ProfileList& list, std::vector<std::string>* truncations)
{
    CXmlDocument doc;
    if (!doc.LoadFile(ResolveDataFile(path, "Format.xml")))
        return false;
    // The cursor is reset before the search, so the loop begins at the first Profile.
    doc.ResetCurrent();
    int32_t counter = 0;
    while (doc.FindNextChild(u"Profile")) {
        // An element that cannot be entered ends the loop; the profiles already read are kept and
        // true is still returned.
        if (!doc.EnterElement())
            break;
        // Zero-filled, as ReadProfileSettings requires; the first entered Profile gets Index 0,
        // the next 1, and so on.
        FormatProfile p {};
        p.Index = counter++;
        ReadProfileSettings(doc, p, "Format.xml", truncations);
        // Appended after anything the list already holds, since the list is not cleared here.
        list.AddProfile(p);
        // Back at the top level, so the next search finds the following Profile.
        doc.LeaveElement();
    }
    return true;
}

bool LoadSiteSettings(const std::string& path, SiteSettings& settings)
{
    // Reset first, so a failed load or a missing element leaves empty strings rather than earlier
    // values.
    settings = SiteSettings {};
    CXmlDocument doc;
    if (!doc.LoadFile(ResolveDataFile(path, "Set.xml")))
        return false;
    doc.ResetCurrent();
    // Only the first Profile is read, and Title is looked up before Url, each search continuing
    // from the last element found.
    if (doc.FindNextChild(u"Profile") && doc.EnterElement()) {
        if (doc.FindNextChild(u"Title") && doc.EnterElement()) {
            settings.AppTitle = ToUtf8(doc.GetAttribute(u"value"));
            doc.LeaveElement();
        }
        if (doc.FindNextChild(u"Url") && doc.EnterElement()) {
            settings.AppUrl = ToUtf8(doc.GetAttribute(u"value"));
            doc.LeaveElement();
        }
        doc.LeaveElement();
    }
    return true;
}

std::vector<ChoiceItem> ChoiceItems(const std::string& list)
{
    std::vector<ChoiceItem> items;
    size_t start = 0;
    // Example: "1$One,2" gives {1, One} and {2, 2}; ",a" gives an empty item and then a; "a,"
    // stops after a, because start then reaches the end.
    while (start < list.size()) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Only the first '$' splits: "k$a$b" gives key k and label "a$b".
        size_t dollar = item.find('$');
        if (dollar == std::string::npos)
            items.push_back({item, item});
        else
            items.push_back({item.substr(0, dollar), item.substr(dollar + 1)});
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return items;
}

std::vector<std::string> FillChoiceList(const std::string& list)
{
    std::vector<std::string> labels;
    // The vector ChoiceItems returns lives for the whole loop, so each label can be moved out of
    // it.
    for (ChoiceItem& item : ChoiceItems(list))
        labels.push_back(std::move(item.label));
    return labels;
}

std::string LabelForKey(const std::string& list, const std::string& key)
{
    for (const ChoiceItem& item : ChoiceItems(list)) {
        // The first match wins; an empty result cannot be told apart from an item whose label is
        // empty.
        if (item.key == key)
            return item.label;
    }
    return {};
}

std::string KeyForLabel(const std::string& list, const std::string& label)
{
    for (const ChoiceItem& item : ChoiceItems(list)) {
        // The label is compared exactly, letter case included; the settings code takes an empty
        // result as no key.
        if (item.label == label)
            return item.key;
    }
    return {};
}
