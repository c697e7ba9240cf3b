// zaderoza-editor-driver DISC TITLE PROFILE PAGE RESULT: the clip editor as the program opens
// it, on its own, for the tests that drive it with the pointer on a real X display. Opens the
// disc, takes the entry of title TITLE (from 1) and the profile PROFILE (index or name), runs
// the editor on page PAGE (0 trim, 1 crop, 2 effect) and, after OK, writes the entry's values to
// RESULT as one line: start length left top right bottom zoom volume brightness saturation hue.
// Exit status 0 after OK, 1 after Cancel, 2 when something could not be opened.
#include <QApplication>

#include <cstdio>
#include <fstream>

#include "app/Startup.h"
#include "editor/CCropDlg.h"
#include "filters/RegisterDecoders.h"
#include "profiles/AppPaths.h"
#include "profiles/ProfileLookup.h"
#include "titles/DiscSession.h"
#include "ui/MessageBoxes.h"
#include "ui/SkinFiles.h"
#include "ui/media/QtAudioOutput.h"

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: zaderoza-editor-driver DISC TITLE PROFILE PAGE RESULT\n");
        return 2;
    }
    QApplication app(argc, argv);
    const SkinFiles skin({ExecutableFolder()});
    startup::ConfigureApplication(app, skin);

    ProfileList profiles;
    FormatProfile profile{};
    if (!LoadProfiles(ExecutableFolder(), profiles) || !FindProfileByIndexOrName(profiles, argv[3], profile)) {
        std::fprintf(stderr, "zaderoza-editor-driver: no profile %s\n", argv[3]);
        return 2;
    }
    DiscSession session;
    std::string error;
    if (!session.LoadDisc(argv[1], FieldText(profile.FormatExt), &error)) {
        std::fprintf(stderr, "zaderoza-editor-driver: %s\n", error.c_str());
        return 2;
    }
    const int title = std::atoi(argv[2]) - 1;
    ClipItem* entry = nullptr;
    for (TitleEntry& e : session.Entries())
        if (e.clip.titleIndex == title)
            entry = &e.clip;
    if (!entry) {
        std::fprintf(stderr, "zaderoza-editor-driver: no entry for title %s\n", argv[2]);
        return 2;
    }
    FilterRegistry registry;
    RegisterDecoders(registry);
    SkinMessageBoxes messages(skin);
    CCropDlg editor({skin, messages, registry, QtAudioOutput::Make()}, session, *entry, profile, std::atoi(argv[4]));
    if (editor.exec() != QDialog::Accepted)
        return 1;
    const PictureSettings& p = entry->picture;
    std::ofstream out(argv[5]);
    out << entry->trimStartMs << ' ' << entry->trimLengthMs << ' ' << p.cropLeft << ' ' << p.cropTop << ' ' << p.cropRight
        << ' ' << p.cropBottom << ' ' << p.zoomMode << ' ' << p.volume << ' ' << p.brightness << ' ' << p.saturation
        << ' ' << p.hue << '\n';
    return out ? 0 : 2;
}
