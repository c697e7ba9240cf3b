// The small settings files the program reads from disk, each fed the same arbitrary bytes:
// - the preference store (registry.ini): read at start-up, then written by the preferences
//   dialog; whatever the file held, a value written is read back, and a store that loads
//   writes out text that loads again to the same content;
// - setting.ini: read at start-up and written at exit; both values written are read back;
// - user-dirs.dirs: where the default output and snapshot folders come from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzFiles.h"
#include "profiles/PreferenceStore.h"
#include "profiles/Preferences.h"
#include "profiles/SettingIni.h"

namespace {

constexpr const char* kTitle = "ZaDeroza DVD Ripper";

int32_t Int32At(const uint8_t* data, size_t size, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = v << 8 | (at + i < size ? data[at + i] : 0);
    return int32_t(v);
}

void PreferenceStore(const FuzzFolder& folder, const std::string& bytes)
{
    CPreferenceStore parsed("");
    if (parsed.Parse(bytes) == S_OK) {
        const std::string text = parsed.Serialise();
        CPreferenceStore again("");
        if (again.Parse(text) != S_OK || again.Serialise() != text)
            std::abort();  // what the store writes loads back to the same content
    }

    const std::string file = folder.Write("registry.ini", bytes);
    UserFolders home;
    home.home = folder.Path();
    home.configHome = folder.Path() + "/config";
    PreferenceValues values = DefaultPreferences(home);
    const HRESULT read = ReadPreferences(file, kTitle, values);
    if (read == E_FAIL)
        return;  // a corrupt store is never rewritten
    // The values shown in the dialog: a short text from the file's own bytes.
    PreferenceValues edited = values;
    edited.OutFolder = bytes.substr(0, 40);
    edited.CpuUsage = int32_t(uint32_t(values.CpuUsage) + 10u);
    if (StorePreferences(file, kTitle, values, edited) != S_OK)
        std::abort();
    PreferenceValues back = DefaultPreferences(home);
    if (ReadPreferences(file, kTitle, back) != S_OK)
        std::abort();
    // The 256-character rule may refuse a long text, never a 40-byte one.
    if (back.OutFolder != edited.OutFolder || back.CpuUsage != edited.CpuUsage ||
        back.SnapFolder != values.SnapFolder || back.ImageType != values.ImageType ||
        back.Action != values.Action)
        std::abort();
}

void SettingIni(const FuzzFolder& folder, const std::string& bytes, const uint8_t* data, size_t size)
{
    const std::string file = folder.Write("setting.ini", bytes);
    ReadSettingIni(file);
    const ProfileSelection chosen{Int32At(data, size, 0), Int32At(data, size, 4)};
    if (!WriteSettingIni(file, chosen))
        std::abort();
    const ProfileSelection back = ReadSettingIni(file);
    if (back.categoryId != chosen.categoryId || back.subId != chosen.subId)
        std::abort();
}

void UserDirs(const FuzzFolder& folder, const std::string& bytes)
{
    folder.Write("user-dirs.dirs", bytes);
    UserFolders folders;
    folders.home = "/home/fuzz";
    folders.configHome = folder.Path();
    if (UserVideosFolder(folders).empty() || UserPicturesFolder(folders).empty())
        std::abort();  // the home folder at least
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    PreferenceStore(folder, bytes);
    SettingIni(folder, bytes, data, size);
    UserDirs(folder, bytes);
    return 0;
}
