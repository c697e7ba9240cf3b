// What the conversion window asks of the desktop, each behind an interface the tests replace:
//   - power-off through the session manager (logind over the system bus; `systemctl poweroff`
//     when the bus cannot be reached);
//   - a notification when a run ends unseen (the freedesktop notification service);
//   - the run's progress on the program's entry in the desktop's task list (the launcher-entry
//     signal that task managers and docks listen to);
//   - a folder opened in the desktop's file manager.
// Calls go out asynchronously; where a caller needs the answer (power-off) a local event loop
// waits for it, so the user-interface thread never blocks on the bus.
//
// Threads: user-interface thread only.
#pragma once

#include <QDBusConnection>
#include <QString>

#include "convert/ConversionRun.h"

// Tells the user something on the desktop outside the program's windows.
class IDesktopNotifier {
public:
    virtual ~IDesktopNotifier() = default;
    // False when the message could not be sent (no session bus).
    virtual bool Notify(const QString& summary, const QString& body) = 0;
};

// The progress of a long task on the program's task-list entry.
class ITaskProgress {
public:
    virtual ~ITaskProgress() = default;
    // fraction 0..1 shown; Clear removes it.
    virtual void SetProgress(double fraction) = 0;
    virtual void Clear() = 0;
};

// org.freedesktop.login1.Manager.PowerOff(interactive = true) on `bus` (the system bus by
// default); `fallback` (may be null, borrowed) is asked when the bus is not there or the call
// fails for a reason other than a refusal.
class LogindShutdown : public ISystemShutdown {
public:
    explicit LogindShutdown(ISystemShutdown* fallback = nullptr,
                            QDBusConnection bus = QDBusConnection::systemBus(), int timeoutMs = 30000);
    bool Shutdown() override;
    // Why the last Shutdown failed ("" after success).
    const QString& LastError() const { return m_error; }

private:
    ISystemShutdown* m_fallback;
    QDBusConnection m_bus;
    int m_timeoutMs;
    QString m_error;
};

// org.freedesktop.Notifications.Notify on `bus` (the session bus by default), as the program
// named by the application's display name and desktop file name.
class FreedesktopNotifier : public IDesktopNotifier {
public:
    explicit FreedesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus());
    bool Notify(const QString& summary, const QString& body) override;

private:
    QDBusConnection m_bus;
};

// com.canonical.Unity.LauncherEntry.Update signals for "application://<desktop file>.desktop".
class LauncherProgress : public ITaskProgress {
public:
    explicit LauncherProgress(QDBusConnection bus = QDBusConnection::sessionBus());
    void SetProgress(double fraction) override;
    void Clear() override;

private:
    void Send(double fraction, bool visible);
    QDBusConnection m_bus;
    int m_lastPermille = -1;
};

// The folder opened with the desktop's default handler (QDesktopServices).
class QtShellOpen : public IShellOpen {
public:
    bool OpenFolder(const std::string& path) override;
};

// The D-Bus names used above.
namespace dbusnames {
inline constexpr const char* kLogindService = "org.freedesktop.login1";
inline constexpr const char* kLogindPath = "/org/freedesktop/login1";
inline constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
inline constexpr const char* kNotificationsService = "org.freedesktop.Notifications";
inline constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
inline constexpr const char* kNotificationsInterface = "org.freedesktop.Notifications";
inline constexpr const char* kLauncherInterface = "com.canonical.Unity.LauncherEntry";
inline constexpr const char* kLauncherPath = "/org/zaderoza/LauncherEntry";
} // namespace dbusnames
