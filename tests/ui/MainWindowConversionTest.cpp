// The main window's conversion commands offscreen, through its buttons: Start (the folder check,
// the conversion window over the checked titles), Settings, Preferences, Browse and Open Folder,
// and the line under the list with the checked titles' size and the folder's free room.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "app/ConversionCommands.h"
#include "app/CZaDerozaDlg.h"
#include "app/ProfileChoice.h"
#include "filters/RegisterDecoders.h"
#include "graph/AudioOutput.h"
#include "graph/FilterRegistry.h"
#include "tests/harness/SmallDisk.h"
#include "tests/run/FakePipeline.h"
#include "tests/ui/UiDoubles.h"
#include "tests/ui/UiTest.h"
#include "ui/CColumnTreeCtrl.h"
#include "ui/CConverDlg.h"
#include "ui/CMyButton.h"
#include "ui/CMyCheckBox.h"
#include "ui/CMyStatic.h"
#include "ui/CPreferencesDlg.h"
#include "ui/CSettingsDlg.h"
#include "ui/SecondaryWindows.h"
#include "ui/model/SkinLayout.h"

namespace fs = std::filesystem;

namespace {

// Calls `act` with the first modal window of type T that turns up while the caller runs a
// modal loop.
template <typename T>
void WhenModal(std::function<void(T*)> act)
{
    // The click that opens a modal window blocks until that window closes. The timer therefore
    // polls every 20 ms from inside the modal loop's event processing, and deleteLater frees it
    // once the window is found.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // qobject_cast yields null for a modal window of another type, so polling continues past
        // it.
        if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stop before act: act may spin event loops (qWaitFor), and a running timer would then
            // find the same window and call act a second time.
            timer->stop();
            timer->deleteLater();
            act(window);
        }
    });
    timer->start();
}

} // namespace

class MainWindowConversionTest : public QObject {
    Q_OBJECT

private:
    SkinFiles m_skin = uitest::BuildSkin();
    FilterRegistry m_registry;
    uitest::RecordingMessages m_messages;
    RecordingShell m_shell;
    RecordingShutdown m_shutdown;
    // A fresh temporary folder per test, made in init; it holds the output folder and the stored
    // preferences.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Destroyed in cleanup after each test.
    std::unique_ptr<CZaDerozaDlg> m_window;
    // Each folder-chooser request, recorded as "title start".
    QStringList m_chooserAsked;
    // What the chooser returns; empty stands for a cancelled chooser.
    QString m_chosen;

