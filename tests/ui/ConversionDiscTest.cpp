// The conversion window and the commands around it with the real pipeline on the authored disc
// `three` (4 s test pattern, 5 s flashes, 3.5 s shape picture): a file per checked title or one
// merged file in order, pause, cancel, a full disk, and a profile changed in the settings dialog.
// ffprobe and a decode read back what was written.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

extern "C" {
#include <libavutil/log.h>
}

#include "app/ConversionCommands.h"
#include "convert/ConversionPipeline.h"
#include "encode/MediaCheck.h"
#include "filters/RegisterDecoders.h"
#include "tests/harness/SmallDisk.h"
#include "tests/run/FakePipeline.h"
#include "tests/ui/UiDoubles.h"
#include "tests/ui/UiTest.h"
#include "ui/CConverDlg.h"
#include "ui/CMyButton.h"
#include "ui/CMyProgressCtrl.h"
#include "ui/CSettingsDlg.h"
#include "ui/SecondaryWindows.h"

namespace fs = std::filesystem;

namespace {

// The titles' lengths as the disc records them (NTSC time codes read slightly short).
constexpr double kLengths[3] = {4.0, 5.0, 3.5};

int64_t FileSize(const fs::path& path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

// Calls `act` with the first modal window of type T that turns up (polled while a modal loop
// runs in the caller).
template <typename T>
void WhenModal(const std::function<void(T*)>& act, int timeoutMs = 60000)
{
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act, started, timeoutMs] {
        if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(window);
        } else if (started->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

} // namespace

class ConversionDiscTest : public QObject {
    Q_OBJECT

private:
    SkinFiles m_skin = uitest::BuildSkin();
    FilterRegistry m_registry;
    ProfileList m_profiles;
    DiscSession m_session;
    DiscSession m_long;   // `cells`, its first title (20 s) checked
    uitest::RecordingMessages m_messages;
    std::unique_ptr<QTemporaryDir> m_out;

    FormatProfile Mp4()
    {
        FormatProfile p{};
        m_profiles.FindProfile(7, p);   // MP4-MPEG-4 Video: mpeg4 640*480 1500 kbps, AAC
        return p;
    }

    void Check(std::initializer_list<int> titles)
    {
        for (size_t i = 0; i < m_session.Entries().size(); ++i)
            m_session.Entries()[i].checked = std::find(titles.begin(), titles.end(), int(i)) != titles.end();
    }

    fs::path Out(const std::string& name) const { return fs::path(m_out->path().toStdString()) / name; }

    // Runs the window to its end with the real pipeline; `during` is called once the first title
    // converts. Returns the window's result.
    int RunWindow(ConversionRunSettings settings, const std::function<void(CConverDlg&)>& during = {},
                  QStringList* failures = nullptr)
    {
        return RunWindow(m_session, std::move(settings), during, failures);
    }
    int RunWindow(DiscSession& session, ConversionRunSettings settings,
                  const std::function<void(CConverDlg&)>& during = {}, QStringList* failures = nullptr)
    {
        ConversionPipeline pipeline(m_registry, [this](const std::string& text) {
            m_messages.shown << QString::fromStdString(text);
        });
        if (settings.outputFolder.empty())
            settings.outputFolder = m_out->path().toStdString();
        ConversionServices services;
        services.messages = &m_messages;
        CConverDlg window(m_skin, pipeline, session, settings, services);
        window.show();
        if (during) {
            if (!QTest::qWaitFor([&] { return window.Run().IsRunning(); }, 20000))
                return -1;
            during(window);
        }
        if (!QTest::qWaitFor([&] { return window.Completion() != nullptr || !window.isVisible(); }, 120000))
            return -1;
        if (CMsgDlg* message = window.Completion()) {
            if (failures && message->IsFailedForm())
                *failures = message->FailureList().split(QLatin1Char('\n'));
            message->OkButton()->click();
            (void)QTest::qWaitFor([&] { return !window.isVisible(); }, 5000);
        }
        return window.result();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        av_log_set_level(AV_LOG_FATAL);
        RegisterDecoders(m_registry);
        QVERIFY(LoadProfiles(std::string(ZDR_BIN_DIR), m_profiles));
        std::string error;
        QVERIFY2(m_session.LoadDisc(std::string(ZDR_TEST_DISCS) + "/three", ".mp4", &error), error.c_str());
        QCOMPARE(m_session.Entries().size(), size_t(3));
        QVERIFY2(m_long.LoadDisc(std::string(ZDR_TEST_DISCS) + "/cells", ".mp4", &error), error.c_str());
        for (size_t i = 0; i < m_long.Entries().size(); ++i)
            m_long.Entries()[i].checked = i == 0;
    }

    void init()
    {
        m_out = std::make_unique<QTemporaryDir>();
        m_messages = uitest::RecordingMessages{};
        Check({0, 1, 2});
    }

    void aFileForEachCheckedTitle()
    {
        ConversionRunSettings settings;
        settings.profile = Mp4();
        QCOMPARE(RunWindow(settings), int(QDialog::Accepted));
        QVERIFY(m_messages.shown.isEmpty());
        for (int t = 0; t < 3; ++t) {
            const fs::path file = Out("Title_0" + std::to_string(t + 1) + ".mp4");
            const ProbedFile probed = Probe(file.string());
            QVERIFY2(!probed.formatName.empty(), file.c_str());
            QCOMPARE(probed.Stream("video")->at("codec_name"), std::string("mpeg4"));
            QCOMPARE(probed.Stream("video")->at("width"), std::string("640"));
            QCOMPARE(probed.Stream("audio")->at("codec_name"), std::string("aac"));
            QVERIFY2(std::abs(ProbeVideoSeconds(file.string()) - kLengths[t]) < 0.25, file.c_str());
        }
    }

    void anUncheckedTitleIsLeftOut()
    {
        Check({0, 2});
        ConversionRunSettings settings;
        settings.profile = Mp4();
        QCOMPARE(RunWindow(settings), int(QDialog::Accepted));
        QVERIFY(fs::exists(Out("Title_01.mp4")));
        QVERIFY(!fs::exists(Out("Title_02.mp4")));
        QVERIFY(fs::exists(Out("Title_03.mp4")));
    }

    void mergedIntoOneFileInOrder()
    {
        ConversionRunSettings settings;
        settings.profile = Mp4();
        settings.merge = true;
        QCOMPARE(RunWindow(settings), int(QDialog::Accepted));
        QVERIFY(!fs::exists(Out("Title_02.mp4")));
        const std::string file = Out("Title_01.mp4").string();
        QVERIFY(std::abs(ProbeVideoSeconds(file) - (kLengths[0] + kLengths[1] + kLengths[2])) < 0.4);
        // The pictures say which title is where: the test pattern, then dark frames with a white
        // one every second, then the steady grey of the shape picture.
        const DecodedFile decoded = Decode(file);
        QVERIFY(decoded.ok);
        auto meanBetween = [&](double from, double to, double* spread) {
            double sum = 0, low = 1e9, high = -1e9;
            int n = 0;
            for (size_t i = 0; i < decoded.video.pts.size(); ++i) {
                const double t = decoded.video.pts[i];
                if (t < from || t >= to)
                    continue;
                const double m = decoded.video.lumaMeans[i];
                sum += m;
                low = std::min(low, m);
                high = std::max(high, m);
                ++n;
            }
            *spread = high - low;
            return n ? sum / n : -1;
        };
        double patternSpread = 0, flashSpread = 0, shapeSpread = 0;
        const double pattern = meanBetween(0.5, 3.5, &patternSpread);
        const double flash = meanBetween(4.5, 8.5, &flashSpread);
        const double shape = meanBetween(9.5, 12.0, &shapeSpread);
        QVERIFY2(flash < pattern && flash < shape, qPrintable(QStringLiteral("%1 %2 %3").arg(pattern).arg(flash).arg(shape)));
        QVERIFY2(flashSpread > 100, qPrintable(QString::number(flashSpread)));   // the white frames
        QVERIFY2(shapeSpread < 5, qPrintable(QString::number(shapeSpread)));     // one still picture
    }

    // Pause and cancel need a title that takes a while: the 20 s first title of `cells`.
    void pauseHoldsProgressAndFileThenContinues()
    {
        ConversionRunSettings settings;
        settings.profile = Mp4();
        const fs::path file = Out("Title_01.mp4");
        int64_t sizeAtPause = -1, sizeLater = -1, elapsedAtPause = -1, elapsedLater = -1;
        int barAtPause = -1, barLater = -1;
        auto during = [&](CConverDlg& w) {
            QVERIFY(QTest::qWaitFor([&] { return w.Run().PositionSeconds() > 1.0; }, 20000));
            QTest::mouseClick(w.PauseButton(), Qt::LeftButton);
            QVERIFY(w.Run().IsPaused());
            QTest::qWait(400);   // what was on its way is written
            sizeAtPause = FileSize(file);
            barAtPause = w.EntryBar()->value();
            elapsedAtPause = w.Run().ElapsedMs();
            QTest::qWait(1200);
            sizeLater = FileSize(file);
            barLater = w.EntryBar()->value();
            elapsedLater = w.Run().ElapsedMs();
            QVERIFY(w.ContinueButton()->isVisible());
            QTest::mouseClick(w.ContinueButton(), Qt::LeftButton);
            QVERIFY(w.Run().IsRunning());
        };
        QCOMPARE(RunWindow(m_long, settings, during), int(QDialog::Accepted));
        QVERIFY(sizeAtPause > 0);
        QCOMPARE(sizeLater, sizeAtPause);
        QCOMPARE(barLater, barAtPause);
        QVERIFY2(barAtPause < 900, qPrintable(QString::number(barAtPause)));
        QCOMPARE(elapsedLater, elapsedAtPause);   // the paused time is left out
        QVERIFY(std::abs(ProbeVideoSeconds(file.string()) - 20.0) < 0.3);
    }

    void cancelLeavesAClosedPlayablePart()
    {
        ConversionRunSettings settings;
        settings.profile = Mp4();
        const fs::path file = Out("Title_01.mp4");
        auto during = [&](CConverDlg& w) {
            QVERIFY(QTest::qWaitFor([&] { return w.Run().PositionSeconds() > 1.0; }, 20000));
            QTest::mouseClick(w.CancelButton(), Qt::LeftButton);
        };
        QCOMPARE(RunWindow(m_long, settings, during), int(QDialog::Rejected));
        const double seconds = ProbeVideoSeconds(file.string());
        QVERIFY2(seconds > 0.5 && seconds < 15, qPrintable(QString::number(seconds)));
        const DecodedFile decoded = Decode(file.string());
        QVERIFY(decoded.ok);
        QVERIFY(decoded.video.frames > 0);
        QVERIFY(!fs::exists(Out("Title_02.mp4")));
    }

    // A full disk: a small tmpfs where the test may mount one (root, as CI runs); elsewhere a
    // file-size limit on this process, which fails writes past it the same way (EFBIG instead
    // of ENOSPC).
    void aFullDiskFailsEveryTitle()
    {
        const fs::path small = Out("small");
        fs::create_directories(small);
        SmallDisk disk(small.string(), 256 * 1024);
        const bool mounted = disk.Mounted();
        struct rlimit old {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        void (*oldHandler)(int) = SIG_DFL;
        if (!mounted) {
            struct rlimit limited = old;
            limited.rlim_cur = 256 * 1024;
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
            oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        }
        ConversionRunSettings settings;
        settings.profile = Mp4();
        settings.outputFolder = small.string();
        QStringList failures;
        const int result = RunWindow(settings, {}, &failures);
        if (!mounted) {
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        }
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(failures.size(), 3);
        for (const QString& line : failures) {
            QVERIFY2(line.contains(mounted ? QStringLiteral("No space left on device") : QStringLiteral("File too large")),
                     qPrintable(line));
        }
    }

    // Settings, then Start, through the main window's commands: the file has the new values.
    // MP2 is a constant-rate coding, so the file carries exactly the chosen audio bit rate (the
    // video's rate cannot show a choice: the test pattern needs less than any rate offered).
    void aChangedProfileIsWhatTheNextConversionWrites()
    {
        Check({0});
        QWidget mainWindow;
        mainWindow.resize(200, 100);
        mainWindow.show();
        FormatProfile profile{};
        QVERIFY(m_profiles.FindProfile(1, profile));   // AVI: mpeg4 640*480 1500 kbps, MP3 128 kbps
        m_session.RenameEntries(".avi");
        QTemporaryDir config;
        PreferenceValues preferences{m_out->path().toStdString(), m_out->path().toStdString(), "BMP", "No Action", 50};
        RecordingShell shell;
        ConversionCommands::Services services;
        services.messages = &m_messages;
        services.shell = &shell;
        ConversionCommands commands(&mainWindow, m_skin, m_registry, m_session, m_profiles, profile, preferences,
                                    config.filePath("registry.ini").toStdString(), "ZaDeroza DVD Ripper", services);

        WhenModal<CSettingsDlg>([](CSettingsDlg* dialog) {
            QComboBox* size = dialog->DropDown(QStringLiteral("Resolution"));
            size->lineEdit()->selectAll();
            QTest::keyClicks(size->lineEdit(), QStringLiteral("320*240"));
            dialog->DropDown(QStringLiteral("Video Bitrate"))->setCurrentText(QStringLiteral("512 kbps"));
            dialog->DropDown(QStringLiteral("Audio Encoder"))->setCurrentText(QStringLiteral("MP2"));
            dialog->DropDown(QStringLiteral("Audio Bitrate"))->setCurrentText(QStringLiteral("192 kbps"));
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        QVERIFY(commands.Settings());
        QCOMPARE(profile.Width, 320);
        QCOMPARE(profile.VideoBitRate, 512000);
        QCOMPARE(QByteArray(profile.AudioCodecName), QByteArray("mp2"));

        bool stopped = false;
        WhenModal<CConverDlg>([](CConverDlg* window) {
            (void)QTest::qWaitFor([&] { return window->Completion() != nullptr; }, 60000);
            if (window->Completion())
                window->Completion()->OkButton()->click();
        });
        const auto result = commands.Start(m_out->path(), false, [&] { stopped = true; });
        m_session.RenameEntries(".mp4");
        QCOMPARE(result, ConversionCommands::StartResult::Converted);
        QVERIFY(stopped);
        const std::string file = Out("Title_01.avi").string();
        QCOMPARE(ProbeStreamEntry(file, "v", "width"), std::string("320"));
        QCOMPARE(ProbeStreamEntry(file, "v", "height"), std::string("240"));
        QCOMPARE(ProbeStreamEntry(file, "a", "codec_name"), std::string("mp2"));
        QCOMPARE(ProbeStreamEntry(file, "a", "bit_rate"), std::string("192000"));
    }

    void startChecksTheFolderAndTheRoom()
    {
        QWidget mainWindow;
        FormatProfile profile = Mp4();
        QTemporaryDir config;
        PreferenceValues preferences{"/old", "/old", "BMP", "No Action", 50};
        RecordingShell shell;
        ConversionCommands::Services services;
        services.messages = &m_messages;
        services.shell = &shell;
        const std::string store = config.filePath("registry.ini").toStdString();
        ConversionCommands commands(&mainWindow, m_skin, m_registry, m_session, m_profiles, profile, preferences, store,
                                    "ZaDeroza DVD Ripper", services);
        bool stopped = false;
        auto stop = [&] { stopped = true; };

        QCOMPARE(commands.Start(QStringLiteral("/no/such/folder"), false, stop),
                 ConversionCommands::StartResult::InvalidFolder);
        QCOMPARE(m_messages.shown, QStringList{QStringLiteral("Invalid output directory\n/no/such/folder is not a folder.")});
        QCOMPARE(preferences.OutFolder, std::string("/old"));
        QVERIFY(!fs::exists(store));

        // A folder too small for the titles: the user is asked, and saying no converts nothing,
        // but the new folder is stored.
        const fs::path small = Out("small");
        fs::create_directories(small);
        SmallDisk disk(small.string(), 64 * 1024);
        if (disk.Mounted()) {
            const ConversionCommands::Space space = commands.OutputSpace(QString::fromStdString(small.string()), false);
            QVERIFY(!space.fits);
            QVERIFY2(space.text.contains(QStringLiteral("only")), qPrintable(space.text));
            m_messages.answer = false;
            QCOMPARE(commands.Start(QString::fromStdString(small.string()), false, stop),
                     ConversionCommands::StartResult::Declined);
            QCOMPARE(m_messages.asked.size(), 1);
            QVERIFY2(m_messages.asked[0].startsWith(QStringLiteral("Not enough room in the output folder\nThe converted files need about")),
                     qPrintable(m_messages.asked[0]));
            QVERIFY(!stopped);
            QCOMPARE(preferences.OutFolder, small.string());
        }
        disk.Unmount();

        // The estimate of the three titles with this profile, and the room of a roomy folder.
        const ConversionCommands::Space space = commands.OutputSpace(m_out->path(), false);
        QCOMPARE(space.estimate.files, 3);
        QVERIFY(space.fits);
        QVERIFY2(space.text.startsWith(QStringLiteral("3 files, about ")) && space.text.endsWith(QStringLiteral(" free")),
                 qPrintable(space.text));
        QVERIFY(!space.text.contains(QStringLiteral("only")));
        QVERIFY(commands.OutputSpace(m_out->path(), true).text.startsWith(QStringLiteral("1 file, about ")));

        // An empty list: the folder is stored, nothing runs.
        std::vector<TitleEntry> kept = m_session.Entries();
        m_session.Entries().clear();
        QCOMPARE(commands.Start(m_out->path(), false, stop), ConversionCommands::StartResult::NoTitles);
        m_session.Entries() = kept;
        QVERIFY(!stopped);
        QCOMPARE(preferences.OutFolder, m_out->path().toStdString());
    }

    // The estimate counts the profile's rates; the test pattern needs far less than them, so
    // here it only shows that the estimate does not fall short of what is written.
    void theEstimateIsNotShortOfWhatIsWritten()
    {
        Check({0, 1, 2});
        ConversionRunSettings settings;
        settings.profile = Mp4();
        QCOMPARE(RunWindow(settings), int(QDialog::Accepted));
        int64_t written = 0;
        for (const char* name : {"Title_01.mp4", "Title_02.mp4", "Title_03.mp4"})
            written += FileSize(Out(name));
        const OutputEstimate estimate = EstimateOutput(settings.profile, m_session.Entries(), false);
        const double ratio = static_cast<double>(written) / static_cast<double>(estimate.bytes);
        qInfo("estimate %lld bytes, written %lld bytes (%.2f)", static_cast<long long>(estimate.bytes),
              static_cast<long long>(written), ratio);
        QVERIFY2(ratio > 0.1 && ratio < 1.1, qPrintable(QString::number(ratio)));
    }
};

QTEST_MAIN(ConversionDiscTest)
#include "ConversionDiscTest.moc"
