// The queue window offscreen over a scripted pipeline and authored discs: its rows and their
// states, reordering, removing and retrying, a failed job's reason, Start and Pause; the
// conversion window it opens, which runs the jobs of two discs (the job in turn, the totals,
// the states in the queue and its file) and cancels one job or the whole queue; and the main
// window's Add to Queue, which names the checked titles from the template and never takes the
// name of a file that is there.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "app/ConversionCommands.h"
#include "app/CZaDerozaDlg.h"
#include "app/ProfileChoice.h"
#include "app/QueueCommands.h"
#include "filters/RegisterDecoders.h"
#include "graph/AudioOutput.h"
#include "graph/FilterRegistry.h"
#include "graph/Interfaces.h"
#include "tests/run/FakePipeline.h"
#include "tests/ui/UiDoubles.h"
#include "tests/ui/UiTest.h"
#include "ui/CMyButton.h"
#include "profiles/Preferences.h"
#include "ui/CConverDlg.h"
#include "ui/CMyProgressCtrl.h"
#include "ui/CPreferencesDlg.h"
#include "ui/CQueueDlg.h"
#include "ui/SecondaryWindows.h"
#include "ui/media/VideoSurfaceWidget.h"

namespace {

// Writes the file it is asked to open, as the encoder would; owned by the window, watched by
// the test.
class WritingPipeline : public FakePipeline {
public:
    // Writes the text "converted" into the named file before handing the call to FakePipeline, so
    // a job that opened its output leaves a real file that QFile::exists can find. If the file
    // cannot be opened for writing, nothing is written and the base call alone decides the result.
    bool OpenOutput(const std::string& fileName, const FormatProfile& profile, int cpu, EncoderRational aspect) override
    {
        QFile file(QString::fromStdString(fileName));
        if (file.open(QIODevice::WriteOnly))
            file.write("converted");
        return FakePipeline::OpenOutput(fileName, profile, cpu, aspect);
    }
};

// Builds the path of a test disc image under ZDR_TEST_DISCS: Disc("three") gives ZDR_TEST_DISCS
// "/three/disc.iso", so the folder name "three" is what AddJob later stores as the job's disc.
QString Disc(const char* name)
{
    return QStringLiteral(ZDR_TEST_DISCS "/%1/disc.iso").arg(QLatin1String(name));
}

} // namespace

class QueueWindowTest : public QObject {
    Q_OBJECT

private:
    // Built once for the test object and passed to every window the tests create.
    SkinFiles m_skin = uitest::BuildSkin();
    // Replaced in init() before each test, so each test writes its outputs and queue file into an
    // empty folder. The previous folder is removed with its files when the pointer is reset.
    std::unique_ptr<QTemporaryDir> m_dir;

