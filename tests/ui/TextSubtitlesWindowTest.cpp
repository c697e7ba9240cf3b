// Subtitles read into text from the windows, offscreen: the main window's subtitle list (each
// stream burnt in and "as text", the closed captions once the video was looked at, tooltips
// that say where the text goes), each title's own choice, the choice in the run's track plan,
// the conversion window's line of the reading and its warnings, and a real conversion from
// the window with "English (as text)" into an MKV file with a SubRip track in English.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/CaptionProbe.h"
#include "app/ConversionCommands.h"
#include "app/CZaDerozaDlg.h"
#include "app/PreviewPane.h"
#include "app/ProfileChoice.h"
#include "app/TitleListView.h"
#include "convert/SubtitleScan.h"
#include "filters/RegisterDecoders.h"
#include "graph/AudioOutput.h"
#include "graph/FilterRegistry.h"
#include "tests/run/FakePipeline.h"
#include "tests/ui/UiDoubles.h"
#include "tests/ui/UiTest.h"
#include "ui/CConverDlg.h"
#include "ui/CMyButton.h"
#include "ui/SecondaryWindows.h"

namespace fs = std::filesystem;

namespace {

QString Disc(const char* name) { return QStringLiteral(ZDR_TEST_DISCS "/%1/disc.iso").arg(QLatin1String(name)); }

QStringList Lines(const QComboBox* box)
{
    QStringList lines;
    for (int i = 0; i < box->count(); ++i)
        lines << box->itemText(i);
    return lines;
}

// Picks line `text` of a list as the user does.
bool Pick(QComboBox* box, const QString& text)
{
    const int row = box->findText(text);
    if (row < 0)
        return false;
    box->setCurrentIndex(row);
    emit box->activated(row);
    return true;
}

// Calls `act` with the first modal window of type T that turns up while the caller runs a
// modal loop.
template <typename T>
void WhenModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(window);
        }
    });
    timer->start();
}

std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

constexpr int kMkvCommand = 32814;  // MKV-Audio-Video Format(*.mkv)
constexpr int kAviCommand = 32802;  // AVI-Audio-Video Interleaved(*.avi)

} // namespace

class TextSubtitlesWindowTest : public QObject {
    Q_OBJECT

private:
    SkinFiles m_skin = uitest::BuildSkin();
    FilterRegistry m_registry;
    uitest::RecordingMessages m_messages;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CZaDerozaDlg> m_window;

    CZaDerozaDlg& Open(const char* disc, int profileCommand)
    {
        ProgramFiles files;
        files.dataFolders = {std::string(ZDR_BIN_DIR)};
        files.preferenceStore = (m_dir->path() + QStringLiteral("/registry.ini")).toStdString();
        files.settingIni = (m_dir->path() + QStringLiteral("/setting.ini")).toStdString();
        m_window = std::make_unique<CZaDerozaDlg>(m_skin, files, m_messages, m_registry,
                                                  std::make_shared<CClockOnlyAudioOutput>());
        ConversionCommands::Services services;
        services.messages = &m_messages;
        m_window->Conversion().SetServices(services);
        m_window->show();
        m_window->OnCommand(profileCommand);
        if (!m_window->LoadDisc(Disc(disc)))
            qWarning() << m_messages.shown;
        return *m_window;
    }
    // Waits until the caption finder has answered every question.
    bool CaptionsLookedAt(CZaDerozaDlg& w)
    {
        return QTest::qWaitFor([&] { return w.List().Captions()->Pending() == 0; }, 20000);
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
        QDir().mkpath(Out());
        m_messages = uitest::RecordingMessages{};
        qputenv("XDG_CONFIG_HOME", m_dir->path().toLocal8Bit());
        qputenv("HOME", m_dir->path().toLocal8Bit());
    }
    void cleanup() { m_window.reset(); }