    CZaDerozaDlg& Open(const char* disc = "three")
    {
        ProgramFiles files;
        files.dataFolders = {std::string(ZDR_BIN_DIR)};
        // Preferences and settings files live in the test's temporary folder, so each test starts
        // without stored state.
        files.preferenceStore = (m_dir->path() + QStringLiteral("/registry.ini")).toStdString();
        files.settingIni = (m_dir->path() + QStringLiteral("/setting.ini")).toStdString();
        m_window = std::make_unique<CZaDerozaDlg>(m_skin, files, m_messages, m_registry,
                                                  std::make_shared<CClockOnlyAudioOutput>());
        ConversionCommands::Services services;
        services.messages = &m_messages;
        services.shell = &m_shell;
        services.shutdown = &m_shutdown;
        // Replaces the folder dialog: it records the request and returns m_chosen without showing
        // anything.
        services.chooseFolder = [this](QWidget*, const QString& title, const QString& start) {
            m_chooserAsked << title + QStringLiteral(" ") + start;
            return m_chosen;
        };
        m_window->Conversion().SetServices(services);
        m_window->show();
        m_window->OnCommand(32808);   // MP4-MPEG-4 Video: mpeg4 and AAC
        // A null disc opens none. A failed load only logs the messages, leaving the test's own
        // checks to fail.
        if (disc && !m_window->LoadDisc(QStringLiteral(ZDR_TEST_DISCS "/%1/disc.iso").arg(QLatin1String(disc))))
            qWarning() << m_messages.shown;
        return *m_window;
    }
    QString Out() const { return m_dir->path() + QStringLiteral("/out"); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        RegisterDecoders(m_registry);
    }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(m_dir->path() + QStringLiteral("/out"));
        // Recorders are reset by assignment, so each test sees only its own messages, opened paths
        // and shutdowns.
        m_messages = uitest::RecordingMessages{};
        m_shell = RecordingShell{};
        m_shutdown = RecordingShutdown{};
        m_chooserAsked.clear();
        m_chosen.clear();
        // Configuration writes through HOME or XDG_CONFIG_HOME land in the temporary folder.
        qputenv("XDG_CONFIG_HOME", m_dir->path().toLocal8Bit());
        qputenv("HOME", m_dir->path().toLocal8Bit());
    }
    // Close the window before init replaces the temporary folder it writes into.
    void cleanup() { m_window.reset(); }

    void startConvertsTheCheckedTitles()
    {
        CZaDerozaDlg& w = Open();
        QCOMPARE(w.Session().Entries().size(), size_t(3));
        // Only Title_01 and Title_03 stay checked, so Title_02.mp4 must not be written.
        w.Session().Entries()[1].checked = false;
        w.SetOutputFolderText(Out());
        bool converting = false;
        QString ownerTitle;
        // Runs inside the conversion window's modal loop. It waits for the run to start, takes the
        // main window's title mid-run (it carries a percentage), then waits for the completion
        // window and closes it with OK.
        WhenModal<CConverDlg>([&](CConverDlg* window) {
            converting = true;
            (void)QTest::qWaitFor([&] { return window->Run().IsRunning(); }, 20000);
            ownerTitle = w.windowTitle();
            (void)QTest::qWaitFor([&] { return window->Completion() != nullptr; }, 60000);
            if (window->Completion())
                window->Completion()->OkButton()->click();
        });
        // Returns only after the conversion window's modal loop ends, so the checks below see the
        // finished run.
        QTest::mouseClick(w.Button(CZaDerozaDlg::kStartButton), Qt::LeftButton);
        QVERIFY(converting);
        QVERIFY2(ownerTitle.endsWith(QStringLiteral("% ZaDeroza DVD Ripper")), qPrintable(ownerTitle));
        // After the run the plain title is restored.
        QCOMPARE(w.windowTitle(), QStringLiteral("ZaDeroza DVD Ripper"));
        QVERIFY(fs::exists((Out() + QStringLiteral("/Title_01.mp4")).toStdString()));
        QVERIFY(!fs::exists((Out() + QStringLiteral("/Title_02.mp4")).toStdString()));
        QVERIFY(fs::exists((Out() + QStringLiteral("/Title_03.mp4")).toStdString()));
        // The folder typed into the box became the output folder.
        QCOMPARE(QString::fromStdString(w.Preferences().OutFolder), Out());
        QVERIFY(m_messages.shown.isEmpty());
    }

    void startRefusesAFolderThatIsNotThereOrCannotBeWritten()
    {
        CZaDerozaDlg& w = Open();
        const std::string before = w.Preferences().OutFolder;
        w.SetOutputFolderText(QStringLiteral("/no/such/folder"));
        QTest::mouseClick(w.Button(CZaDerozaDlg::kStartButton), Qt::LeftButton);
        QCOMPARE(m_messages.shown, QStringList{QStringLiteral("Invalid output directory\n/no/such/folder is not a folder.")});
        // A refused folder is not stored as the output folder.
        QCOMPARE(w.Preferences().OutFolder, before);
        // A folder nobody may write into (not even root): said before any run.
        m_messages.shown.clear();
        // The folder exists but no one may write into it, so a second kind of refusal is expected.
        w.SetOutputFolderText(QStringLiteral("/proc"));
        QTest::mouseClick(w.Button(CZaDerozaDlg::kStartButton), Qt::LeftButton);
        QCOMPARE(m_messages.shown.size(), 1);
        QVERIFY2(m_messages.shown[0].startsWith(QStringLiteral("Invalid output directory\nThe folder /proc cannot be written to (")),
                 qPrintable(m_messages.shown[0]));
        QCOMPARE(w.Preferences().OutFolder, before);
    }

    void startWithNothingCheckedSaysSo()
    {
        CZaDerozaDlg& w = Open();
        w.SetOutputFolderText(Out());
        w.OnCommand(CZaDerozaDlg::kUnCheckAll);
        bool converting = false;
        // Rejects at once if the window does appear, so a failed check cannot leave the test
        // waiting.
        WhenModal<CConverDlg>([&](CConverDlg* window) {
            converting = true;
            window->reject();
        });
        QTest::mouseClick(w.Button(CZaDerozaDlg::kStartButton), Qt::LeftButton);
        QVERIFY(!converting);
        QCOMPARE(m_messages.shown.size(), 1);
        QVERIFY(m_messages.shown[0].startsWith(QStringLiteral("No title is checked\n")));
    }

    void aSecondStartAsksBeforeReplacing()
    {
        CZaDerozaDlg& w = Open();
        w.Session().Entries()[1].checked = false;
        w.SetOutputFolderText(Out());
        // Returns whether the conversion window appeared. False means the replace question was
        // cancelled (an empty choice) and nothing ran.
        auto run = [&] {
            bool converting = false;
            WhenModal<CConverDlg>([&](CConverDlg* window) {
                converting = true;
                (void)QTest::qWaitFor([&] { return window->Completion() != nullptr; }, 60000);
                if (window->Completion())
                    window->Completion()->OkButton()->click();
            });
            QTest::mouseClick(w.Button(CZaDerozaDlg::kStartButton), Qt::LeftButton);
            return converting;
        };
        const auto file = [this](const char* name) { return (Out() + QLatin1Char('/') + QLatin1String(name)).toStdString(); };
        QVERIFY(run());
        QVERIFY(m_messages.chosen.isEmpty());   // nothing was in the way
        // Kept to prove that Keep both leaves the first file untouched.
        const auto written = fs::last_write_time(file("Title_01.mp4"));
        // Cancel: nothing runs, nothing changes.
        QVERIFY(!run());
        QCOMPARE(m_messages.chosen.size(), 1);
        QVERIFY2(m_messages.chosen[0].startsWith(QStringLiteral("2 files exist\n")), qPrintable(m_messages.chosen[0]));
        QVERIFY(m_messages.chosen[0].contains(QStringLiteral("Title_01.mp4, Title_03.mp4")));
        // Keep both: "Title_01 (2).mp4" beside the first, and the list's names unchanged.
        m_messages.choice = QStringLiteral("Keep both");
        QVERIFY(run());
        QVERIFY(fs::exists(file("Title_01 (2).mp4")));
        QVERIFY(fs::exists(file("Title_03 (2).mp4")));
        QCOMPARE(fs::last_write_time(file("Title_01.mp4")), written);
        QCOMPARE(w.Session().Entries()[0].outputName, std::string("Title_01.mp4"));
        // Once more: the next free number.
        QVERIFY(run());
        // Title_01 (2).mp4 already exists, so the next run takes number 3.
        QVERIFY(fs::exists(file("Title_01 (3).mp4")));
        // Replace writes over the files of the list's names.
        m_messages.choice = QStringLiteral("Replace");
        QVERIFY(run());
        // Replace writes over Title_01.mp4 itself rather than taking number 4.
        QVERIFY(!fs::exists(file("Title_01 (4).mp4")));
        QVERIFY(fs::last_write_time(file("Title_01.mp4")) != written);
        // Merging, only the first title's file counts.
        m_messages.chosen.clear();
        m_messages.choice.clear();
        // Merging makes one output file, so the question names only Title_01.mp4. With the choice
        // cleared, the answer is cancel.
        w.MergeCheck()->setChecked(true);
        QVERIFY(!run());
        QVERIFY2(m_messages.chosen.value(0).startsWith(QStringLiteral("Title_01.mp4 exists\n")),
                 qPrintable(m_messages.chosen.value(0)));
    }

    void settingsChangeTheCurrentProfile()
    {
        CZaDerozaDlg& w = Open();
        QCOMPARE(w.Profiles().Current().Width, 640);
        WhenModal<CSettingsDlg>([](CSettingsDlg* dialog) {
            QComboBox* size = dialog->DropDown(QStringLiteral("Resolution"));
            // Selecting all first makes the typed "320*240" replace the text instead of appending
            // to it.
            size->lineEdit()->selectAll();
            QTest::keyClicks(size->lineEdit(), QStringLiteral("320*240"));
            dialog->DropDown(QStringLiteral("Frame Rate"))->setCurrentText(QStringLiteral("Same as source"));
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(w.Button(CZaDerozaDlg::kSettingsButton), Qt::LeftButton);
        QCOMPARE(w.Profiles().Current().Width, 320);
        QCOMPARE(w.Profiles().Current().Height, 240);
        QVERIFY(w.Conversion().Wishes().sourceFrameRate);
        QVERIFY(m_messages.shown.isEmpty());
        // Another profile: its own values, and the wishes are forgotten.
        w.OnCommand(32806);
        QVERIFY(!w.Conversion().Wishes().sourceFrameRate);
    }

    void preferencesBrowseAndOpenFolder()
    {
        CZaDerozaDlg& w = Open();
        m_chosen = Out();
        WhenModal<CPreferencesDlg>([](CPreferencesDlg* dialog) {
            // Browse inside Preferences uses the same chooser, which returns Out() here.
            QTest::mouseClick(dialog->Button(QStringLiteral("Browse Output Folder")), Qt::LeftButton);
            dialog->ActionList()->setCurrentText(QStringLiteral("Shut Down"));
            QTest::mouseClick(dialog->Button(QStringLiteral("OK")), Qt::LeftButton);
        });
        QTest::mouseClick(w.Button(CZaDerozaDlg::kPreferencesButton), Qt::LeftButton);
        QCOMPARE(w.OutputFolderText(), Out());
        QCOMPARE(w.Preferences().Action, std::string("Shut Down"));

        m_chosen = m_dir->path();
        QTest::mouseClick(w.Button(CZaDerozaDlg::kBrowse), Qt::LeftButton);
        // The main window's Browse asks with the title "Browser", starting at the folder now in
        // the box.
        QCOMPARE(m_chooserAsked.last(), QStringLiteral("Browser ") + Out());
        QCOMPARE(w.OutputFolderText(), m_dir->path());
        // An empty answer stands for a cancelled chooser and must leave the box unchanged.
        m_chosen.clear();   // cancelled: nothing changes
        QTest::mouseClick(w.Button(CZaDerozaDlg::kBrowse), Qt::LeftButton);
        QCOMPARE(w.OutputFolderText(), m_dir->path());

        w.SetOutputFolderText(QStringLiteral("/srv/typed"));
        // Open Folder passes the typed text to the shell as is, even for a folder that does not
        // exist.
        QTest::mouseClick(w.Button(CZaDerozaDlg::kOpenFolder), Qt::LeftButton);
        QCOMPARE(m_shell.opened, std::vector<std::string>{"/srv/typed"});
    }

    void theSizeLineFollowsTheChecksTheMergeAndTheFolder()
    {
        CZaDerozaDlg& w = Open();
        w.SetOutputFolderText(Out());
        CMyStatic* line = w.OutputSpaceText();
        // All three titles are checked on opening, and the free room of Out() is appended.
        QVERIFY2(line->text().startsWith(QStringLiteral("3 files, about ")), qPrintable(line->text()));
        QVERIFY(line->text().endsWith(QStringLiteral(" free")));
        QVERIFY(line->isVisible());

        // Unchecking a title in the list (Space on it).
        CColumnTreeCtrl* tree = w.TitleTree();
        tree->Tree()->setFocus();
        // Title_02, the longest and so the disc's main feature, is selected.
        QCOMPARE(tree->SelectedItem(), tree->RootItems().front()->children[1].get());
        QTest::keyClick(tree->Tree(), Qt::Key_Space);
        QVERIFY(!w.Session().Entries()[1].checked);
        QVERIFY2(line->text().startsWith(QStringLiteral("2 files, about ")), qPrintable(line->text()));

        // With merging on, the checked titles count as one output file.
        QTest::mouseClick(w.MergeCheck(), Qt::LeftButton);
        QVERIFY2(line->text().startsWith(QStringLiteral("1 file, about ")), qPrintable(line->text()));

        // A folder that does not exist: no free room to tell.
        w.SetOutputFolderText(QStringLiteral("/no/such/folder"));
        QVERIFY(!line->text().contains(QStringLiteral("free")));

        // A folder too small: said in the danger colour, and Start asks first.
        const fs::path small = (m_dir->path() + QStringLiteral("/small")).toStdString();
        fs::create_directories(small);
        SmallDisk disk(small.string(), 64 * 1024);
        // Mounting needs root; without it, the rest of the test is skipped.
        if (!disk.Mounted())
            QSKIP("a small file system cannot be mounted here (not root)");
        w.SetOutputFolderText(QString::fromStdString(small.string()));
        QVERIFY2(line->text().contains(QStringLiteral("only")), qPrintable(line->text()));
        QCOMPARE(line->palette().color(QPalette::WindowText), SkinColor(skin::color::kDanger));
        // Declining the low-space question keeps Start from running; exactly one question must
        // have been asked.
        m_messages.answer = false;
        QTest::mouseClick(w.Button(CZaDerozaDlg::kStartButton), Qt::LeftButton);
        QCOMPARE(m_messages.asked.size(), 1);
    }
};

QTEST_MAIN(MainWindowConversionTest)
#include "MainWindowConversionTest.moc"
