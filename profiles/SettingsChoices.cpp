/*
 * Turns a profile into the settings dialog's drop-down contents and turns the texts the user left
 * back into profile values. ShowSettings fills each ChoiceBox with the labels of a comma-separated
 * key$label list and selects the label of the profile's current key. StoreSettings goes the other
 * way: it maps each shown label to its key and stops at the first one without a key. Numeric keys
 * become clamped int32 values, encoder names must fit their fields, and two labels stand outside
 * the profile's lists.
 */
#include "profiles/SettingsChoices.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "profiles/ProfileList.h"
#include "profiles/TextCase.h"

namespace {

void Fill(ChoiceBox& box, const std::string& list)
{
    box.entries = FillChoiceList(list);
    // Every refill drops the old selection.
    box.selected = -1;
}

// Selects in `box` the label of `key` in `list`.
void Select(ChoiceBox& box, const std::string& list, const std::string& key)
{
    // A key missing from the list gives an empty label, which selects the second entry (or the
    // only one) rather than none.
    box.selected = SelectByPrefix(box.entries, LabelForKey(list, key));
}

// The key of the shown text in `list`; false when it has none.
bool KeyOf(const std::string& list, const std::string& shown, std::string& key)
{
    key = KeyForLabel(list, shown);
    // An item whose key is empty counts as having no key.
    return !key.empty();
}

int32_t Number(const std::string& key)
{
    // Keys are decimal numbers in the profile's unit, read as Format.xml's numbers are.
    const long long value = std::strtoll(key.c_str(), nullptr, 10);
    // strtoll gives 0 for text without digits; the result is clamped, so "99999999999" gives
    // INT32_MAX.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

template <size_t N>
bool StoreName(char (&field)[N], const std::string& key)
{
    // Refused rather than cut: a key of N or more chars leaves the field as it was.
    if (key.size() >= N)
        return false;
    AssignCharField(field, N, key);
    return true;
}

} // namespace

bool ScanInt(const std::string& text, size_t& at, int& value)
{
    // The cast to unsigned char keeps isspace defined for bytes above 127.
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    long long number = 0;
    size_t digits = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        number = number * 10 + (text[at++] - '0');
        // Stopping just past INT_MAX + 1 keeps the long long from overflowing, while the bound
        // still admits INT_MIN.
        if (number > static_cast<long long>(INT_MAX) + 1)
            return false;
        ++digits;
    }
    // A bare sign is no number; at has then already moved past the sign.
    if (digits == 0)
        return false;
    number = negative ? -number : number;
    if (number > INT_MAX || number < INT_MIN)
        return false;
    value = static_cast<int>(number);
    return true;
}

int SelectByPrefix(const std::vector<std::string>& entries, const std::string& label)
{
    const size_t n = entries.size();
    for (size_t step = 0; step < n; ++step) {
        // The order for n = 3 is 1, 2, 0; for n = 1 it is just 0, and n = 0 skips the loop.
        const size_t i = (1 + step) % n;
        if (StartsWithIgnoringCase(entries[i], label))
            return static_cast<int>(i);
    }
    return -1;
}

std::string ChoiceBox::Shown() const
{
    // An out-of-range selection shows "", the same as -1.
    return selected >= 0 && selected < static_cast<int>(entries.size()) ? entries[selected] : std::string();
}

bool ParseResolution(const std::string& text, int& width, int& height)
{
    size_t at = 0;
    int w = 0, h = 0;
    if (!ScanInt(text, at, w))
        return false;
    // ScanInt skips white space before each number but none is allowed before '*': " 720* 480"
    // parses, "720 *480" does not, and text after the height is ignored.
    if (at >= text.size() || text[at] != '*')
        return false;
    ++at;
    if (!ScanInt(text, at, h))
        return false;
    // The outputs change only on full success.
    width = w;
    height = h;
    return true;
}

