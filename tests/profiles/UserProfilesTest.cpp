// Profiles of one's own: stored and read back whole, renamed and deleted with their numbers kept,
// the names refused and why, damaged and hand-edited files, the commands of the "My Profiles"
// category and the command line's lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "profiles/ProfileCatalogue.h"
#include "profiles/ProfileList.h"
#include "profiles/ProfileLookup.h"
#include "profiles/UserProfiles.h"
#include "TempFolder.h"

namespace {

// The function-local statics load data/Format.xml from the source tree once, and every call
// returns the same list. The EXPECT runs on every call, so a failed load is reported by each test
// that uses it.
const ProfileList& Delivered()
{
    static ProfileList list;
    static const bool loaded = LoadProfiles(ZDR_SOURCE_DIR "/data/Format.xml", list);
    EXPECT_TRUE(loaded);
    return list;
}

// Fetches a profile with the given index from the list. When that fails, it records the failure
// and returns a zero-initialised profile.
FormatProfile Delivered(const ProfileList& list, int32_t index)
{
    FormatProfile p{};
    EXPECT_TRUE(list.FindProfile(index, p));
    return p;
}

// Everything but the index and the name.
bool SameValues(FormatProfile a, FormatProfile b)
{
    // Both profiles are copies, so zeroing Index and ProfileName here leaves the callers' profiles
    // untouched. memcmp then compares every remaining byte of the struct, so a round-tripped
    // profile must match byte for byte.
    a.Index = b.Index = 0;
    std::memset(a.ProfileName, 0, sizeof a.ProfileName);
    std::memset(b.ProfileName, 0, sizeof b.ProfileName);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    // Only the names directly inside the folder are listed. They are sorted so comparisons do not
    // depend on the iteration order.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(UserProfiles, EveryDeliveredProfileIsStoredAndReadBackWhole)
{
    const ProfileList& catalogue = Delivered();
    TempFolder home;
    const std::string file = UserProfilesFile(home.Path());
    // The store's file lives under a ZaDeroza folder inside the given home.
    EXPECT_EQ(file, home.Path() + "/ZaDeroza/MyProfiles.xml");
    UserProfileStore store(file);
    // Loading succeeds, with no profiles, in a fresh home where nothing has been written yet.
    ASSERT_TRUE(store.Load());
    std::vector<FormatProfile> stored;
    {
        ProfileListLock hold(catalogue);
        for (size_t i = 0; i < catalogue.Count(); ++i) {
            FormatProfile p = catalogue.At(i);
            SettingsWishes wishes;
            // The wishes vary with i so that a value read back from the wrong profile would show
            // up. For example, i = 4 gives anamorphic false, sourceFrameRate true, deinterlace 1
            // and detelecine 2.
            wishes.anamorphic = i % 2 == 1;
            wishes.sourceFrameRate = i % 3 == 1;
            wishes.deinterlace = static_cast<int>(i % 3);
            wishes.detelecine = static_cast<int>((i + 1) % 3);
            std::string why;
            // The name holds &, <, >, quotes and a non-ASCII letter, so all of them must survive
            // writing and reading. The index i keeps each name distinct. Profiles are numbered
            // from kFirstUserProfileIndex in the order they are added.
            const UserProfile* added = store.Add("Mine & <" + std::to_string(i) + "> \"é\"", p, wishes, catalogue, &why);
            ASSERT_NE(added, nullptr) << why;
            EXPECT_EQ(added->profile.Index, kFirstUserProfileIndex + static_cast<int32_t>(i));
            stored.push_back(p);
        }
    }
    UserProfileStore again(file);
    std::string why;
    std::vector<std::string> skipped;
    // A second store reads the file the first one wrote. skipped collects the profiles dropped
    // while reading.
    ASSERT_TRUE(again.Load(&why, &skipped)) << why;
    // gtest evaluates the streamed message only when the check fails, so skipped.front() is
    // reached only when the vector is non-empty.
    EXPECT_TRUE(skipped.empty()) << skipped.front();
    ASSERT_EQ(again.Profiles().size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        const UserProfile& user = again.Profiles()[i];
        // number counts from 0 in reading order, while Index carries the profile's lasting number.
        EXPECT_EQ(user.number, static_cast<int32_t>(i));
        EXPECT_EQ(user.profile.Index, kFirstUserProfileIndex + static_cast<int32_t>(i));
        EXPECT_EQ(FieldText(user.profile.ProfileName), "Mine & <" + std::to_string(i) + "> \"é\"");
        EXPECT_TRUE(SameValues(user.profile, stored[i])) << FieldText(stored[i].ProfileName);
        EXPECT_EQ(user.wishes.anamorphic, i % 2 == 1);
        EXPECT_EQ(user.wishes.sourceFrameRate, i % 3 == 1);
        EXPECT_EQ(user.wishes.deinterlace, static_cast<int>(i % 3));
        EXPECT_EQ(user.wishes.detelecine, static_cast<int>((i + 1) % 3));
    }
    // Shaped like Format.xml: the delivered reader takes it too.
    ProfileList asFormat;
    // The same file loads through LoadProfiles too. The profile fetched there with 5 must equal
    // stored[5] in everything but its index and name.
    ASSERT_TRUE(LoadProfiles(file, asFormat));
    EXPECT_TRUE(SameValues(Delivered(asFormat, 5), stored[5]));
    // Written through a temporary file that is gone.
    EXPECT_EQ(FilesIn(home.Path() + "/ZaDeroza"), std::vector<std::string>{"MyProfiles.xml"});
}

TEST(UserProfiles, RenameAndDeleteKeepEveryNumberWithItsProfile)
{
    const ProfileList& catalogue = Delivered();
    TempFolder home;
    const std::string file = UserProfilesFile(home.Path());
    UserProfileStore store(file);
    std::string why;
    // The three adds take the numbers 1000, 1001 and 1002 in order, which the renames and removals
    // below rely on.
    ASSERT_NE(store.Add("My HEVC", Delivered(catalogue, 108), {}, catalogue, &why), nullptr);
    ASSERT_NE(store.Add("Phone", Delivered(catalogue, 5), {}, catalogue, &why), nullptr);
    ASSERT_NE(store.Add("Last", Delivered(catalogue, 17), {}, catalogue, &why), nullptr);

    // The spaces around the name are dropped: the store read after the restart finds "Small
    // phone".
    ASSERT_TRUE(store.Rename(1001, "  Small phone ", catalogue, &why)) << why;
    // Names clash regardless of ASCII case, and why then carries the reason shown.
    EXPECT_FALSE(store.Rename(1001, "my hevc", catalogue, &why));
    EXPECT_EQ(why, "\"my hevc\" is the name of another profile of yours: choose another name.");
    EXPECT_TRUE(store.Rename(1000, "MY HEVC", catalogue, &why)) << why;   // its own name in other letters
    // No profile has number 1009, so the rename fails.
    EXPECT_FALSE(store.Rename(1009, "Nine", catalogue, &why));
    ASSERT_TRUE(store.Remove(1000, &why)) << why;
    // A number already removed cannot be removed a second time.
    EXPECT_FALSE(store.Remove(1000, &why));
    // The highest number deleted: the next profile does not take it, not even after a restart.
    ASSERT_TRUE(store.Remove(1002, &why)) << why;
    // The fresh store knows only the file, yet it still skips 1002 and gives 1003 to the next
    // profile. The file therefore keeps the highest number used so far, not only the numbers of
    // the remaining profiles.
    UserProfileStore restarted(file);
    ASSERT_TRUE(restarted.Load(&why)) << why;
    ASSERT_EQ(restarted.Profiles().size(), 1u);
    EXPECT_EQ(restarted.Profiles()[0].profile.Index, 1001);
    EXPECT_EQ(FieldText(restarted.Profiles()[0].profile.ProfileName), "Small phone");
    // Renaming changed only the name: the values still equal those of catalogue profile 5.
    EXPECT_TRUE(SameValues(restarted.Profiles()[0].profile, Delivered(catalogue, 5)));
    EXPECT_EQ(restarted.Find(1000), nullptr);
    const UserProfile* added = restarted.Add("Another", Delivered(catalogue, 0), {}, catalogue, &why);
    ASSERT_NE(added, nullptr) << why;
    EXPECT_EQ(added->profile.Index, 1003);
}

TEST(UserProfiles, NamesAreRefusedWithTheReason)
{
    const ProfileList& catalogue = Delivered();
    UserProfileStore store;   // in memory
    std::string why;
    // The stored "My HEVC" is the name that the case-blind clash row "my hevc" runs into.
    ASSERT_NE(store.Add("My HEVC", Delivered(catalogue, 108), {}, catalogue, &why), nullptr);
    const struct {
        std::string name;
        const char* problem;
    } cases[] = {
        {"", "The profile needs a name."},
        {"   ", "The profile needs a name."},
        {"2024", "A name of digits only would be taken for a profile number: add a letter."},
        {"a\tb", "The name cannot hold line breaks, tabs or \"/n\"."},
        {"two\nlines", "The name cannot hold line breaks, tabs or \"/n\"."},
        {"Title/nDescription", "The name cannot hold line breaks, tabs or \"/n\"."},
        {"my hevc", "\"my hevc\" is the name of another profile of yours: choose another name."},
        {"h.265/hevc mkv (dvd picture, rf 22)",
         "\"h.265/hevc mkv (dvd picture, rf 22)\" is the name of one of the program's profiles: choose another name."},
        {"MP3-MPEG Layer-3 Audio(*.mp3)",
         "\"MP3-MPEG Layer-3 Audio(*.mp3)\" is the name of one of the program's profiles: choose another name."},
        {std::string(160, 'x'), "The name is too long: at most 159 characters."},
        {std::string(159, 'x'), ""},
        {"  Mine 2 ", ""},
        {"Für Oma (klein)", ""},
    };
    // An empty problem means the name is accepted. Names are trimmed, and digit-only names are
    // refused. 159 characters are accepted and 160 refused. The catalogue's names clash case-blind
    // both with and without their "(*.ext)" ending, as the HEVC row without "(*.mkv)" and the MP3
    // row with it show.
    for (const auto& c : cases)
        EXPECT_EQ(store.NameProblem(c.name, catalogue), c.problem) << c.name;
    // A refused name adds nothing.
    EXPECT_EQ(store.Add("2024", Delivered(catalogue, 5), {}, catalogue, &why), nullptr);
    // The refused Add kept nothing: only "My HEVC" is stored.
    EXPECT_EQ(store.Profiles().size(), 1u);
}

TEST(UserProfiles, DamagedAndHandEditedFilesNeverStopTheCatalogue)
{
    // good is the text that UserProfilesText writes for one profile, numbered 1000 and copied from
    // delivered profile 5. Every case below is built by editing it.
    const std::string good = UserProfilesText({UserProfile{0, [] {
                                                                 FormatProfile p = Delivered(Delivered(), 5);
                                                                 p.Index = 1000;
                                                                 return p;
                                                             }(),
                                                           {}}});
    // withName replaces the first occurrence of from, whether it is a name or any other text. from
    // must occur in text, or replace throws std::out_of_range.
    auto withName = [&](const std::string& text, const std::string& from, const std::string& to) {
        std::string out = text;
        out.replace(out.find(from), from.size(), to);
        return out;
    };
    // profile is the lone Profile element, starting at its two leading spaces and running up to
    // the closing MyProfiles tag, so that file() can wrap several copies of it into one document.
    const std::string profile = good.substr(good.find("  <Profile"), good.find("</MyProfiles>") - good.find("  <Profile"));
    auto file = [&](const std::string& profiles) { return "<MyProfiles>" + profiles + "</MyProfiles>"; };
    // loads is Load's result and also tells whether why stays empty. profiles and skipped count
    // what is kept and what is dropped.
    const struct {
        const char* what;
        std::string text;
        bool loads;
        size_t profiles;
        size_t skipped;
    } cases[] = {
        {"empty file", "", false, 0, 0},
        {"not XML", "this is not a profile file", false, 0, 0},
        {"cut short", good.substr(0, good.size() / 2), false, 0, 0},
        {"binary", std::string("\xff\xfe\x00<\x01\x02", 6), false, 0, 0},
        {"no profiles", "<MyProfiles/>", true, 0, 0},
        {"another document", "<Formats><Other/></Formats>", true, 0, 0},
        {"one good", good, true, 1, 0},
        {"no name", withName(good, "value=\"H.264/MPEG-4 AVC Video(*.mp4)\"", "value=\"  \""), true, 0, 1},
        {"digits for a name", withName(good, "value=\"H.264/MPEG-4 AVC Video(*.mp4)\"", "value=\"1234\""), true, 0, 1},
        {"missing name", withName(good, "<ProfileName", "<Name"), true, 0, 1},
        {"huge width", withName(good, "<Width value=\"", "<Width value=\"99999"), true, 0, 1},
        {"negative rate", withName(good, "<SampleRate value=\"", "<SampleRate value=\"-"), true, 0, 1},
        {"no extension", withName(good, "<FormatExt value=\".", "<FormatExt value=\""), true, 0, 1},
        {"name too long", withName(good, "ProfileName value=\"", "ProfileName value=\"" + std::string(200, 'n')), true, 0, 1},
        {"same name twice", file(profile + withName(profile, "id=\"0\"", "id=\"1\"")), true, 1, 1},
        {"same id twice", file(profile + withName(withName(profile, "ProfileName value=\"", "ProfileName value=\"B"),
                                                  "id=\"0\"", "id=\"0\"")),
         true, 2, 0},
        {"id out of range", file(withName(profile, "id=\"0\"", "id=\"123456789\"")), true, 1, 0},
        {"id not a number", file(withName(profile, "id=\"0\"", "id=\"-3x\"")), true, 1, 0},
        {"wishes out of range", withName(good, "<Deinterlace value=\"0", "<Deinterlace value=\"7"), true, 1, 0},
    };
    // Each case gets its own home folder. A document that cannot be read fails the whole load,
    // while a single bad profile is skipped and the rest kept. Ids that repeat, overflow or are
    // not numbers still yield a profile with its own user index, which the loop below checks for
    // uniqueness.
    for (const auto& c : cases) {
        TempFolder home;
        const std::string path = home.Write("ZaDeroza/MyProfiles.xml", c.text);
        UserProfileStore store(path);
        std::string why;
        std::vector<std::string> skipped;
        EXPECT_EQ(store.Load(&why, &skipped), c.loads) << c.what;
        EXPECT_EQ(why.empty(), c.loads) << c.what;
        EXPECT_EQ(store.Profiles().size(), c.profiles) << c.what;
        EXPECT_EQ(skipped.size(), c.skipped) << c.what;
        std::set<int32_t> indexes;
        for (const UserProfile& user : store.Profiles()) {
            EXPECT_TRUE(IsUserProfileIndex(user.profile.Index)) << c.what;
            EXPECT_TRUE(indexes.insert(user.profile.Index).second) << c.what;
            EXPECT_TRUE(ProfileValuesProblem(user.profile).empty()) << c.what;
            // Wishes read out of range, such as a deinterlace of 7, end up within 0 to 2.
            EXPECT_GE(user.wishes.deinterlace, 0);
            EXPECT_LE(user.wishes.deinterlace, 2);
        }
        // The file is left as it is until a profile is saved; a damaged one is then kept aside.
        EXPECT_EQ(home.Read("ZaDeroza/MyProfiles.xml"), c.text) << c.what;
        // Saving after a failed load first keeps the damaged text as MyProfiles.xml.bad and then
        // writes a new file. The reread therefore finds the profiles that loaded plus the one just
        // added.
        const ProfileList& catalogue = Delivered();
        ASSERT_NE(store.Add("Saved after", Delivered(catalogue, 5), {}, catalogue, &why), nullptr) << c.what << why;
        if (!c.loads) {
            EXPECT_EQ(home.Read("ZaDeroza/MyProfiles.xml.bad"), c.text) << c.what;
        }
        UserProfileStore reread(path);
        EXPECT_TRUE(reread.Load(&why)) << c.what << why;
        EXPECT_EQ(reread.Profiles().size(), c.profiles + 1) << c.what;
    }
    // Skipped profiles say which and why.
    std::vector<std::string> skipped;
    std::vector<UserProfile> read;
    // ReadUserProfiles parses text directly. Each skip message counts profiles from 1, gives the
    // profile's name in parentheses and then the reason.
    EXPECT_TRUE(ReadUserProfiles(withName(good, "<Width value=\"", "<Width value=\"99999"), read, nullptr, &skipped));
    EXPECT_EQ(skipped, std::vector<std::string>{
                           "profile 1 (H.264/MPEG-4 AVC Video(*.mp4)): its picture size is not one a file can have"});
}

TEST(UserProfiles, AFileThatCannotBeWrittenAddsNothing)
{
    const ProfileList& catalogue = Delivered();
    std::string why;
    // The folder cannot be made: a file stands in its place.
    TempFolder home;
    home.Write("ZaDeroza", "a file");
    UserProfileStore store(UserProfilesFile(home.Path()));
    // A failed save leaves nothing added in memory either, and why names the folder that could not
    // be made.
    EXPECT_EQ(store.Add("Mine", Delivered(catalogue, 5), {}, catalogue, &why), nullptr);
    EXPECT_EQ(why, "The folder " + home.Path() + "/ZaDeroza cannot be made.");
    EXPECT_TRUE(store.Profiles().empty());
    // The file cannot be replaced: a folder stands in its place.
    TempFolder other;
    // A folder sitting at the file's own path makes writing the file fail.
    std::filesystem::create_directories(other.File("ZaDeroza/MyProfiles.xml"));
    UserProfileStore blocked(UserProfilesFile(other.Path()));
    EXPECT_EQ(blocked.Add("Mine", Delivered(catalogue, 5), {}, catalogue, &why), nullptr);
    EXPECT_NE(why.find("cannot be written"), std::string::npos) << why;
    EXPECT_TRUE(blocked.Profiles().empty());
    // Nothing is left behind.
    EXPECT_EQ(FilesIn(other.File("ZaDeroza")), std::vector<std::string>{"MyProfiles.xml"});
}

TEST(UserProfiles, CommandsIndexesAndTheCommandLinesLookup)
{
    // The user commands form a closed range: both ends count as profile commands and the one past
    // the end does not.
    EXPECT_TRUE(IsProfileCommand(kFirstUserCommand));
    EXPECT_TRUE(IsProfileCommand(kLastUserCommand));
    EXPECT_FALSE(IsProfileCommand(kLastUserCommand + 1));
    // Command 33005 and index 1005 differ by 32000 and convert both ways. Catalogue command 32806
    // gives index 5.
    EXPECT_EQ(ProfileIndexForCommand(33005), 1005);
    EXPECT_EQ(UserProfileCommand(1005), 33005);
    EXPECT_EQ(ProfileIndexForCommand(32806), 5);

    ProfileList list;
    ASSERT_TRUE(LoadProfiles(ZDR_SOURCE_DIR "/data/Format.xml", list));
    UserProfileStore store;
    std::string why;
    SettingsWishes wishes;
    wishes.anamorphic = true;
    ASSERT_NE(store.Add("My HEVC", Delivered(list, 108), wishes, list, &why), nullptr);
    // After the store's profiles are added to the loaded list, "My HEVC" is found both by its
    // number as text and by its name in other letters. 1001 was never given, so that lookup fails.
    AddUserProfiles(store.Profiles(), list);
    FormatProfile found{};
    ASSERT_TRUE(FindProfileByIndexOrName(list, "1000", found));
    EXPECT_EQ(FieldText(found.ProfileName), "My HEVC");
    ASSERT_TRUE(FindProfileByIndexOrName(list, "my hevc", found));
    EXPECT_EQ(found.Index, 1000);
    EXPECT_FALSE(FindProfileByIndexOrName(list, "1001", found));
}
