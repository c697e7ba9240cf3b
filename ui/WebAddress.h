// Opening web addresses and files with the desktop's default programs. The program has no web
// site of its own: its home and support pages are the help page delivered beside it.
#pragma once

#include <QUrl>

// Opens the address with the desktop's default handler (QDesktopServices, which tests can
// redirect with QDesktopServices::setUrlHandler); when that fails, with the desktop's default
// web browser. False when nothing could open it.
bool OpenWebAddress(const QUrl& url);
