#include "app/Startup.h"

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QTimer>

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
    icon.addFile(SkinPicture::TwiceSizePath(path));
    QApplication::setWindowIcon(icon);
    app.setFont(SkinFont(skin::kFontPixelSize));
}

void ShowSplash(const SkinFiles& skin, int milliseconds)
{
    CSplashWnd splash(skin.Path(QString::fromLatin1(kSplashPicture)));
    if (splash.Create()) {
        splash.DrawText(skin::splash::kNotice.x, skin::splash::kNotice.y, QString::fromUtf8(kNotice), Qt::black);
        splash.DrawText(skin::splash::kVersion.x, skin::splash::kVersion.y, QString::fromLatin1(kVersion),
                        QColor(255, 255, 0));
    }
    QEventLoop wait;
    QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    splash.Destroy();
}

} // namespace startup