    void theListOffersTextAndTheClosedCaptions()
    {
        CZaDerozaDlg& w = Open("subtitles", kMkvCommand);
        QComboBox* list = w.SubtitleList();
        // At once: each stream burnt in and as text, "None" first and chosen.
        QCOMPARE(list->itemText(0), QStringLiteral("None"));
        QCOMPARE(list->currentIndex(), 0);
        // The captions come once the video was looked at, away from this thread.
        QVERIFY(CaptionsLookedAt(w));
        QCOMPARE(Lines(list), (QStringList{QStringLiteral("None"), QStringLiteral("English"),
                                           QStringLiteral("English (as text)"), QStringLiteral("French"),
                                           QStringLiteral("French (as text)"), QStringLiteral("Closed captions (CC1)")}));
        QCOMPARE(list->currentIndex(), 0);
        QCOMPARE(w.Session().SelectedSubtitleStreamId(), kNoStream);
        // The tooltips say where the text goes: into the MKV file, or beside an AVI file.
        QCOMPARE(list->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Burnt into the pictures"));
        QVERIFY2(list->itemData(2, Qt::ToolTipRole).toString().endsWith(QStringLiteral("a text track of the MKV file")),
                 qPrintable(list->itemData(2, Qt::ToolTipRole).toString()));
        QVERIFY(Pick(list, QStringLiteral("Closed captions (CC1)")));
        QCOMPARE(w.Session().Entries()[0].clip.subtitleStreamId, kClosedCaptionsCC1);
        QVERIFY(w.Session().Entries()[0].clip.subtitleAsText);
        w.OnCommand(kAviCommand);
        QVERIFY2(list->toolTip().contains(QStringLiteral("SubRip file (.srt) beside the output")),
                 qPrintable(list->toolTip()));
        QVERIFY(list->itemData(4, Qt::ToolTipRole).toString().contains(QStringLiteral("AVI files hold no text")));
        QVERIFY(m_messages.shown.isEmpty());

        // A disc without captions lists none.
        w.LoadDisc(Disc("sample"));
        QVERIFY(CaptionsLookedAt(w));
        QVERIFY(!Lines(list).join(QLatin1Char(',')).contains(QStringLiteral("Closed captions")));
    }

    void lookingForCaptionsDoesNotHoldTheWindow()
    {
        // The finder's answer for the subtitles disc's title, timed on its own thread's work:
        // the window only posts the question.
        DiscSession session;
        std::string error;
        QVERIFY(session.OpenDisc(Disc("subtitles").toStdString(), &error));
        QElapsedTimer probe;
        probe.start();
        TitleCaptions found;
        QVERIFY(ProbeTitleCaptions(session.OpenDvdHandle(), 0, CaptionProbe::kProbeBytes, &found));
        qInfo("looking at the captions of a title: %lld ms", static_cast<long long>(probe.elapsed()));
        QVERIFY(found.HasCC1());

        CaptionProbe finder;
        QElapsedTimer asked;
        asked.start();
        finder.Ask(Disc("subtitles").toStdString(), 1, 0);
        QVERIFY(asked.elapsed() < 50);
        bool answered = false;
        connect(&finder, &CaptionProbe::Found, this, [&](int generation, int title, bool cc1, bool cc3) {
            answered = generation == 1 && title == 0 && cc1 && !cc3;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
        // A question for a disc that cannot be opened gets an answer too: no captions.
        bool none = false;
        connect(&finder, &CaptionProbe::Found, this, [&](int generation, int, bool cc1, bool cc3) {
            none = generation == 2 && !cc1 && !cc3;
        });
        finder.Ask("/no/such/disc", 2, 0);
        QTRY_VERIFY_WITH_TIMEOUT(none, 20000);
    }

    void eachTitleKeepsItsOwnTextChoice()
    {
        CZaDerozaDlg& w = Open("sample", kMkvCommand);
        QComboBox* list = w.SubtitleList();
        QVERIFY(CaptionsLookedAt(w));
        QVERIFY(Pick(list, QStringLiteral("German (as text)")));
        QCOMPARE(w.Session().Entries()[0].clip.subtitleStreamId, 0xBD21);
        QVERIFY(w.Session().Entries()[0].clip.subtitleAsText);
        QVERIFY(w.List().SelectSibling(+1));
        QCOMPARE(list->currentText(), QStringLiteral("None"));
        QVERIFY(!w.Session().Entries()[1].clip.subtitleAsText);
        QVERIFY(w.List().SelectSibling(-1));
        QCOMPARE(list->currentText(), QStringLiteral("German (as text)"));
        QVERIFY(w.List().ChosenSubtitleAsText());
        // The same stream burnt in is another choice.
        QVERIFY(Pick(list, QStringLiteral("German")));
        QVERIFY(!w.Session().Entries()[0].clip.subtitleAsText);
        QCOMPARE(w.Session().Entries()[0].clip.subtitleStreamId, 0xBD21);
    }

    void theChoiceReachesTheRunsTrackPlan()
    {
        CZaDerozaDlg& w = Open("subtitles", kMkvCommand);
        QVERIFY(CaptionsLookedAt(w));
        QVERIFY(Pick(w.SubtitleList(), QStringLiteral("English (as text)")));
        w.Preview().Stop();  // as Start does: the run reads the disc
        // The conversion window over the window's own titles, with a scripted pipeline.
        FakePipeline pipeline;
        ConversionRunSettings settings;
        settings.profile = w.Profiles().Current();
        settings.outputFolder = Out().toStdString();
        ConversionServices services;
        services.messages = &m_messages;
        {
            CConverDlg window(m_skin, pipeline, w.Session(), settings, services);
            window.show();
            QTRY_VERIFY(window.Run().IsRunning());
            QCOMPARE(pipeline.plans.size(), size_t(1));
            const OutputTrackPlan& plan = pipeline.plans.front();
            QCOMPARE(plan.textSubtitles.size(), size_t(1));
            QCOMPARE(plan.textSubtitles.front().streamId, 0xBD20u);
            QCOMPARE(plan.textSubtitles.front().language, std::string("eng"));
            QVERIFY(!plan.textFiles);
            QCOMPARE(plan.burnSubtitleId, -1);
            QCOMPARE(pipeline.burnSubtitles, std::vector<bool>{false});

            // The reading as it goes, and a damaged unit it skipped.
            QCOMPARE(window.TextReadingText(), QString());
            pipeline.textReading = {true, 4, 7};
            pipeline.textWarnings = {"English: the subtitle at 00:00:12.000 is damaged; skipped"};
            QTRY_COMPARE(window.TextReadingText(), QStringLiteral("Subtitles as text: 4 of 7 read, 1 warning"));
            QCOMPARE(window.TextReadingTip(),
                     QStringLiteral("Subtitles as text: 4 of 7 read, 1 warning\n"
                                    "Title_01.mkv: English: the subtitle at 00:00:12.000 is damaged; skipped"));
            pipeline.textReading = {true, 7, 7};
            pipeline.Raise(EC_COMPLETE);
            QTRY_VERIFY(window.Completion() != nullptr);
            QCOMPARE(window.TextReadingText(), QStringLiteral("Subtitles as text: 7 read, 1 warning"));
            // The completion message lists it with the titles.
            QVERIFY2(window.Completion()->FailureList().contains(QStringLiteral("the subtitle at 00:00:12.000 is damaged")),
                     qPrintable(window.Completion()->FailureList()));
            window.Completion()->OkButton()->click();
        }
        // Without text the line stays away.
        pipeline = FakePipeline{};
        QVERIFY(Pick(w.SubtitleList(), QStringLiteral("English")));
        CConverDlg window(m_skin, pipeline, w.Session(), settings, services);
        window.show();
        QTRY_VERIFY(window.Run().IsRunning());
        QCOMPARE(pipeline.plans.front().burnSubtitleId, 0xBD20);
        QCOMPARE(pipeline.burnSubtitles, std::vector<bool>{true});
        QTest::qWait(250);
        QCOMPARE(window.TextReadingText(), QString());
    }

    void aWindowConversionWithEnglishAsTextGivesASubRipTrack()
    {
        CZaDerozaDlg& w = Open("subtitles", kMkvCommand);
        QVERIFY(CaptionsLookedAt(w));
        QVERIFY(Pick(w.SubtitleList(), QStringLiteral("English (as text)")));
        // The first twelve seconds: three cues.
        ClipItem& clip = w.Session().Entries()[0].clip;
        clip.trimLengthMs = 12000;
        w.SetOutputFolderText(Out());
        QString reading;
        WhenModal<CConverDlg>([&](CConverDlg* window) {
            (void)QTest::qWaitFor([&] { return window->Completion() != nullptr; }, 150000);
            reading = window->TextReadingText();
            if (window->Completion())
                window->Completion()->OkButton()->click();
        });
        QTest::mouseClick(w.Button(CZaDerozaDlg::kStartButton), Qt::LeftButton);
        QVERIFY2(reading.startsWith(QStringLiteral("Subtitles as text: ")), qPrintable(reading));
        const std::string file = (Out() + QStringLiteral("/Title_01.mkv")).toStdString();
        QVERIFY(fs::exists(file));
        const std::string streams =
            Run("ffprobe -v error -select_streams s -show_entries stream=codec_name:stream_tags=language -of csv=p=0 '" +
                file + "'");
        QCOMPARE(streams, std::string("subrip,eng\n"));
        const std::string srt = Run("ffmpeg -v error -i '" + file + "' -map 0:s:0 -f srt -");
        QVERIFY2(srt.find("The night train leaves at nine.") != std::string::npos, srt.c_str());
        QVERIFY2(srt.find("00:00:01,0") != std::string::npos, srt.c_str());
        QVERIFY2(srt.find("Forty-two passengers") != std::string::npos, srt.c_str());
        QVERIFY(m_messages.shown.isEmpty());
    }
};

QTEST_MAIN(TextSubtitlesWindowTest)
#include "TextSubtitlesWindowTest.moc"
