// Opening web addresses and files with the desktop's default programs, and the program's
// fixed web addresses.
#pragma once

#include <QUrl>

namespace web {
inline constexpr const char* kHomePage = "https://zaderoza.example/";
inline constexpr const char* kSupportPage = "https://zaderoza.example/support";
inline constexpr const char* kMoreFormatsPage = "https://zaderoza.example/formats";
} // namespace web

// Opens the address with the desktop's default handler (QDesktopServices, which tests can
// redirect with QDesktopServices::setUrlHandler); when that fails, with the desktop's default
// web browser. False when nothing could open it.
bool OpenWebAddress(const QUrl& url);
