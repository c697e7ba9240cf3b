/*
 * Builds the start-up preference values, reads them from the preference store and writes changes
 * back, all under the key "Software\" plus the application title with control characters made
 * spaces. Each public function opens its own CPreferenceStore on the given file and loads it
 * first. Reading copies only values that pass a type and length check. Writing changes the loaded
 * store, which Save then persists, so a failed load, an unwritable store or a failed save leaves
 * the caller's values as they were.
 */
#include "profiles/Preferences.h"

#include "profiles/PreferenceStore.h"

namespace {

// Length in UTF-16 units, the unit the 256-character rule counts.
size_t Utf16Length(const std::string& text)
{
    size_t units = 0;
    for (unsigned char c : text) {
        // Counts one unit for each byte that starts a UTF-8 sequence; continuation bytes
        // (10xxxxxx) add nothing, and a lead byte of 0xF0 or more adds two because that character
        // needs a surrogate pair. Example: C3 A9 gives 1, F0 9F 98 80 gives 2.
        if ((c & 0xC0) == 0x80)
            continue;
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

void TakeString(const CPreferenceStore& store, const std::string& key, const char* name, std::string& target)
{
    const StoreValue* value = store.FindValue(key, name);
    if (!value)
        return;
    if (value->type != StoreValue::Type::String && value->type != StoreValue::Type::ExpandString)
        return;
    // The terminator needs one unit, so at most 255 units are taken; a 256-unit string leaves
    // target as it was.
    if (Utf16Length(value->text) + 1 > kPreferenceStringRoom)
        return;
    target = value->text;
}

} // namespace

PreferenceValues DefaultPreferences(const UserFolders& folders)
{
    PreferenceValues values;
    values.OutFolder = UserVideosFolder(folders);
    values.SnapFolder = UserPicturesFolder(folders);
    values.ImageType = "BMP";
    values.Action = "No Action";
    // Every core: a conversion is what the user is waiting for. A lower share (Preferences)
    // keeps the computer responsive.
    values.CpuUsage = 100;
    return values;
}

std::string PreferenceKeyPath(const std::string& appTitle)
{
    std::string path = "Software\\" + appTitle;
    for (char& c : path) {
        // The cast keeps UTF-8 bytes (0x80 and up) out of the test, so only ASCII control
        // characters and DEL become spaces.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    return path;
}

std::string PreferenceStoreFile(const std::string& configRoot)
{
    return configRoot + "/ZaDeroza/registry.ini";
}

HRESULT ReadPreferences(const std::string& storeFile, const std::string& appTitle, PreferenceValues& values)
{
    CPreferenceStore store(storeFile);
    HRESULT hr = store.Load();
    // Any Load result other than S_OK is passed back before values is touched.
    if (hr != S_OK)
        return hr;
    const std::string key = PreferenceKeyPath(appTitle);
    if (!store.HasKey(key))
        return S_FALSE;
    TakeString(store, key, kOutFolderValue, values.OutFolder);
    TakeString(store, key, kSnapFolderValue, values.SnapFolder);
    TakeString(store, key, kImageTypeValue, values.ImageType);
    TakeString(store, key, kActionValue, values.Action);
    TakeString(store, key, kNameTemplateValue, values.NameTemplate);
    const StoreValue* cpu = store.FindValue(key, kCpuUsageValue);
    if (cpu && cpu->type == StoreValue::Type::Dword)
        values.CpuUsage = static_cast<int32_t>(cpu->number);
    return S_OK;
}

HRESULT StorePreferences(const std::string& storeFile, const std::string& appTitle,
                         PreferenceValues& current, const PreferenceValues& edited)
{
    CPreferenceStore store(storeFile);
    if (Failed(store.Load()) || !store.CanWrite())
        return E_FAIL;
    const std::string key = PreferenceKeyPath(appTitle);
    store.CreateKey(key);
    // Edits go to a copy, and current takes it only after Save succeeds, so a failed save leaves
    // current as it was.
    PreferenceValues next = current;
    auto change = [&](const char* name, std::string& target, const std::string& value) {
        if (target != value) {
            target = value;
            store.SetString(key, name, value);
        }
    };
    change(kOutFolderValue, next.OutFolder, edited.OutFolder);
    change(kSnapFolderValue, next.SnapFolder, edited.SnapFolder);
    change(kImageTypeValue, next.ImageType, edited.ImageType);
    change(kActionValue, next.Action, edited.Action);
    change(kNameTemplateValue, next.NameTemplate, edited.NameTemplate);
    if (next.CpuUsage != edited.CpuUsage) {
        next.CpuUsage = edited.CpuUsage;
        store.SetDword(key, kCpuUsageValue, static_cast<uint32_t>(edited.CpuUsage));
    }
    if (Failed(store.Save()))
        return E_FAIL;
    current = next;
    return S_OK;
}

HRESULT StorePreferenceString(const std::string& storeFile, const std::string& appTitle,
                              const std::string& name, const std::string& value)
{
    CPreferenceStore store(storeFile);
    if (Failed(store.Load()) || !store.CanWrite())
        return E_FAIL;
    store.SetString(PreferenceKeyPath(appTitle), name, value);
    return store.Save();
}
