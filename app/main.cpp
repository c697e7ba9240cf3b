// zaderoza [PATH]: the desktop program. With a path (a disc device, a VIDEO_TS folder or the
// folder above it, an ISO image) that disc is loaded at start, so "Open With" and a drop on
// the launcher work.
#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "app/CZaDerozaDlg.h"
#include "app/QueueCommands.h"
#include "app/ProgramFiles.h"
#include "app/Startup.h"
#include "encode/HardwareEncoders.h"
#include "filters/RegisterDecoders.h"
#include "graph/FilterRegistry.h"
#include "ui/MessageBoxes.h"
#include "ui/SkinFiles.h"
#include "ui/media/QtAudioOutput.h"

namespace {

constexpr const char* kUsage =
    "Usage: zaderoza [OPTION] [PATH]\n"
    "Rip DVD titles to video and audio files.\n"
    "\n"
    "PATH is a disc to load at start: an optical drive (/dev/sr0), a VIDEO_TS folder or the\n"
    "folder above it, or an ISO image.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "The command-line tool zaderoza-cli converts without windows.\n";

} // namespace

int main(int argc, char** argv)
{
    // Options are read before any window exists, so they work without a display.
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "-V") == 0 || std::strcmp(arg, "--version") == 0) {
            std::printf("zaderoza %s\n", startup::kVersion + std::strlen("Version "));
            return 0;
        }
        if (std::strcmp(arg, "--") == 0 && i + 1 < argc && path.empty()) {
            path = argv[++i];
            continue;
        }
        if (arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "zaderoza: unknown option '%s'\nTry 'zaderoza --help'.\n", arg);
            return 2;
        }
        if (!path.empty()) {
            std::fprintf(stderr, "zaderoza: one disc at a time ('%s' and '%s')\nTry 'zaderoza --help'.\n",
                         path.c_str(), arg);
            return 2;
        }
        path = arg;
    }

    // The encoders' own log lines are for developers; the windows say what went wrong.
    av_log_set_level(AV_LOG_FATAL);
    // Which graphics-card encoders work is found beside the start-up; the profile selector
    // waits for it (nothing to wait for without a render node).
    const std::future<void> hardwareProbe = std::async(std::launch::async, [] { WorkingHardwareEncoders(); });
    const std::vector<std::string> arguments(argv, argv + argc);
    QApplication app(argc, argv);
    // A screen too small for the windows at the desktop's scale: start again at one that fits.
    if (const double factor = startup::FittingScaleFactor(); factor > 0)
        startup::RestartAtScale(factor, arguments);
    const SkinFiles skin = SkinFiles::ForThisProgram();
    startup::ConfigureApplication(app, skin);

    FilterRegistry registry;
    RegisterDecoders(registry);
    SkinMessageBoxes messages(skin);

    startup::ShowSplash(skin);

    CZaDerozaDlg window(skin, ProgramFiles::ForThisProgram(), messages, registry, QtAudioOutput::Make());
    window.show();
    if (!path.empty()) {
        const QString disc = QFileInfo(QString::fromLocal8Bit(path.c_str())).absoluteFilePath();
        QTimer::singleShot(0, &window, [&window, disc] { window.LoadDisc(disc); });
    }
    // Jobs a stopped program left converting are offered for resuming, once the window is up.
    QTimer::singleShot(0, &window, [&window] { window.Queue().OfferResume(); });
    return app.exec();
}
