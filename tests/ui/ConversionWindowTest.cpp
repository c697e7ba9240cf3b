// The conversion window over a run with a scripted pipeline: what it draws of the run, pause and
// continue, closing while it converts, the end of the run (notification, shut-down countdown,
// the folder, the completion message with the failed titles).
#include <QApplication>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <memory>

#include "tests/run/FakePipeline.h"
#include "tests/ui/UiDoubles.h"
#include "tests/ui/UiTest.h"
#include "ui/CConverDlg.h"
#include "ui/CCountdownDlg.h"
#include "ui/CMyButton.h"
#include "ui/CMyCheckBox.h"
#include "ui/CMyProgressCtrl.h"
#include "ui/SecondaryWindows.h"
#include "ui/media/VideoSurfaceWidget.h"
#include "ui/model/SkinLayout.h"

// A test fixture that opens one CConverDlg over `m_session`. The window uses the scripted
// `FakePipeline` and the recording doubles. `init` resets every double and the clock before each
// slot, and `cleanup` destroys the window after it. A slot therefore sees only the titles,
// pipeline script and clock values that it sets itself.
class ConversionWindowTest : public QObject {
    Q_OBJECT

private:
    SkinFiles m_skin = uitest::BuildSkin();
    FakePipeline m_pipeline;
    DiscSession m_session;
    RecordingShutdown m_shutdown;
    RecordingShell m_shell;
    uitest::RecordingMessages m_messages;
    uitest::RecordingNotifier m_notifier;
    uitest::RecordingTaskProgress m_progress;
    // The window's clock reads this value, so time moves only when a slot assigns it. For example,
    // `drawsTheRun` sets 4000 and then expects an elapsed text of 00:00:04.
    int64_t m_now = 0;
    // The fixture owns the window so that a slot can destroy it early, as `drawsTheRun` does to
    // check the owner's title. Otherwise `cleanup` destroys it while the doubles it was given
    // still exist.
    std::unique_ptr<CConverDlg> m_window;

    // Titles of the given lengths (ms), all checked unless listed in `unchecked`.
    void Titles(std::initializer_list<int64_t> lengths, std::initializer_list<int> unchecked = {})
    {
        // Clearing first means each slot gets exactly the titles it lists, never ones left by an
        // earlier slot.
        m_session.Entries().clear();
        int i = 0;
        for (int64_t length : lengths) {
            TitleEntry e;
            e.clip.titleIndex = i;
            // The trimmed length equals the full length, so no title is trimmed. The bars and
            // times are therefore reckoned over the whole title.
            e.clip.lengthMs = e.clip.trimLengthMs = length;
            // The slots expect index 0 to be named Title_01.mp4, index 1 Title_02.mp4, and so on,
            // in texts and in the pipeline log.
            e.outputName = EntryName(e.clip, ".mp4");
            // An index is checked unless it is listed. For example, `Titles({10000}, {0})` leaves
            // the only title unchecked.
            e.checked = std::find(unchecked.begin(), unchecked.end(), i) == unchecked.end();
            m_session.Entries().push_back(e);
            ++i;
        }
    }

    CConverDlg& Open(ConversionRunSettings settings = {}, QWidget* owner = nullptr)
    {
        // With the default folder the pipeline log reads "open /out/Title_01.mp4", and `failOpen`
        // keys use the same /out paths.
        if (settings.outputFolder.empty())
            settings.outputFolder = "/out";
        ConversionServices services;
        services.messages = &m_messages;
        services.shutdown = &m_shutdown;
        services.shell = &m_shell;
        services.notifier = &m_notifier;
        services.taskProgress = &m_progress;
        // The lambda captures `this`, so every read sees the current `m_now`, including values
        // assigned after the window opened.
        services.clock = [this] { return m_now; };
        // The countdown text says 3 seconds, as `theCountdownCancelsTheShutDown` checks. The 20 ms
        // tick lets a full countdown end inside the slots' 2000 ms waits.
        services.countdownSeconds = 3;
        services.countdownTickMs = 20;
        // Assigning a new window destroys any previous one. The owner is passed so that the window
        // can put the run's percentage in the owner's title.
        m_window = std::make_unique<CConverDlg>(m_skin, m_pipeline, m_session, settings, services, owner);
        m_window->show();
        return *m_window;
    }