SettingsView ShowSettings(const FormatProfile& profile, const SettingsWishes& wishes)
{
    SettingsView view;
    // Only exactly 1 counts as on.
    view.videoEnabled = profile.VideoEnabled == 1;
    view.audioEnabled = profile.AudioEnabled == 1;
    const std::string frameRates = FieldText(profile.FrameRates);
    Fill(view.resolutions, FieldText(profile.Resolutions));
    Fill(view.videoCodecs, FieldText(profile.VideoCodecs));
    Fill(view.frameRates, frameRates);
    Fill(view.videoBitRates, FieldText(profile.VideoBitRates));
    Fill(view.sampleRates, FieldText(profile.SampleRates));
    Fill(view.audioCodecs, FieldText(profile.AudioCodecs));
    Fill(view.channels, FieldText(profile.Channels));
    Fill(view.audioBitRates, FieldText(profile.AudioBitRates));

    if (view.videoEnabled) {
        // Example: Width 1280 and Height 720 give "1280*720"; with video off the text stays empty.
        view.resolutionText = std::to_string(profile.Width) + "*" + std::to_string(profile.Height);
        // Numbers are matched by their decimal text: FrameRate 25 looks up the item whose key is
        // "25".
        Select(view.frameRates, frameRates, std::to_string(profile.FrameRate));
        Select(view.videoCodecs, FieldText(profile.VideoCodecs), FieldText(profile.VideoCodecName));
        Select(view.videoBitRates, FieldText(profile.VideoBitRates), std::to_string(profile.VideoBitRate));
    }
    // The title's own rate comes last, after the profile's rates (whose selection it does not
    // take part in); a profile without rates offers nothing to choose.
    if (!view.frameRates.entries.empty()) {
        view.frameRates.entries.push_back(kSameAsSourceLabel);
        if (view.videoEnabled && wishes.sourceFrameRate)
            view.frameRates.selected = static_cast<int>(view.frameRates.entries.size()) - 1;
    }
    if (view.videoEnabled) {
        // Exact labels: "fast" must not select "faster".
        auto exact = [](ChoiceBox& box, const std::string& label) {
            const auto at = std::find(box.entries.begin(), box.entries.end(), label);
            box.selected = at == box.entries.end() ? -1 : static_cast<int>(at - box.entries.begin());
        };
        const std::string qualities = FieldText(profile.Qualities);
        Fill(view.qualities, qualities);
        if (!view.qualities.entries.empty()) {
            view.qualities.entries.push_back(kBitRateInsteadLabel);
            // A positive Quality selects its label exactly; 0 or less selects "Bitrate instead",
            // the last entry.
            if (profile.Quality > 0)
                exact(view.qualities, LabelForKey(qualities, std::to_string(profile.Quality)));
            else
                view.qualities.selected = static_cast<int>(view.qualities.entries.size()) - 1;
        }
        Fill(view.speeds, FieldText(profile.Presets));
        // Speeds get no extra entry, and an exact match is needed; without one nothing is
        // selected.
        exact(view.speeds, LabelForKey(FieldText(profile.Presets), FieldText(profile.Preset)));
    }
    if (view.audioEnabled) {
        Select(view.sampleRates, FieldText(profile.SampleRates), std::to_string(profile.SampleRate));
        Select(view.channels, FieldText(profile.Channels), std::to_string(profile.Channel));
        Select(view.audioCodecs, FieldText(profile.AudioCodecs), FieldText(profile.AudioCodecName));
        Select(view.audioBitRates, FieldText(profile.AudioBitRates), std::to_string(profile.AudioBitRate));
    }
    return view;
}

SettingsError StoreSettings(FormatProfile& profile, SettingsWishes& wishes, const SettingsShown& shown)
{
    std::string key;
    if (profile.VideoEnabled == 1) {
        if (!wishes.anamorphic) {
            int width = 0, height = 0;
            // Both checks must pass; "720*480" then passes the range check below, while "721*480"
            // fails on the odd width.
            if (shown.resolution.empty() || !ParseResolution(shown.resolution, width, height))
                return SettingsError::Resolution;
            // Encoders of 4:2:0 pictures take even sizes only; a size they refuse would only fail
            // the conversion later.
            if (width <= 0 || height <= 0 || width > kMaxOutputSide || height > kMaxOutputSide || (width & 1) ||
                (height & 1))
                return SettingsError::Resolution;
            // Stored only after every check, so a refused size leaves Width and Height as they
            // were.
            profile.Width = width;
            profile.Height = height;
        }
        // The same-as-source label counts only when the profile has a frame-rate list, as
        // ShowSettings adds that entry only then; otherwise the text must be a key of the list.
        if (shown.frameRate == kSameAsSourceLabel && !ChoiceItems(FieldText(profile.FrameRates)).empty()) {
            wishes.sourceFrameRate = true;
        } else {
            if (!KeyOf(FieldText(profile.FrameRates), shown.frameRate, key))
                return SettingsError::Param;
            profile.FrameRate = Number(key);
            wishes.sourceFrameRate = false;
        }
        // The codec key must both exist and fit the name field; either failure gives Param, and
        // the FrameRate stored above stays changed.
        if (!KeyOf(FieldText(profile.VideoCodecs), shown.videoCodec, key) || !StoreName(profile.VideoCodecName, key))
            return SettingsError::Param;
        if (!KeyOf(FieldText(profile.VideoBitRates), shown.videoBitRate, key))
            return SettingsError::Param;
        profile.VideoBitRate = Number(key);
        // Quality and speed are read only when the profile offers their lists; an empty shown text
        // there has no key and gives Param.
        if (!ChoiceItems(FieldText(profile.Qualities)).empty()) {
            if (shown.quality == kBitRateInsteadLabel)
                profile.Quality = 0;
            else if (!KeyOf(FieldText(profile.Qualities), shown.quality, key))
                return SettingsError::Param;
            else
                profile.Quality = Number(key);
        }
        if (!ChoiceItems(FieldText(profile.Presets)).empty() &&
            (!KeyOf(FieldText(profile.Presets), shown.speed, key) || !StoreName(profile.Preset, key)))
            return SettingsError::Param;
    }
    if (profile.AudioEnabled == 1) {
        if (!KeyOf(FieldText(profile.SampleRates), shown.sampleRate, key))
            return SettingsError::Param;
        profile.SampleRate = Number(key);
        if (!KeyOf(FieldText(profile.Channels), shown.channels, key))
            return SettingsError::Param;
        profile.Channel = Number(key);
        if (!KeyOf(FieldText(profile.AudioCodecs), shown.audioCodec, key) || !StoreName(profile.AudioCodecName, key))
            return SettingsError::Param;
        if (!KeyOf(FieldText(profile.AudioBitRates), shown.audioBitRate, key))
            return SettingsError::Param;
        profile.AudioBitRate = Number(key);
    }
    return SettingsError::None;
}

const char* SettingsErrorText(SettingsError error)
{
    switch (error) {
    case SettingsError::Resolution: return kResolutionErrorText;
    case SettingsError::Param: return kErrorParamText;
    case SettingsError::None: break;
    }
    // None, and any value outside the enumerators, give the empty text.
    return "";
}
