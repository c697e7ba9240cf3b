// Start-up pieces of the windowed program: the application's name, icon and typeface, and the
// splash shown before the main window.
// Threads: user-interface thread only.
#pragma once

#include <QString>

class QApplication;
class SkinFiles;

namespace startup {

inline constexpr int kSplashMilliseconds = 1500;
inline constexpr const char* kSplashPicture = "starup.jpg";
inline constexpr const char* kNotice = "\xC2\xA9 2026 The ZaDeroza developers. Free software.";
inline constexpr const char* kVersion = "Version 3.01";

// Name, desktop file name, window icon (skin/zaderoza.png) and the skin's typeface as the
// application font.
void ConfigureApplication(QApplication& app, const SkinFiles& skin);

// Shows the splash picture with the notice (black) and the version line (yellow) and waits
// `milliseconds`, also when there is no picture. The wait keeps painting the splash (a window
// needs its expose events to appear at all) but handles no input.
void ShowSplash(const SkinFiles& skin, int milliseconds = kSplashMilliseconds);

} // namespace startup
