#include "ui/WebAddress.h"

#include <QDesktopServices>
#include <QProcess>

bool OpenWebAddress(const QUrl& url)
{
    if (!url.isValid())
        return false;
    if (QDesktopServices::openUrl(url))
        return true;
    // The default web browser as Debian names it, for desktops without a URL handler.
    for (const char* browser : {"x-www-browser", "sensible-browser"}) {
        if (QProcess::startDetached(QString::fromLatin1(browser), {url.toString()}))
            return true;
    }
    return false;
}
