// The desktop's services on a private D-Bus: a bus daemon of the test's own with stand-ins for
// logind's manager and the notification service, and a listener for the task-list progress.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVariantMap>

#include "tests/run/FakePipeline.h"
#include "ui/DesktopServices.h"

class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // One entry per PowerOff call in arrival order, holding its interactive flag; refused calls
    // are counted too.
    QList<bool> calls;
    QString refuseWith;   // an error name to answer with

public slots:
    void PowerOff(bool interactive)
    {
        calls << interactive;
        // The call is recorded before any refusal, so after one success and one refusal calls
        // holds two entries.
        if (!refuseWith.isEmpty())
            sendErrorReply(refuseWith, QStringLiteral("Not allowed to power off"));
    }
};

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One line per Notify call: app|replaces|icon|summary|body|action count|timeout. A test can
    // then check a whole call with one string comparison.
    QStringList received;
    // Hints of the latest call only; each call overwrites them.
    QVariantMap hints;

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hintMap, int timeout)
    {
        received << QStringList{app, QString::number(replaces), icon, summary, body,
                                QString::number(actions.size()), QString::number(timeout)}
                        .join(QLatin1Char('|'));
        hints = hintMap;
        return 7;
    }
};

// Receives the task-list Update signal through QDBusConnection::connect rather than by being
// exported as an object.
class LauncherListener : public QObject {
    Q_OBJECT

public:
    QStringList updates;

public slots:
    void Update(const QString& app, const QVariantMap& properties)
    {
        // A missing key reads as 0 and "hidden", because a default QVariant converts to 0.0 and
        // false.
        updates << QStringLiteral("%1 %2 %3")
                       .arg(app)
                       .arg(properties.value(QStringLiteral("progress")).toDouble())
                       .arg(properties.value(QStringLiteral("progress-visible")).toBool() ? QStringLiteral("shown")
                                                                                         : QStringLiteral("hidden"));
    }
};

class DesktopServicesTest : public QObject {
    Q_OBJECT

private:
    // One bus daemon serves the whole test case; it is started in initTestCase and terminated in
    // cleanupTestCase.
    QProcess m_daemon;
    QString m_address;

    // connectToBus returns the already open connection of that name, so tests reuse the "service"
    // and "client" connections opened in initTestCase.
    QDBusConnection Connect(const QString& name) { return QDBusConnection::connectToBus(m_address, name); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // These names are what the services are expected to send: "zaderoza" as icon,
        // desktop-entry and launcher id, and the display name as the notification's app name.
        QGuiApplication::setDesktopFileName(QStringLiteral("zaderoza"));
        QGuiApplication::setApplicationDisplayName(QStringLiteral("ZaDeroza DVD Ripper"));
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        // --print-address=1 writes the bus address to standard output, which is read below.
        // --nofork keeps the daemon as this process's child so terminate() reaches it.
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                QStringLiteral("--print-address=1")});
        QVERIFY(m_daemon.waitForStarted());
        // Wait up to 5 s for the daemon to print its address line.
        QVERIFY(QTest::qWaitFor([&] { return m_daemon.canReadLine(); }, 5000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        QVERIFY(Connect(QStringLiteral("service")).isConnected());
        QVERIFY(Connect(QStringLiteral("client")).isConnected());
    }

    void cleanupTestCase()
    {
        // Close both connections before the daemon goes away.
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }

    void powerOffGoesToLogind()
    {
        QDBusConnection service = Connect(QStringLiteral("service"));
        FakeLogind logind;
        // A well-known name plus an object path: the client reaches the fake logind only through
        // the bus.
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.login1")));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind, QDBusConnection::ExportAllSlots));
        RecordingShutdown fallback;
        LogindShutdown shutdown(&fallback, Connect(QStringLiteral("client")), 5000);

        QVERIFY(shutdown.Shutdown());
        QCOMPARE(logind.calls, QList<bool>{true});   // interactive: the agent may ask for the right
        QCOMPARE(fallback.calls, 0);

        // A refusal is the answer: the fallback would be refused too.
        logind.refuseWith = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
        // An error reply makes Shutdown fail with the error's message text, and the fallback stays
        // untouched.
        QVERIFY(!shutdown.Shutdown());
        QCOMPARE(shutdown.LastError(), QStringLiteral("Not allowed to power off"));
        QCOMPARE(fallback.calls, 0);

        // Without logind on the bus the fallback is asked.
        service.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        QVERIFY(service.unregisterService(QStringLiteral("org.freedesktop.login1")));
        QVERIFY(shutdown.Shutdown());
        QCOMPARE(fallback.calls, 1);
        QCOMPARE(logind.calls.size(), 2);

        // ... and so it is without a bus.
        LogindShutdown busless(&fallback, QDBusConnection(QStringLiteral("no such bus")));
        QVERIFY(busless.Shutdown());
        QCOMPARE(fallback.calls, 2);
        // With no fallback and no bus, there is nothing left to try: Shutdown fails but still
        // leaves an error text.
        LogindShutdown alone(nullptr, QDBusConnection(QStringLiteral("no such bus")));
        QVERIFY(!alone.Shutdown());
        QVERIFY(!alone.LastError().isEmpty());
    }

    void notificationsGoToTheNotificationService()
    {
        QDBusConnection service = Connect(QStringLiteral("service"));
        FakeNotifications notifications;
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                       QDBusConnection::ExportAllSlots));
        FreedesktopNotifier notifier(Connect(QStringLiteral("client")));
        QVERIFY(notifier.Notify(QStringLiteral("Conversion completed"), QStringLiteral("3 files written.")));
        // Both connections live in this thread, so the fake's slot runs only once the event loop
        // turns; QTRY_COMPARE spins it.
        QTRY_COMPARE(notifications.received.size(), 1);
        // Replaces 0, no actions and timeout -1; the app name and icon come from the names set in
        // initTestCase.
        QCOMPARE(notifications.received[0],
                 QStringLiteral("ZaDeroza DVD Ripper|0|zaderoza|Conversion completed|3 files written.|0|-1"));
        QCOMPARE(notifications.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("zaderoza"));
        // Unregister so that later tests start with a free name.
        service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));

        FreedesktopNotifier busless(QDBusConnection(QStringLiteral("no such bus")));
        QVERIFY(!busless.Notify(QStringLiteral("a"), QStringLiteral("b")));
    }

    void progressGoesToTheTaskList()
    {
        QDBusConnection service = Connect(QStringLiteral("service"));
        LauncherListener listener;
        // Empty service and path match the signal from any sender and any object.
        QVERIFY(service.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                QStringLiteral("Update"), &listener, SLOT(Update(QString, QVariantMap))));
        LauncherProgress progress(Connect(QStringLiteral("client")));
        progress.SetProgress(0.25);
        progress.SetProgress(0.2501);   // the same permille: not sent again
        progress.SetProgress(0.5);
        // The second Clear sends nothing, so only one "hidden" update arrives.
        progress.Clear();
        progress.Clear();
        QTRY_COMPARE(listener.updates.size(), 3);
        QCOMPARE(listener.updates,
                 (QStringList{QStringLiteral("application://zaderoza.desktop 0.25 shown"),
                              QStringLiteral("application://zaderoza.desktop 0.5 shown"),
                              QStringLiteral("application://zaderoza.desktop 0 hidden")}));
    }
};

QTEST_MAIN(DesktopServicesTest)
#include "DesktopServicesTest.moc"