    // Adds a job for `title` of `source` that writes `name` into the temporary folder, and returns
    // the id the queue gives it. The disc is the name of the folder holding the image, so title 0
    // of Disc("three") shows as "Title_01 of three" in the rows.
    int AddJob(ConversionQueue& queue, const QString& source, int title, const char* name)
    {
        ConversionJob job;
        job.source = source.toStdString();
        job.disc = QFileInfo(source).dir().dirName().toStdString();
        job.clip.titleIndex = title;
        const std::u16string ext = u".mkv";
        // Copies ".mkv" character by character into the fixed FormatExt field of the job's
        // profile.
        std::copy(ext.begin(), ext.end(), job.profile.FormatExt);
        job.profile.AudioEnabled = 1;
        job.video.deinterlace = job.video.detelecine = FieldChoice::Off;
        // The output is the temporary folder joined with `name`; the rows show only the file name
        // in column 2.
        job.output = (m_dir->path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
        return queue.Add(job);
    }

    // The state of a job as a program started now would read it from the queue's file.
    static JobState Saved(const ConversionQueue& queue, int id)
    {
        // Reads a second queue from the same file, so the check sees what was written to disk, not
        // the queue in memory. A file that does not load, or has no job with that id, reads as
        // Waiting.
        ConversionQueue file(queue.File());
        if (!file.Load() || !file.Find(id))
            return JobState::Waiting;
        return file.Find(id)->state;
    }

    // The conversion window of `window` converting job `id`.
    static bool Converting(const CQueueDlg& window, int id)
    {
        // Polls for up to five seconds until the window's run is on job `id` and its current run
        // is running. It returns false on timeout, which the callers turn into a failure with
        // QVERIFY.
        return QTest::qWaitFor(
            [&] {
                const QueueRun* run = window.Run();
                return run && run->CurrentJob() == id && run->CurrentRun() && run->CurrentRun()->IsRunning();
            },
            5000);
    }

private slots:
    // Test mode makes QStandardPaths return test locations, so the windows do not read or write
    // the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs before every test function, so each one gets a new, empty temporary folder.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void RowsStatesReorderAndAFailedJobsReason()
    {
        // Giving the queue a file in the temporary folder lets the checks below reread what the
        // window saved.
        ConversionQueue queue((m_dir->path() + QStringLiteral("/queue.json")).toStdString());
        const int a = AddJob(queue, Disc("three"), 0, "A.mkv");
        // This source is never created, so this job is expected to fail with the missing path in
        // its reason.
        AddJob(queue, m_dir->path() + QStringLiteral("/gone.iso"), 0, "B.mkv");
        AddJob(queue, Disc("sample"), 2, "C.mkv");
        uitest::RecordingMessages messages;
        // The factory sets this each time it makes a pipeline, so it points at the one made last;
        // the code below drives progress and completion through it.
        WritingPipeline* pipeline = nullptr;
        CQueueDlg window(m_skin, queue, [&pipeline] {
            auto made = std::make_unique<WritingPipeline>();
            pipeline = made.get();
            return std::unique_ptr<IEntryPipeline>(std::move(made));
        }, &messages, QueueRunSettings{});
        window.show();

        // Rows follow the order of adding. Column 0 holds the title and disc, column 1 the state,
        // and column 2 the output file name.
        QCOMPARE(window.RowCount(), 3);
        QCOMPARE(window.RowText(0, 0), QStringLiteral("Title_01 of three"));
        QCOMPARE(window.RowText(0, 1), QStringLiteral("Waiting"));
        QCOMPARE(window.RowText(2, 2), QStringLiteral("C.mkv"));
        // Before any row is selected or any run starts, Up and Pause are disabled.
        QVERIFY(!window.UpButton()->isEnabled());
        QVERIFY(!window.PauseButton()->isEnabled());

        // Reorder: the last job up by one, then the first down.
        window.SelectRow(2);
        // On the last row, Up is enabled and Down is not.
        QVERIFY(window.UpButton()->isEnabled());
        QVERIFY(!window.DownButton()->isEnabled());
        QTest::mouseClick(window.UpButton(), Qt::LeftButton);
        // One Up on C gives the order A, C, B.
        QCOMPARE(window.RowText(1, 2), QStringLiteral("C.mkv"));
        QCOMPARE(window.RowText(2, 2), QStringLiteral("B.mkv"));
        // The selection went with it: up once more, then back down.
        QCOMPARE(window.List()->selectedItems().size(), 1);
        QTest::mouseClick(window.UpButton(), Qt::LeftButton);
        QCOMPARE(window.RowText(0, 2), QStringLiteral("C.mkv"));
        QVERIFY(!window.UpButton()->isEnabled());
        QTest::mouseClick(window.DownButton(), Qt::LeftButton);
        QCOMPARE(window.RowText(1, 2), QStringLiteral("C.mkv"));
        // Down takes C back to the middle, so the order is A, C, B again.
        QCOMPARE(window.RowText(0, 2), QStringLiteral("A.mkv"));
        {
            // The new order is already in the queue file: reread, it has C second.
            ConversionQueue saved(queue.File());
            QVERIFY(saved.Load());
            QVERIFY(QString::fromStdString(saved.Jobs()[1].output).endsWith(QStringLiteral("C.mkv")));
        }

        // Start: the conversion window converts the first job, the percentage shows in its row.
        QTest::mouseClick(window.StartButton(), Qt::LeftButton);
        // Start opens the conversion window, and the first row's state begins with "Converting",
        // later followed by a percentage.
        QVERIFY(QTest::qWaitFor([&] { return window.RowText(0, 1).startsWith(QStringLiteral("Converting")); }, 5000));
        QVERIFY(pipeline);
        QVERIFY(!window.StartButton()->isEnabled());
        // The job being converted can be neither removed nor moved down.
        window.SelectRow(0);
        QVERIFY(!window.RemoveButton()->isEnabled());
        QVERIFY(!window.DownButton()->isEnabled());
        // Duration 4 and position 1 give 1/4, so the row should read "Converting 25%".
        pipeline->duration = 4;
        pipeline->position = 1;
        QVERIFY(QTest::qWaitFor([&] { return window.RowText(0, 1) == QStringLiteral("Converting 25%"); }, 5000));
        // Pause swaps its button for Continue and the status starts with "Paused"; Continue swaps
        // them back.
        QTest::mouseClick(window.PauseButton(), Qt::LeftButton);
        QVERIFY(window.ContinueButton()->isVisible());
        QVERIFY(window.StatusText().startsWith(QStringLiteral("Paused")));
        QTest::mouseClick(window.ContinueButton(), Qt::LeftButton);
        QVERIFY(window.PauseButton()->isVisible());

        // Each job ends; the one whose disc is gone fails with the reason.
        for (int round = 0; round < 3 && window.IsRunning(); ++round) {
            const bool converting = QTest::qWaitFor(
                [&] {
                    return !window.IsRunning() ||
                           (window.Run()->CurrentRun() && window.Run()->CurrentRun()->IsRunning());
                },
                5000);
            QVERIFY(converting);
            if (!window.IsRunning())
                break;
            const int id = window.Run()->CurrentJob();
            pipeline->Raise(EC_COMPLETE);
            QVERIFY(QTest::qWaitFor([&] { return queue.Find(id)->state != JobState::Converting; }, 5000));
        }
        // After the rounds, the first two rows are expected Done and the third Failed, with a
        // reason naming gone.iso and a status that counts one failure of three.
        QVERIFY(QTest::qWaitFor([&] { return !window.IsRunning(); }, 5000));
        QCOMPARE(window.RowText(0, 1), QStringLiteral("Done"));
        QCOMPARE(window.RowText(1, 1), QStringLiteral("Done"));
        QVERIFY2(window.RowText(2, 1).startsWith(QStringLiteral("Failed: ")) &&
                     window.RowText(2, 1).contains(QStringLiteral("gone.iso")),
                 qPrintable(window.RowText(2, 1)));
        QVERIFY2(QTest::qWaitFor(
                     [&] { return window.StatusText() == QStringLiteral("Conversion completed: 1 of 3 entries failed"); },
                     5000),
                 qPrintable(window.StatusText()));
        // A.mkv exists because WritingPipeline wrote it when that job's output was opened.
        QVERIFY(QFile::exists(m_dir->path() + QStringLiteral("/A.mkv")));
        QCOMPARE(queue.Find(a)->state, JobState::Done);

        // The failed job can be tried again or removed; done jobs cannot be retried.
        window.SelectRow(0);
        // A done job cannot be retried. The failed one can: Retry sets it back to Waiting and
        // enables Start again, then Remove drops it, leaving two jobs in both the window and the
        // file.
        QVERIFY(!window.RetryButton()->isEnabled());
        window.SelectRow(2);
        QVERIFY(window.RetryButton()->isEnabled());
        QTest::mouseClick(window.RetryButton(), Qt::LeftButton);
        QCOMPARE(window.RowText(2, 1), QStringLiteral("Waiting"));
        QVERIFY(window.StartButton()->isEnabled());
        QTest::mouseClick(window.RemoveButton(), Qt::LeftButton);
        QCOMPARE(window.RowCount(), 2);
        ConversionQueue saved(queue.File());
        QVERIFY(saved.Load());
        QCOMPARE(saved.Jobs().size(), size_t{2});
    }

    void ClosingHidesTheWindowAndTheProgramsEndAsksToStop()
    {
        // This queue is built without a file path, so only its state in memory is checked here.
        ConversionQueue queue;
        const int a = AddJob(queue, Disc("three"), 0, "A.mkv");
        uitest::RecordingMessages messages;
        CQueueDlg window(m_skin, queue, [] { return std::unique_ptr<IEntryPipeline>(new WritingPipeline); }, &messages,
                         QueueRunSettings{});
        window.show();
        window.StartRun();
        QVERIFY(Converting(window, a));
        // Closed, the queue window only goes out of sight: the job goes on.
        window.reject();
        QVERIFY(!window.isVisible());
        QVERIFY(window.IsRunning());
        QVERIFY(messages.asked.isEmpty());
        // The program ending asks first.
        messages.answer = false;
        QVERIFY(!window.StopRun());
        QCOMPARE(messages.asked.size(), 1);
        QVERIFY(window.IsRunning());
        messages.answer = true;
        QVERIFY(window.StopRun());
        QVERIFY(!window.IsRunning());
        QCOMPARE(queue.Find(a)->state, JobState::Cancelled);
        QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/A.mkv")));
    }

    void TheConversionWindowRunsTheJobsOfTwoDiscs()
    {
        ConversionQueue queue((m_dir->path() + QStringLiteral("/queue.json")).toStdString());
        const int a = AddJob(queue, Disc("three"), 0, "A.mkv");
        const int b = AddJob(queue, Disc("sample"), 2, "B.mkv");
        // The fake clock in milliseconds that the conversion window reads through `services`. The
        // test moves it by hand, so every time shown is exact.
        int64_t now = 0;
        uitest::RecordingMessages messages;
        WritingPipeline* pipeline = nullptr;
        CQueueDlg window(m_skin, queue, [&pipeline] {
            auto made = std::make_unique<WritingPipeline>();
            // Each job made by this factory lasts 4 seconds, which sets the fractions below.
            made->duration = 4;
            pipeline = made.get();
            return std::unique_ptr<IEntryPipeline>(std::move(made));
        }, &messages, QueueRunSettings{});
        ConversionServices services;
        services.clock = [&now] { return now; };
        // The services are set before Start so the conversion window reads the fake clock from its
        // first tick.
        window.SetConversionServices(services);
        window.show();

        QTest::mouseClick(window.StartButton(), Qt::LeftButton);
        CConverDlg* conversion = window.ConversionWindow();
        QVERIFY(conversion);
        QVERIFY(conversion->isVisible());
        QVERIFY(Converting(window, a));
        // The pipeline draws its preview into the conversion window's preview surface.
        QCOMPARE(pipeline->previewSurface, static_cast<IVideoSurface*>(conversion->Preview()));
        QCOMPARE(conversion->TitleText(), QStringLiteral("Converting A.mkv"));
        QCOMPARE(conversion->CountText(), QStringLiteral("Job 1 of 2"));

        // Half of the first job, in two seconds: the job's bar, the queue's, its times.
        now = 2000;
        pipeline->position = 2;
        QVERIFY(QTest::qWaitFor([&] { return conversion->EntryBar()->value() == 500; }, 5000));
        QCOMPARE(conversion->TotalBar()->value(), 250);
        QCOMPARE(conversion->ElapsedText(), QStringLiteral("00:00:02"));
        QCOMPARE(conversion->RemainingText(), QStringLiteral("00:00:06"));
        QCOMPARE(conversion->ConvertedLengthText(), QStringLiteral("00:00:02/00:00:04"));
        // The queue window draws the same queue meanwhile.
        QVERIFY(QTest::qWaitFor([&] { return window.RowText(0, 1) == QStringLiteral("Converting 50%"); }, 5000));
        QCOMPARE(window.RowText(1, 1), QStringLiteral("Waiting"));
        // While A runs, the queue file already records it as Converting.
        QCOMPARE(Saved(queue, a), JobState::Converting);

        // The first job done, the second disc opens for the second.
        now = 4000;
        pipeline->Raise(EC_COMPLETE);
        QVERIFY(Converting(window, b));
        QCOMPARE(Saved(queue, a), JobState::Done);
        QCOMPARE(Saved(queue, b), JobState::Converting);
        QVERIFY(QTest::qWaitFor([&] { return conversion->CountText() == QStringLiteral("Job 2 of 2"); }, 5000));
        QCOMPARE(conversion->TitleText(), QStringLiteral("Converting B.mkv"));
        QVERIFY(QTest::qWaitFor([&] { return window.RowText(0, 1) == QStringLiteral("Done"); }, 5000));
        QVERIFY(window.RowText(1, 1).startsWith(QStringLiteral("Converting")));
        // With B at position 0 and the clock at 5000, elapsed is 5 s (A's 4 plus 1). The total bar
        // is 500 because one job of two is done and B has not moved.
        pipeline->position = 0;
        now = 5000;
        // The queue's time: the first job's four seconds and the second's one.
        QVERIFY(QTest::qWaitFor([&] { return conversion->ElapsedText() == QStringLiteral("00:00:05"); }, 5000));
        QCOMPARE(conversion->TotalBar()->value(), 500);

        // Pausing from the queue window pauses the conversion window's run.
        QTest::mouseClick(window.PauseButton(), Qt::LeftButton);
        QVERIFY(conversion->ContinueButton()->isVisible());
        QTest::mouseClick(window.ContinueButton(), Qt::LeftButton);
        QVERIFY(conversion->PauseButton()->isVisible());

        // The end: every job in the completion list with what became of it.
        pipeline->Raise(EC_COMPLETE);
        QVERIFY(QTest::qWaitFor([&] { return conversion->Completion() != nullptr; }, 5000));
        QCOMPARE(conversion->Completion()->Headline(), QStringLiteral("Conversion completed"));
        QCOMPARE(conversion->Completion()->FailureList(),
                 QStringLiteral("Title_01 of three: Done\nTitle_03 of sample: Done"));
        QCOMPARE(Saved(queue, b), JobState::Done);
        QVERIFY(QFile::exists(m_dir->path() + QStringLiteral("/B.mkv")));
        QVERIFY(QTest::qWaitFor([&] { return window.StatusText() == QStringLiteral("Conversion completed"); }, 5000));
        // Accepting the completion dialog removes the conversion window; Start stays disabled
        // because no job is left Waiting.
        conversion->Completion()->accept();
        QVERIFY(QTest::qWaitFor([&] { return !window.ConversionWindow(); }, 5000));
        QVERIFY(!window.StartButton()->isEnabled());
    }

    void CancelTakesTheJobInTurnOrTheWholeQueue()
    {
        ConversionQueue queue((m_dir->path() + QStringLiteral("/queue.json")).toStdString());
        const int a = AddJob(queue, Disc("three"), 0, "A.mkv");
        const int b = AddJob(queue, Disc("sample"), 2, "B.mkv");
        const int c = AddJob(queue, Disc("three"), 1, "C.mkv");
        uitest::RecordingMessages messages;
        CQueueDlg window(m_skin, queue, [] { return std::unique_ptr<IEntryPipeline>(new WritingPipeline); }, &messages,
                         QueueRunSettings{});
        window.show();
        window.StartRun();
        QVERIFY(Converting(window, a));
        // A QPointer becomes null when the conversion window is deleted, which the wait after Stop
        // the Queue relies on.
        QPointer<CConverDlg> conversion = window.ConversionWindow();

        // The job alone: it is cancelled, the next one starts.
        messages.choice = QStringLiteral("Cancel This Job");
        QTest::mouseClick(conversion->CancelButton(), Qt::LeftButton);
        // One click asks one question; after Cancel This Job, the file has A Cancelled and the run
        // goes on with B in the same window.
        QCOMPARE(messages.chosen.size(), 1);
        QCOMPARE(Saved(queue, a), JobState::Cancelled);
        QVERIFY(Converting(window, b));
        QVERIFY(conversion && conversion->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return conversion->CountText() == QStringLiteral("Job 2 of 3"); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return window.RowText(0, 1) == QStringLiteral("Cancelled"); }, 5000));

