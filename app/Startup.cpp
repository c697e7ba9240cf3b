/*
 * Start-up helpers that run before the main window. ConfigureApplication sets the application's
 * names, icon and font. FittingScaleFactor and RestartAtScale work as a pair: the first finds a
 * QT_SCALE_FACTOR at which the largest window fits the screen, the second re-executes the program
 * with it and sets a marker variable so the new process does not restart again. ShowSplash paints
 * the splash and blocks in a local event loop for a fixed time.
 */
#include "app/Startup.h"

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/CSplashWnd.h"
#include "ui/SkinFiles.h"
#include "ui/SkinPicture.h"
#include "ui/model/SkinLayout.h"

namespace startup {

void ConfigureApplication(QApplication& app, const SkinFiles& skin)
{
    QApplication::setApplicationName(QStringLiteral("ZaDeroza"));
    QApplication::setApplicationDisplayName(QStringLiteral("ZaDeroza DVD Ripper"));
    QApplication::setApplicationVersion(QStringLiteral("3.01"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zaderoza"));
    QIcon icon;
    const QString path = skin.Path(QStringLiteral("zaderoza.png"));
    icon.addFile(path);
    // The double-size picture is added beside the normal one so the icon has a sharper image for
    // high-density screens.
    icon.addFile(SkinPicture::TwiceSizePath(path));
    QApplication::setWindowIcon(icon);
    app.setFont(SkinFont(skin::kFontPixelSize));
}

namespace {

// Set in the environment of a program started again at a fitting scale.
constexpr const char* kFittedVariable = "ZDR_SCALE_FITTED";

} // namespace

double FittingScaleFactor()
{
    // A program already restarted by RestartAtScale gets 0 here, so restarts cannot repeat.
    if (std::getenv(kFittedVariable))
        return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    const QRect area = screen->availableGeometry();
    const int width = skin::main_window::kSize.width;
    const int height = std::max(skin::main_window::kSize.height, skin::editor::kSize.height);
    if (area.width() >= width && area.height() >= height)
        return 0;
    // Logical sizes shrink as the factor grows: the factor that fits is the present one times
    // the share that fits, a little less so that rounding cannot leave a pixel out.
    const double fit = std::min(double(area.width()) / width, double(area.height()) / height) * 0.995;
    const QByteArray given = qgetenv("QT_SCALE_FACTOR");
    bool ok = false;
    double present = given.toDouble(&ok);
    // An unset, unparsable or non-positive QT_SCALE_FACTOR counts as 1.
    if (!ok || present <= 0)
        present = 1.0;
    return present * fit;
}

void RestartAtScale(double factor, const std::vector<std::string>& arguments)
{
    // Written with three decimals, such as 0.921.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(factor, 'f', 3));
    qputenv(kFittedVariable, "1");
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv replaces the process image without running exit handlers, so text still buffered in
    // stdout or stderr would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv("/proc/self/exe", argv.data());
}

void ShowSplash(const SkinFiles& skin, int milliseconds)
{
    CSplashWnd splash(skin.Path(QString::fromLatin1(kSplashPicture)));
    // When the window cannot be created the texts are skipped, but the wait below still takes
    // place.
    if (splash.Create()) {
        splash.DrawText(skin::splash::kNotice.x, skin::splash::kNotice.y, QString::fromUtf8(kNotice), Qt::black);
        splash.DrawText(skin::splash::kVersion.x, skin::splash::kVersion.y, QString::fromLatin1(kVersion),
                        QColor(255, 255, 0));
    }
    QEventLoop wait;
    QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
    // ExcludeUserInputEvents lets paint and timer events through while clicks and key presses are
    // held back.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    splash.Destroy();
}

} // namespace startup
