/*
 * Carries the desktop requests behind the header's interfaces over D-Bus: logind's PowerOff on the
 * system bus with a borrowed fallback, plus a notification and launcher-entry progress signals on
 * the session bus. Folders open through QDesktopServices. Each class holds its own bus connection
 * by value, so a test can pass in another connection. The notification and the launcher signal
 * both use DesktopEntry, so they name the same desktop entry. Only Shutdown waits for an answer,
 * inside a local event loop that keeps user input out.
 */
#include "ui/DesktopServices.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

QString DesktopEntry()
{
    const QString name = QGuiApplication::desktopFileName();
    return name.isEmpty() ? QStringLiteral("zaderoza") : name;
}

} // namespace

LogindShutdown::LogindShutdown(ISystemShutdown* fallback, QDBusConnection bus, int timeoutMs)
    : m_fallback(fallback), m_bus(std::move(bus)), m_timeoutMs(timeoutMs)
{
}

// Tries logind first and returns true on success, with m_error empty. A refusal returns false at
// once. Any other bus error, or a bus that cannot be reached, falls through to the fallback, and
// the fallback's success clears m_error. With no fallback, or when the fallback fails too, the
// last recorded reason stays in m_error.
bool LogindShutdown::Shutdown()
{
    // Cleared first so that LastError never reports a reason left over from an earlier call.
    m_error.clear();
    if (m_bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(dbusnames::kLogindService),
                                                           QString::fromLatin1(dbusnames::kLogindPath),
                                                           QString::fromLatin1(dbusnames::kLogindManager),
                                                           QStringLiteral("PowerOff"));
        // Interactive: the session's authentication agent may ask the user for the right to.
        call << true;
        // The call fails with a timeout error after m_timeoutMs (30000 by default), which bounds
        // how long the loop below runs.
        QDBusPendingCallWatcher watcher(m_bus.asyncCall(call, m_timeoutMs));
        QEventLoop wait;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &wait, &QEventLoop::quit);
        // Skips the loop when the reply is already there. While the loop waits,
        // ExcludeUserInputEvents keeps clicks and keys from reaching the windows, but other events
        // are still delivered.
        if (!watcher.isFinished())
            wait.exec(QEventLoop::ExcludeUserInputEvents);
        const QDBusPendingReply<> reply = watcher;
        if (!reply.isError())
            return true;
        // Keeps the readable message, or the error name when the message is empty.
        m_error = reply.error().message().isEmpty() ? reply.error().name() : reply.error().message();
        // A refusal (no right to power off) is the answer; the fallback would only be refused too.
        const QString name = reply.error().name();
        if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied") ||
            name == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"))
            return false;
    } else {
        m_error = QStringLiteral("the system bus cannot be reached");
    }
    // Reached only after a non-refusal error or when there is no bus.
    if (m_fallback && m_fallback->Shutdown()) {
        m_error.clear();
        return true;
    }
    return false;
}

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus) : m_bus(std::move(bus)) {}

// Returns whether the message went out on a connected bus, not whether a notification appeared.
bool FreedesktopNotifier::Notify(const QString& summary, const QString& body)
{
    if (!m_bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(dbusnames::kNotificationsService),
                                                       QString::fromLatin1(dbusnames::kNotificationsPath),
                                                       QString::fromLatin1(dbusnames::kNotificationsInterface),
                                                       QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), DesktopEntry());
    const QString appName = QGuiApplication::applicationDisplayName().isEmpty()
                                ? QStringLiteral("ZaDeroza")
                                : QGuiApplication::applicationDisplayName();
    // Notify takes its arguments in this order: app name, replaces-id 0 (a new notification), icon
    // (the desktop entry name), summary, body, no actions, hints, and expire timeout -1 (the
    // server's default).
    call << appName << 0u << DesktopEntry() << summary << body << QStringList() << hints << -1;
    // The answer (the notification's id) is not needed; a missing service only costs the message.
    return m_bus.send(call);
}

LauncherProgress::LauncherProgress(QDBusConnection bus) : m_bus(std::move(bus)) {}

// Sends only when the rounded permille changes. For example, 0.4213 gives 421; a later 0.4208 also
// gives 421 and sends nothing; 0.4216 gives 422 and sends. A value of 1.7 clamps to 1.0 (1000).
// The signal carries the clamped fraction itself, not the rounded one.
void LauncherProgress::SetProgress(double fraction)
{
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    const int permille = static_cast<int>(std::lround(clamped * 1000));
    if (permille == m_lastPermille)
        return;
    m_lastPermille = permille;
    Send(clamped, true);
}

// -1 means nothing is shown, so only the first Clear after progress sends the hidden update.
// Resetting to -1 also makes the next SetProgress send, even for the same value.
void LauncherProgress::Clear()
{
    if (m_lastPermille < 0)
        return;
    m_lastPermille = -1;
    Send(0, false);
}

void LauncherProgress::Send(double fraction, bool visible)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(dbusnames::kLauncherPath),
                                                     QString::fromLatin1(dbusnames::kLauncherInterface),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), fraction);
    properties.insert(QStringLiteral("progress-visible"), visible);
    signal << QStringLiteral("application://") + DesktopEntry() + QStringLiteral(".desktop") << properties;
    m_bus.send(signal);
}

bool QtShellOpen::OpenFolder(const std::string& path)
{
    // The path is read as UTF-8 into a file URL; the result is whether the desktop handler
    // accepted it.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}