        // Kept converting: nothing changes. Closing the window asks the same.
        messages.choice = QStringLiteral("Keep Converting");
        QTest::mouseClick(conversion->CancelButton(), Qt::LeftButton);
        // Both Cancel and closing the window ask, so three questions in all, and Keep Converting
        // leaves B as the current job.
        conversion->reject();
        QCOMPARE(messages.chosen.size(), 3);
        QCOMPARE(window.Run()->CurrentJob(), b);

        // The whole queue: the job in turn cancelled, the one not started waits, the window closes.
        messages.choice = QStringLiteral("Stop the Queue");
        QTest::mouseClick(conversion->CancelButton(), Qt::LeftButton);
        QCOMPARE(Saved(queue, b), JobState::Cancelled);
        QCOMPARE(Saved(queue, c), JobState::Waiting);
        QVERIFY(QTest::qWaitFor([&] { return !conversion; }, 5000));
        QVERIFY(!window.IsRunning());
        QVERIFY(QTest::qWaitFor([&] { return window.StartButton()->isEnabled(); }, 5000));
        QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/A.mkv")));
        QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/B.mkv")));
    }

    void AddToQueueNamesTheCheckedTitlesFromTheTemplate()
    {
        FilterRegistry registry;
        // The decoders are registered so the main window can open the disc image.
        RegisterDecoders(registry);
        uitest::RecordingMessages messages;
        // Settings and home are pointed at the temporary folder, so the main window reads and
        // writes nothing outside it.
        qputenv("XDG_CONFIG_HOME", m_dir->path().toLocal8Bit());
        qputenv("HOME", m_dir->path().toLocal8Bit());
        ProgramFiles files;
        files.dataFolders = {ZDR_BIN_DIR};
        files.preferenceStore = (m_dir->path() + QStringLiteral("/registry.ini")).toStdString();
        files.settingIni = (m_dir->path() + QStringLiteral("/setting.ini")).toStdString();
        // The queue file sits in a folder that does not exist yet; after Add to Queue it is
        // expected to exist.
        files.queueFile = (m_dir->path() + QStringLiteral("/data/ZaDeroza/queue.json")).toStdString();
        const QString out = m_dir->path() + QStringLiteral("/out");
        QDir().mkpath(out);
        CZaDerozaDlg window(m_skin, files, messages, registry, std::make_shared<CClockOnlyAudioOutput>());
        window.show();
        QVERIFY(window.LoadDisc(Disc("three")));
        // The current profile's extension ends the names.
        const QString ext = QString::fromStdString(FieldText(window.Profiles().Current().FormatExt));
        {
            // Makes an empty file "THREE Title_02" plus the profile's extension in the output
            // folder. The QFile closes when the block ends, leaving a name that adding must not
            // take.
            QFile kept(out + QStringLiteral("/THREE Title_02") + ext);
            QVERIFY(kept.open(QIODevice::WriteOnly));
        }
        // With "{disc} {title}", title 0 is expected to be named "THREE Title_01".
        window.Preferences().NameTemplate = "{disc} {title}";
        window.SetOutputFolderText(out);
        auto& entries = window.Session().Entries();
        QCOMPARE(entries.size(), size_t{3});
        // Only the first two titles stay checked, so one click adds two jobs.
        entries[2].checked = false;
        QVERIFY(window.Button(CZaDerozaDlg::kAddToQueueButton)->isVisible());
        QTest::mouseClick(window.Button(CZaDerozaDlg::kAddToQueueButton), Qt::LeftButton);

        ConversionQueue& queue = window.Queue().Queue();
        QCOMPARE(queue.Jobs().size(), size_t{2});
        QCOMPARE(QString::fromStdString(queue.Jobs()[0].output), out + QStringLiteral("/THREE Title_01") + ext);
        // "THREE Title_02" is taken by the file made above, so that job gets " (2)" before the
        // extension.
        QCOMPARE(QString::fromStdString(queue.Jobs()[1].output), out + QStringLiteral("/THREE Title_02 (2)") + ext);
        QCOMPARE(queue.Jobs()[0].clip.titleIndex, 0);
        QCOMPARE(queue.Jobs()[0].disc, std::string("THREE"));
        QVERIFY(QFile::exists(QString::fromStdString(files.queueFile)));
        CQueueDlg* dialog = window.Queue().Window();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->RowCount(), 2);
        QCOMPARE(dialog->RowText(1, 2), QStringLiteral("THREE Title_02 (2)") + ext);

        // Added twice, the names do not collide with the jobs waiting.
        QTest::mouseClick(window.Button(CZaDerozaDlg::kAddToQueueButton), Qt::LeftButton);
        QCOMPARE(QString::fromStdString(queue.Jobs()[2].output), out + QStringLiteral("/THREE Title_01 (2)") + ext);

        // Nothing checked: said, nothing added.
        for (auto& e : entries)
            e.checked = false;
        QTest::mouseClick(window.Button(CZaDerozaDlg::kAddToQueueButton), Qt::LeftButton);
        QCOMPARE(queue.Jobs().size(), size_t{4});
        QVERIFY(messages.shown.last().startsWith(QStringLiteral("No title is checked")));
        // The main window is shut down before it is destroyed at the end of the test.
        window.Shutdown();
    }

    void JobsLeftConvertingAreOfferedAtStart()
    {
        const std::string file = (m_dir->path() + QStringLiteral("/queue.json")).toStdString();
        {
            ConversionQueue queue(file);
            const int done = AddJob(queue, Disc("three"), 0, "A.mkv");
            const int cut = AddJob(queue, Disc("three"), 1, "B.mkv");
            queue.SetDone(done, "A.mkv", 4, 0, "");
            queue.SetState(cut, JobState::Converting);
        }
        FilterRegistry registry;
        uitest::RecordingMessages messages;
        // Answering false is "Later".
        messages.answer = false;  // Later
        ConversionCommands::Services services;
        services.messages = &messages;
        DiscSession session;
        ProfileList profiles;
        FormatProfile profile{};
        PreferenceValues prefs;
        QWidget owner;
        ConversionCommands conversion(&owner, m_skin, registry, session, profiles, profile, prefs, "", "ZaDeroza", services);
        QueueCommands commands(&owner, m_skin, registry, session, profile, prefs, conversion, messages, file, {});
        // OfferResume asks once, naming the job left converting, and returns false for Later. That
        // job is expected Waiting again, the done job is untouched, and the queue window is shown.
        QVERIFY(!commands.OfferResume());
        QCOMPARE(messages.asked.size(), 1);
        QVERIFY2(messages.asked[0].contains(QStringLiteral("Title_02 of three")), qPrintable(messages.asked[0]));
        QCOMPARE(commands.Queue().Jobs()[1].state, JobState::Waiting);
        QCOMPARE(commands.Queue().Jobs()[0].state, JobState::Done);
        QVERIFY(commands.Window() && commands.Window()->isVisible());
        // Nothing left converting: no question.
        QVERIFY(!commands.OfferResume());
        QCOMPARE(messages.asked.size(), 1);
    }

    void PreferencesKeepTheNameTemplate()
    {
        const std::string store = (m_dir->path() + QStringLiteral("/registry.ini")).toStdString();
        uitest::RecordingMessages messages;
        RecordingShell shell;
        PreferenceValues current;
        // A default PreferenceValues starts with the template "{title}".
        QCOMPARE(current.NameTemplate, std::string("{title}"));
        {
            // The dialog lives in its own scope, so it is gone before the values and the store are
            // checked.
            CPreferencesDlg dialog(m_skin, messages, shell, current, store, "ZaDeroza DVD Ripper");
            QCOMPARE(dialog.NameTemplateEdit()->text(), QStringLiteral("{title}"));
            dialog.NameTemplateEdit()->setText(QStringLiteral("{disc} - {title}"));
            QTest::mouseClick(dialog.Button(QStringLiteral("OK")), Qt::LeftButton);
        }
        // OK copies the new template into `current` and writes it to the store, where
        // ReadPreferences finds it again.
        QCOMPARE(current.NameTemplate, std::string("{disc} - {title}"));
        PreferenceValues read;
        QCOMPARE(ReadPreferences(store, "ZaDeroza DVD Ripper", read), S_OK);
        QCOMPARE(read.NameTemplate, std::string("{disc} - {title}"));
    }
};

QTEST_MAIN(QueueWindowTest)
#include "QueueWindowTest.moc"