    // Waits until the entry in turn is built and running.
    bool Running(int entry)
    {
        // Both conditions must hold together: after a Complete, IsRunning alone could still be
        // true for the previous entry. The function returns false after 2000 ms, which the
        // callers' QVERIFY turns into a failure.
        return QTest::qWaitFor([&] { return m_window->Run().IsRunning() && m_window->Run().CurrentEntry() == entry; },
                               2000);
    }

    void Complete()
    {
        // This signals the end of the current entry. The window then closes it and opens the next
        // checked title, or finishes the run after the last one.
        m_pipeline.Raise(EC_COMPLETE);
    }

    // Lets the timer sample the run at the position set.
    void Sample(double position)
    {
        m_pipeline.position = position;
        // Nothing can be polled here, so the checks after this call read whatever the timer last
        // drew from the new position.
        QTest::qWait(260);
    }

private slots:
    // Test mode points QStandardPaths at test locations, so nothing the window stores lands in the
    // user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // Every double is replaced, including the fake's log, failure sets and hooks, so no script
        // leaks from one slot into the next.
        m_pipeline = FakePipeline{};
        m_shutdown = RecordingShutdown{};
        m_shell = RecordingShell{};
        m_messages = uitest::RecordingMessages{};
        m_notifier = uitest::RecordingNotifier{};
        m_progress = uitest::RecordingTaskProgress{};
        m_now = 0;
    }

    // The window goes before the next `init` replaces the doubles it was handed.
    void cleanup() { m_window.reset(); }

    void drawsTheRun()
    {
        Titles({10000, 10000, 10000});
        m_pipeline.duration = 10;
        QWidget mainWindow;
        mainWindow.setWindowTitle(QStringLiteral("ZaDeroza DVD Ripper"));
        CConverDlg& w = Open({}, &mainWindow);
        // The window takes its size from the skin layout, not from its contents.
        QCOMPARE(w.size(), QSize(skin::conversion::kSize.width, skin::conversion::kSize.height));
        QVERIFY(Running(0));
        // The pipeline draws into the window's own preview widget.
        QCOMPARE(m_pipeline.previewSurface, static_cast<IVideoSurface*>(w.Preview()));
        QCOMPARE(w.TitleText(), QStringLiteral("Converting Title_01.mp4"));

        m_now = 4000;
        // At position 5 of 10 s on the first of three titles: the entry bar is 5/10 × 1000 = 500,
        // and the total bar is (0 + 0.5)/3 × 1000 = 166.67, drawn as 166.
        Sample(5);
        QCOMPARE(w.EntryBar()->value(), 500);
        QCOMPARE(w.EntryBar()->text(), QStringLiteral("50%"));
        QCOMPARE(w.TotalBar()->value(), 166);
        QCOMPARE(w.ConvertedLengthText(), QStringLiteral("00:00:05/00:00:10"));
        QCOMPARE(w.ElapsedText(), QStringLiteral("00:00:04"));
        // Four seconds were used for the first 5 s of video, so the remaining 5 s is also
        // estimated at 4 s.
        QCOMPARE(w.RemainingText(), QStringLiteral("00:00:04"));
        // The task list reads the whole run's percentage in the window's title.
        QCOMPARE(w.windowTitle(), QStringLiteral("17% Converting Title_01.mp4"));
        // 16.67% shows as 17% in both titles, while the task progress gets 0.166, the total bar's
        // value over 1000.
        QCOMPARE(mainWindow.windowTitle(), QStringLiteral("17% ZaDeroza DVD Ripper"));
        QVERIFY(m_progress.visible);
        QCOMPARE(m_progress.last, 0.166);

        Complete();
        QVERIFY(Running(1));
        // One of three titles is done: 1/3 × 1000 = 333.33, drawn as 333.
        QCOMPARE(w.TotalBar()->value(), 333);
        QCOMPARE(w.TitleText(), QStringLiteral("Converting Title_02.mp4"));

        // The bars as drawn: the filled part of the total bar ends a third of the way along.
        const QImage shot = uitest::Render(&w);
        const QRect total(skin::conversion::kTotalProgress.x, skin::conversion::kTotalProgress.y,
                          skin::conversion::kTotalProgress.width, skin::conversion::kTotalProgress.height);
        // The two sample points are 6 px before and 30 px after one third of the total bar, near
        // its bottom edge, so they fall either side of the fill's end at 333 per mille.
        const QColor filled = uitest::At(shot, total.left() + total.width() / 3 - 6, total.bottom() - 2);
        const QColor empty = uitest::At(shot, total.left() + total.width() / 3 + 30, total.bottom() - 2);
        QVERIFY2(filled.green() > filled.red() + 40, qPrintable(filled.name()));
        QVERIFY2(uitest::Near(empty, Qt::white, 12), qPrintable(empty.name()));

        // The owner gets its own title back when the window goes (before the owner does).
        m_window.reset();
        // Destroying the window restores the owner's title without the "17%" prefix.
        QCOMPARE(mainWindow.windowTitle(), QStringLiteral("ZaDeroza DVD Ripper"));
    }

    void pauseHoldsTheClockAndSwapsTheButtons()
    {
        Titles({60000});
        m_pipeline.duration = 60;
        CConverDlg& w = Open();
        QVERIFY(Running(0));
        m_now = 10000;
        QVERIFY(w.PauseButton()->isVisible());
        QVERIFY(!w.ContinueButton()->isVisible());
        QTest::mouseClick(w.PauseButton(), Qt::LeftButton);
        QVERIFY(w.Run().IsPaused());
        QVERIFY(!w.PauseButton()->isVisible());
        QVERIFY(w.ContinueButton()->isVisible());
        QVERIFY(w.TitleText().startsWith(QStringLiteral("Paused")));

        // The clock is advanced while paused, so the next elapsed reading shows whether paused
        // time is excluded.
        m_now = 20000;   // ten seconds paused
        QTest::mouseClick(w.ContinueButton(), Qt::LeftButton);
        QVERIFY(w.Run().IsRunning());
        QVERIFY(w.PauseButton()->isVisible());
        m_now = 25000;
        Sample(30);
        // 25000 ms minus the 10000 ms spent paused gives 00:00:15.
        QCOMPARE(w.ElapsedText(), QStringLiteral("00:00:15"));
        // Pause and Continue reach the pipeline as "pause" and "run". Entry 0 is built only once,
        // so continuing does not rebuild it.
        QCOMPARE(m_pipeline.log, (std::vector<std::string>{"open /out/Title_01.mp4", "build 0", "run", "pause", "run"}));
    }

    void closingWhileConvertingAsksFirst()
    {
        Titles({10000, 10000});
        CConverDlg& w = Open();
        QVERIFY(Running(0));

        // With the answer set to no, the Close button only asks, and the run keeps going.
        m_messages.answer = false;
        QTest::mouseClick(w.CloseButton(), Qt::LeftButton);
        QCOMPARE(m_messages.asked.size(), 1);
        QVERIFY(w.isVisible());
        QVERIFY(w.Run().IsRunning());
        QTest::keyClick(&w, Qt::Key_Escape);
        // Escape asks the same question, a second time, and is also refused.
        QCOMPARE(m_messages.asked.size(), 2);
        QVERIFY(w.isVisible());

        m_messages.answer = true;
        QTest::mouseClick(w.CloseButton(), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(w.Run().GetState(), ConversionRun::State::Cancelled);
        // After "build 0" the title is closed, and the second title is never opened.
        QCOMPARE(m_pipeline.Builds(), (std::vector<std::string>{"open /out/Title_01.mp4", "build 0", "close"}));
    }

    void cancelStopsAtOnce()
    {
        Titles({10000, 10000});
        CConverDlg& w = Open();
        QVERIFY(Running(0));
        QTest::mouseClick(w.CancelButton(), Qt::LeftButton);
        // Unlike Close, Cancel asks nothing and ends the run at once.
        QVERIFY(m_messages.asked.isEmpty());
        QVERIFY(!w.isVisible());
        QCOMPARE(w.Run().GetState(), ConversionRun::State::Cancelled);
        QCOMPARE(w.Run().Entries()[0].status, ConversionRun::EntryStatus::Cancelled);
        // The task progress is hidden again once the run is cancelled.
        QVERIFY(!m_progress.visible);
    }

    void nothingCheckedStaysIdle()
    {
        Titles({10000}, {0});
        CConverDlg& w = Open();
        QTest::qWait(100);
        QCOMPARE(w.Run().GetState(), ConversionRun::State::Idle);
        QCOMPARE(w.EntryBar()->value(), 0);
        QCOMPARE(w.TotalBar()->value(), 0);
        // With nothing checked, not even an output file is opened.
        QVERIFY(m_pipeline.log.empty());
        QVERIFY(w.StatusText().contains(QStringLiteral("No title is checked")));
        // Nothing converts: closing does not ask.
        QTest::mouseClick(w.CloseButton(), Qt::LeftButton);
        QVERIFY(m_messages.asked.isEmpty());
        QVERIFY(!w.isVisible());
    }

    void theCompletionMessageListsTheFailedTitles()
    {
        Titles({5000, 5000, 5000});
        // Opening the second title fails, so the run counts one failure and moves on to the third.
        m_pipeline.failOpen.insert("/out/Title_02.mp4");
        CConverDlg& w = Open();
        QVERIFY(Running(0));
        Complete();
        QVERIFY(Running(2));   // the second could not be opened
        QCOMPARE(w.Run().FailedCount(), 1);
        QVERIFY(w.StatusText().contains(QStringLiteral("Title_02.mp4: cannot write Title_02.mp4")));
        Complete();
        QVERIFY(QTest::qWaitFor([&] { return w.Completion() != nullptr; }, 2000));
        CMsgDlg* message = w.Completion();
        QVERIFY(message->IsFailedForm());
        QCOMPARE(message->size(), QSize(skin::message_failed::kSize.width, skin::message_failed::kSize.height));
        QCOMPARE(message->Headline(), QStringLiteral("Some titles were not converted"));
        QCOMPARE(message->Summary(), QStringLiteral("2 of 3 titles converted, 1 failed:"));
        // The failure line is the status text followed by the reason the fake gives for the failed
        // open.
        QCOMPARE(message->FailureList(),
                 QStringLiteral("Title_02.mp4: cannot write Title_02.mp4: Permission denied"));
        // The window waits for the message; OK there closes both.
        QVERIFY(w.isVisible());
        // While the completion message is open, Escape on the window does not close it.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isVisible());
        QTest::mouseClick(message->OkButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !w.isVisible(); }, 2000));
        // A run that ends with failures is still Accepted once the message is confirmed.
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }

    void aRunWithoutFailuresShowsTheCompletedForm()
    {
        Titles({5000});
        CConverDlg& w = Open();
        QVERIFY(Running(0));
        Complete();
        QVERIFY(QTest::qWaitFor([&] { return w.Completion() != nullptr; }, 2000));
        QVERIFY(!w.Completion()->IsFailedForm());
        // The form without failures uses the plain message size from the skin, not the failed
        // form's size.
        QCOMPARE(w.Completion()->size(), QSize(skin::message::kSize.width, skin::message::kSize.height));
        QCOMPARE(w.windowTitle(), QStringLiteral("Conversion completed"));
        QVERIFY(!m_progress.visible);
        w.Completion()->OkButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !w.isVisible(); }, 2000));
    }

    void aRunThatEndsUnseenIsNotified_data()
    {
        QTest::addColumn<bool>("inFront");
        QTest::addColumn<bool>("merge");
        QTest::addColumn<QString>("note");
        QTest::newRow("in front") << true << false << QString();
        // Only a run that ends behind another window is notified. The note counts files written,
        // so a merged run of two titles reports one file.
        QTest::newRow("behind") << false << false << QStringLiteral("Conversion completed | 2 files written.");
        QTest::newRow("behind, merged") << false << true << QStringLiteral("Conversion completed | 1 file written.");
    }

    void aRunThatEndsUnseenIsNotified()
    {
        QFETCH(bool, inFront);
        QFETCH(bool, merge);
        QFETCH(QString, note);
        Titles({5000, 5000});
        ConversionRunSettings settings;
        settings.merge = merge;
        CConverDlg& w = Open(settings);
        QWidget other;
        other.resize(100, 100);
        other.show();
        // The active window is chosen before the run starts, and the slot then waits, because
        // activation arrives through the event loop.
        QApplication::setActiveWindow(inFront ? static_cast<QWidget*>(&w) : &other);
        QVERIFY(QTest::qWaitFor([&] { return w.isActiveWindow() == inFront; }, 1000));
        QVERIFY(Running(0));
        Complete();
        QVERIFY(Running(1));
        Complete();
        QVERIFY(QTest::qWaitFor([&] { return w.Completion() != nullptr; }, 2000));
        QCOMPARE(m_notifier.notes.join(QStringLiteral("; ")), note);
    }

    void failuresAreNotified()
    {
        Titles({5000, 5000});
        m_pipeline.failOpen.insert("/out/Title_01.mp4");
        CConverDlg& w = Open();
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        // The first title fails to open, so the run is already on the second title, with no
        // Complete needed.
        QVERIFY(Running(1));
        Complete();
        QVERIFY(QTest::qWaitFor([&] { return w.Completion() != nullptr; }, 2000));
        QCOMPARE(m_notifier.notes,
                 QStringList{QStringLiteral("Conversion finished with errors | 1 file written, 1 title failed.")});
    }

    void aDamagedDiscIsToldWhileItConvertsAndAtTheEnd()
    {
        // Title_01 loses a scratch (under the limit), Title_02 everything after 3 s.
        Titles({60000, 65000});
        CConverDlg& w = Open();
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(Running(0));
        m_pipeline.duration = 60;
        QCOMPARE(w.DamageText(), QString());
        LostSpan scratch;
        scratch.firstSector = 3000;
        scratch.lastSector = 3199;
        // The sector range is inclusive: 3199 − 3000 + 1 = 200 sectors, or 1.0 s of video from
        // 31.2 to 32.2.
        scratch.sectorCount = 200;
        scratch.from = 31.2;
        scratch.to = 32.2;
        m_pipeline.losses = {scratch};
        Sample(40);
        QCOMPARE(w.DamageText(), QStringLiteral("Damaged disc: 1.0 s skipped so far"));
        // The line is under the bars, in the warning colour.
        const QImage picture = uitest::Render(&w);
        const QRect line(skin::conversion::kDamage.x, skin::conversion::kDamage.y, skin::conversion::kDamage.width,
                         skin::conversion::kDamage.height);
        QVERIFY(line.top() >= skin::conversion::kTotalProgress.y + skin::conversion::kTotalProgress.height);
        int warm = 0;
        for (int y = line.top(); y <= line.bottom(); ++y)
            for (int x = line.left(); x <= line.right(); ++x)
                warm += uitest::Near(uitest::At(picture, x, y), SkinColor(skin::color::kWarning), 60);
        // More than 30 pixels in the damage line must be near the warning colour. That proves the
        // text is drawn there in that colour, not just set.
        QVERIFY2(warm > 30, qPrintable(QString::number(warm)));

        Complete();
        QVERIFY(Running(1));
        m_pipeline.duration = 65;
        // The second title stops early: from 3.4 s onward, all of its 65 s is a lost span of 12000
        // − 1181 + 1 = 10820 sectors.
        m_pipeline.endsEarly = true;
        LostSpan rest;
        rest.firstSector = 1181;
        rest.lastSector = 12000;
        rest.sectorCount = 10820;
        rest.from = 3.4;
        rest.to = 65;
        m_pipeline.losses = {rest};
        m_pipeline.position = 3.4;
        Complete();
        QVERIFY(QTest::qWaitFor([&] { return w.Completion() != nullptr; }, 2000));
        // The run's total is 1.0 + (65 − 3.4) = 62.6 s, shown as 63 s.
        QCOMPARE(w.DamageText(), QStringLiteral("Damaged disc: 63 s skipped"));
        CMsgDlg* message = w.Completion();
        QVERIFY(message->IsFailedForm());
        QCOMPARE(message->windowTitle(), QStringLiteral("Some titles were not converted"));
        // The first title counts as converted with losses. The second, cut short, counts as
        // failed.
        QCOMPARE(message->Summary(), QStringLiteral("1 of 2 titles converted, 1 with losses, 1 failed:"));
        QCOMPARE(message->FailureList(),
                 QStringLiteral("Title_01.mp4: 1.0 s lost (00:00:31.2 to 00:00:32.2)\n"
                                "Title_02.mp4: unreadable from 00:00:03 (sector 1181): 62 s of 65 s lost; "
                                "Title_02.mp4 keeps the 3.4 s written"));
        QCOMPARE(m_notifier.notes, QStringList{QStringLiteral("Conversion finished with errors | 1 file written, 1 "
                                                              "with losses, 1 title failed.")});
    }

    void aRunWithLossesOnlySaysSo()
    {
        Titles({60000});
        CConverDlg& w = Open();
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(Running(0));
        m_pipeline.duration = 60;
        LostSpan scratch;
        scratch.from = 31.2;
        scratch.to = 32.2;
        // A span with only times and no sectors is enough to mark the title as having losses
        // without failing it.
        m_pipeline.losses = {scratch};
        Complete();
        QVERIFY(QTest::qWaitFor([&] { return w.Completion() != nullptr; }, 2000));
        CMsgDlg* message = w.Completion();
        QCOMPARE(message->windowTitle(), QStringLiteral("Converted with losses"));
        QCOMPARE(message->Summary(), QStringLiteral("1 of 1 title converted, 1 with losses:"));
        QCOMPARE(m_notifier.notes,
                 QStringList{QStringLiteral("Conversion completed with losses | 1 file written, 1 with losses.")});
    }

    void theCountdownCancelsTheShutDown()
    {
        Titles({5000});
        ConversionRunSettings settings;
        settings.shutdownWhenDone = true;
        CConverDlg& w = Open(settings);
        QVERIFY(w.ShutdownCheck()->isChecked());
        QVERIFY(Running(0));
        Complete();
        QVERIFY(QTest::qWaitFor([&] { return w.Countdown() != nullptr; }, 2000));
        CCountdownDlg* countdown = w.Countdown();
        QCOMPARE(countdown->Text(), QStringLiteral("The computer will shut down in 3 seconds."));
        QTest::mouseClick(countdown->CancelButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return w.Completion() != nullptr; }, 2000));
        // The short wait gives any late countdown tick a chance to fire before the slot checks
        // that no shut-down happened.
        QTest::qWait(100);
        QCOMPARE(m_shutdown.calls, 0);
        QVERIFY(!w.ShutdownRequested());
    }

    void theCountdownRunsOutAndShutsDown_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("action");
        QTest::newRow("check box") << true << QStringLiteral("No Action");
        // The shut-down follows from either the check box or the after-run preference, even when
        // the check box is off.
        QTest::newRow("preference") << false << QStringLiteral("Shut Down");
    }

    void theCountdownRunsOutAndShutsDown()
    {
        QFETCH(bool, checked);
        QFETCH(QString, action);
        Titles({5000});
        ConversionRunSettings settings;
        settings.afterAction = action.toStdString();
        settings.openFolderWhenDone = true;   // a shut-down comes first; the folder is not opened
        CConverDlg& w = Open(settings);
        w.ShutdownCheck()->setChecked(checked);
        QVERIFY(Running(0));
        Complete();
        QVERIFY(QTest::qWaitFor([&] { return w.Countdown() != nullptr; }, 2000));
        // The countdown window must close on its own, with nothing clicked.
        QVERIFY(QTest::qWaitFor([&] { return w.Countdown() == nullptr; }, 2000));
        QCOMPARE(m_shutdown.calls, 1);
        QVERIFY(w.ShutdownRequested());
        // The folder asked for in the settings stays closed because the shut-down took place.
        QVERIFY(m_shell.opened.empty());
        QVERIFY(QTest::qWaitFor([&] { return w.Completion() != nullptr; }, 2000));
    }

    void theOutputFolderIsOpenedWhenAsked()
    {
        Titles({5000});
        ConversionRunSettings settings;
        settings.outputFolder = "/videos/out";
        CConverDlg& w = Open(settings);
        // Clicking the check box turns it on. The folder opened is the settings' output folder,
        // exactly as given.
        QTest::mouseClick(w.OpenFolderCheck(), Qt::LeftButton);
        QVERIFY(w.OpenFolderCheck()->isChecked());
        QVERIFY(Running(0));
        Complete();
        QVERIFY(QTest::qWaitFor([&] { return w.Completion() != nullptr; }, 2000));
        QCOMPARE(m_shell.opened, std::vector<std::string>{"/videos/out"});
        QCOMPARE(m_shutdown.calls, 0);
        QVERIFY(w.Countdown() == nullptr);
    }

    void showPreviewSwitchesThePreview()
    {
        Titles({10000});
        CConverDlg& w = Open();
        QVERIFY(Running(0));
        // Each change of the preview check box is logged to the pipeline in order. The preview
        // starts switched on.
        QCOMPARE(m_pipeline.previewShown, std::vector<bool>{true});
        QTest::mouseClick(w.PreviewCheck(), Qt::LeftButton);
        QCOMPARE(m_pipeline.previewShown, (std::vector<bool>{true, false}));
        // The well shows that the preview is off: dark, with a light line of text in the middle.
        const QImage shot = uitest::Render(&w);
        const skin::Rect& p = skin::conversion::kPreview;
        QVERIFY(uitest::Near(uitest::At(shot, p.x + 10, p.y + 10), SkinColor(skin::color::kVideoWell)));
        int light = 0;
        for (int x = p.x; x < p.right(); ++x)
            light += uitest::At(shot, x, p.y + p.height / 2).lightness() > 90;
        QVERIFY(light > 5);
        QTest::mouseClick(w.PreviewCheck(), Qt::LeftButton);
        QCOMPARE(m_pipeline.previewShown, (std::vector<bool>{true, false, true}));
    }

    // A build that fails shows a message box: its event loop turns (and the streaming side may
    // wake the window) while the run is in the middle of starting the entry. The run then goes
    // on with the next title and counts the failure.
    void aMessageBoxInsideAFailedBuild()
    {
        Titles({5000, 5000, 5000});
        m_pipeline.failBuild.insert(0);
        int nested = 0;
        // The hook runs inside the build of title 0. It raises a stray completion and then spins a
        // nested 100 ms event loop, as a message box would.
        m_pipeline.onBuild = [&](int title) {
            if (title != 0)
                return;
            m_pipeline.Raise(EC_COMPLETE);   // a stray wake from the streaming side
            QEventLoop box;
            QTimer::singleShot(100, &box, &QEventLoop::quit);
            ++nested;
            box.exec();
        };
        CConverDlg& w = Open();
        // The stray completion must not skip title 1: the run goes to title 1, and the nested loop
        // ran only once.
        QVERIFY(Running(1));
        QCOMPARE(nested, 1);
        Complete();
        QVERIFY(Running(2));
        Complete();
        QVERIFY(QTest::qWaitFor([&] { return w.Completion() != nullptr; }, 2000));
        // The failed build is still opened and closed, like the others.
        QCOMPARE(m_pipeline.Builds(),
                 (std::vector<std::string>{"open /out/Title_01.mp4", "build 0", "close", "open /out/Title_02.mp4",
                                           "build 1", "close", "open /out/Title_03.mp4", "build 2", "close"}));
        QCOMPARE(w.Run().ConvertedCount(), 2);
        QCOMPARE(w.Run().FailedCount(), 1);
    }

    void keyboardAndNames()
    {
        Titles({10000});
        CConverDlg& w = Open();
        QVERIFY(Running(0));
        QCOMPARE(w.EntryBar()->accessibleName(), QStringLiteral("Current file"));
        QCOMPARE(w.TotalBar()->accessibleName(), QStringLiteral("Total"));
        w.PauseButton()->setFocus();
        // Space on the focused button presses it, just as a mouse click does.
        QTest::keyClick(w.PauseButton(), Qt::Key_Space);
        QVERIFY(w.Run().IsPaused());
        // Return presses no button: it must not cancel a run.
        QTest::keyClick(&w, Qt::Key_Return);
        QVERIFY(w.isVisible());
        QVERIFY(w.Run().IsPaused());
    }
};

// QTEST_MAIN supplies `main`, which creates the QApplication and runs the slots. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ConversionWindowTest)
#include "ConversionWindowTest.moc"
