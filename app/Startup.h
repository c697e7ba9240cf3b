// Start-up pieces of the windowed program: the application's name, icon and typeface, and the
// splash shown before the main window.
// Threads: user-interface thread only.
#pragma once

#include <QString>

#include <string>
#include <vector>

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

// The scale the program must be drawn at for its largest window (the main window is widest,
// the clip editor tallest) to fit the free area of the primary screen: 0 when it fits at the
// desktop's scale, else the QT_SCALE_FACTOR to start again with (a 1600x1000 screen at 200%
// leaves 800x500 logical pixels, too few for an 820x540 window).
double FittingScaleFactor();
// Starts the program again (the same executable and arguments) with QT_SCALE_FACTOR set to
// `factor`, before any window is shown; returns only when that fails. A program started so
// does not start again.
void RestartAtScale(double factor, const std::vector<std::string>& arguments);

// Shows the splash picture with the notice (black) and the version line (yellow) and waits
// `milliseconds`, also when there is no picture. The wait keeps painting the splash (a window
// needs its expose events to appear at all) but handles no input.
void ShowSplash(const SkinFiles& skin, int milliseconds = kSplashMilliseconds);

} // namespace startup
