// The main window offscreen on the authored discs, with the clock-only sound output and every
// message captured: start-up configuration, loading, the list and track lists, the transport,
// the seek slider, completion, snapshots, properties, the profile choice, the clip editor's
// checks, and many command cycles without growth.
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include "app/CZaDerozaDlg.h"
#include "app/PreviewPane.h"
#include "app/ProfileChoice.h"
#include "app/TitleListView.h"
#include "editor/CCropDlg.h"
#include "filters/RegisterDecoders.h"
#include "graph/AudioOutput.h"
#include "graph/FilterRegistry.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/SettingIni.h"
#include "tests/ui/UiTest.h"
#include "ui/BeautyCombobox.h"
#include "ui/CColumnTreeCtrl.h"
#include "ui/CMyButton.h"
#include "ui/CMySliderCtrl.h"
#include "ui/CMyStatic.h"
#include "ui/MessageBoxes.h"
#include "ui/SecondaryWindows.h"
#include "ui/SkinPictureView.h"
#include "ui/media/VideoSurfaceWidget.h"
#include "ui/model/SkinLayout.h"

namespace {

// Stands in for the message boxes by appending each text to a list in call order, so tests can
// compare exact messages and no dialog opens during a run.
class RecordingMessages : public MessageBoxes {
public:
    void Show(QWidget*, const QString& text) override { texts << text; }
    // Cleared in init before each test; tests check its size and order, so any extra message fails
    // them.
    QStringList texts;
};

// Each authored disc is a disc.iso in its own folder under ZDR_TEST_DISCS; for example "sample"
// gives ZDR_TEST_DISCS/sample/disc.iso.
QString Disc(const char* name) { return QStringLiteral(ZDR_TEST_DISCS "/%1/disc.iso").arg(QLatin1String(name)); }

// Returns the process's resident memory in kB, or 0 when /proc/self/statm cannot be opened or has
// fewer than two fields.
long ResidentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // statm holds page counts separated by spaces; the second one is the resident page count.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // Pages become kB through the system page size: 5000 resident pages at 4096 bytes give 5000 ×
    // 4 = 20000 kB.
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

} // namespace

// QTest runs every private slot on one instance, so the skin, registry and message recorder live
// for the whole run, while init and cleanup replace the temporary folder and the window for each
// test.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Built once and passed to every window the tests open.
    SkinFiles m_skin = uitest::BuildSkin();
    // Filled with the decoders once in initTestCase and given to every window opened through Open.
    FilterRegistry m_registry;
    RecordingMessages m_messages;
    // Recreated in init; destroying the old one removes its folder, so settings and snapshots
    // never carry over from one test to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CZaDerozaDlg> m_window;

    // The data folder defaults to the build folder, where Format.xml is expected; the preference
    // store and setting.ini go into this test's temporary folder, so a second Open in the same
    // test reads what the first one saved.
    ProgramFiles Files(const QString& data = QStringLiteral(ZDR_BIN_DIR)) const
    {
        ProgramFiles files;
        files.dataFolders = {data.toStdString()};
        files.preferenceStore = (m_dir->path() + QStringLiteral("/registry.ini")).toStdString();
        files.settingIni = (m_dir->path() + QStringLiteral("/setting.ini")).toStdString();
        return files;
    }
    // Runs `inside` on the clip editor once it is open (modal, in its own loop).
    static void WhenEditorOpens(std::function<void(CCropDlg&)> inside)
    {
        // The timer has no parent and deletes itself once the editor is seen. It polls every 20 ms
        // because the command that opens the editor returns only after the editor closes, and the
        // timer keeps firing inside the editor's own event loop.
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, inside] {
            // Ticks that find no CCropDlg as the modal widget do nothing, so ticks that come
            // before the editor appears are harmless.
            if (auto* editor = qobject_cast<CCropDlg*>(QApplication::activeModalWidget())) {
                // Stopping before the call makes the callback run once, even though the timer is
                // only deleted later.
                timer->stop();
                timer->deleteLater();
                inside(*editor);
            }
        });
        timer->start();
    }

    // Assigning the new window destroys any previous one. Every window gets the shared skin,
    // registry and message recorder and a clock-only sound output, and is shown before it is
    // returned.
    CZaDerozaDlg& Open(ProgramFiles files)
    {
        m_window = std::make_unique<CZaDerozaDlg>(m_skin, std::move(files), m_messages, m_registry,
                                                  std::make_shared<CClockOnlyAudioOutput>());
        m_window->show();
        return *m_window;
    }
    // A failed load is not a failure here; the messages are only logged, and the tests that follow
    // check the message list themselves.
    CZaDerozaDlg& OpenWith(const char* disc)
    {
        CZaDerozaDlg& w = Open(Files());
        if (!w.LoadDisc(Disc(disc)))
            qWarning() << m_messages.texts;
        return w;
    }
    // Output names of the session's entries in list order, such as "Title_01.mp4".
    QStringList EntryNames() const
    {
        QStringList names;
        for (const TitleEntry& e : m_window->Session().Entries())
            names << QString::fromStdString(e.outputName);
        return names;
    }
    // The tests treat a visible pause button as the playing state: it is hidden at start-up and
    // after Pause, Stop and the end of a title.
    bool Playing() { return m_window->Button(CZaDerozaDlg::kPause)->isVisible(); }
    // Counts from the surface's current total, so pictures taken before the call do not count;
    // true once count more arrive within ms.
    bool WaitForPictures(int count, int ms = 3000)
    {
        const int64_t from = m_window->Surface()->picturesTaken();
        return QTest::qWaitFor([&] { return m_window->Surface()->picturesTaken() >= from + count; }, ms);
    }

private slots:
    // Test mode sends QStandardPaths lookups to test locations, and the decoders are registered
    // once for the whole run.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        RegisterDecoders(m_registry);
    }
    // HOME and XDG_CONFIG_HOME point at the fresh folder, so the default output folder and any
    // configuration the window looks up land there; the first test expects the output folder to be
    // exactly this path.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_messages.texts.clear();
        qputenv("XDG_CONFIG_HOME", m_dir->path().toLocal8Bit());
        qputenv("HOME", m_dir->path().toLocal8Bit());
    }
    // The window is destroyed here, before the next init replaces the temporary folder, so no
    // window outlives its test.
    void cleanup()
    {
        m_window.reset();
    }

    void firstStartTakesTheFirstProfileAndSavesTheChoice()
    {
        CZaDerozaDlg& w = Open(Files());
        QVERIFY(m_messages.texts.isEmpty());
        QCOMPARE(w.Profiles().Current().Index, 0);
        QCOMPARE(w.size(), QSize(skin::main_window::kSize.width, skin::main_window::kSize.height));
        QCOMPARE(w.windowTitle(), QStringLiteral("ZaDeroza DVD Ripper"));
        QVERIFY(w.GettingStarted()->isVisible());
        QVERIFY(!w.TitleTree()->isVisible());
        QVERIFY(!w.Button(CZaDerozaDlg::kPause)->isVisible());
        // The output folder box shows the output folder: the Videos folder, home without one.
        QCOMPARE(w.OutputFolderText(), m_dir->path());
        // Command 32806 is the profile whose Index reads 5 after the restart below; category 1 is
        // saved with it.
        w.OnCommand(32806);   // H.264 MP4
        QCOMPARE(w.Profiles().Extension(), std::string(".mp4"));
        // Closing writes the choice to setting.ini, which is read back from the file before any
        // second window opens.
        w.close();
        const ProfileSelection saved = ReadSettingIni(Files().settingIni);
        QCOMPARE(saved.subId, 32806);
        QCOMPARE(saved.categoryId, 1);

        // The next start restores it.
        m_window.reset();
        CZaDerozaDlg& again = Open(Files());
        QCOMPARE(again.Profiles().Current().Index, 5);
        QVERIFY(m_messages.texts.isEmpty());
    }

    void gpuProfilesAreOfferedOnlyWhereTheirEncoderWorks()
    {
        // Collects pane commands that are both among the hardware catalogue's commands and placed
        // in the hardware category; an empty list means no GPU choice is offered.
        auto gpuEntries = [](const BeautyCombobox& selector) {
            QList<int> commands;
            for (const PaneCategory& category : selector.Pane()->Model().Categories())
                for (const auto& page : category.pages)
                    for (const PaneEntry& entry : page)
                        for (const CatalogueEntry& gpu : HardwareEntries())
                            if (entry.command == gpu.commandId && category.number == kHardwareCategory)
                                commands << entry.command;
            return commands;
        };
        // This machine has no graphics card: a "(GPU)" choice saved elsewhere is not restored.
        QVERIFY(WriteSettingIni(Files().settingIni, ProfileSelection{kHardwareCategory, 32946}));
        CZaDerozaDlg& w = Open(Files());
        QVERIFY(gpuEntries(*w.ProfileSelector()).isEmpty());
        QCOMPARE(w.Profiles().Current().Index, 0);
        QVERIFY(m_messages.texts.isEmpty());

        // Where the HEVC encoder works, its entry is offered in the High Efficiency category.
        BeautyCombobox selector;
        ProfileChoice choice(m_messages, nullptr, &selector);
        QVERIFY(choice.Load(ZDR_BIN_DIR));
        choice.OfferHardwareEncoders({"hevc_vaapi"});
        choice.FillSelector(m_skin);
        QCOMPARE(gpuEntries(selector), QList<int>{32946});
        // Choosing the entry makes the hardware encoder named above the current profile's video
        // codec.
        choice.ChooseEntry(32946);
        QCOMPARE(std::string(choice.Current().VideoCodecName), std::string("hevc_vaapi"));
    }

    void missingFormatXmlIsReportedAndSettingsDisabled()
    {
        // An empty data folder has no Format.xml: the first message reports it, the settings
        // button is disabled and profile 0 stays current.
        QTemporaryDir empty;
        CZaDerozaDlg& w = Open(Files(empty.path()));
        // QList::value returns an empty string when no message was recorded, so the comparison
        // fails instead of reading past the end.
        QCOMPARE(m_messages.texts.value(0), QStringLiteral("Load Format.xml error"));
        QVERIFY(!w.Button(CZaDerozaDlg::kSettingsButton)->isEnabled());
        QCOMPARE(w.Profiles().Current().Index, 0);
    }

    void aProfileChoiceWithoutItsProfileIsReported()
    {
        // A Format.xml with only two profiles, A with .asf and B with .avi; entry names take .asf,
        // the extension of profile 0.
        QTemporaryDir data;
        QFile xml(data.path() + QStringLiteral("/Format.xml"));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write("<Formats><Profile><ProfileName value=\"A\"/><FormatExt value=\".asf\"/></Profile>"
                  "<Profile><ProfileName value=\"B\"/><FormatExt value=\".avi\"/></Profile></Formats>");
        xml.close();
        CZaDerozaDlg& w = Open(Files(data.path()));
        QVERIFY(m_messages.texts.isEmpty());
        QVERIFY(w.LoadDisc(Disc("sample")));
        w.OnCommand(32806);   // profile 5: not in this file
        // The missing profile is reported once and the names keep .asf, as the next check shows.
        QCOMPARE(m_messages.texts, QStringList{QStringLiteral("Conn`t get format")});
        QCOMPARE(EntryNames(), (QStringList{QStringLiteral("Title_01.asf"), QStringLiteral("Title_03.asf")}));
    }

    void aPreviewThatCannotBeBuiltIsReported()
    {
        FilterRegistry empty;   // no decoders
        // Built directly rather than through Open, so it is never shown, and with a registry that
        // has no decoders.
        m_window = std::make_unique<CZaDerozaDlg>(m_skin, Files(), m_messages, empty,
                                                  std::make_shared<CClockOnlyAudioOutput>());
        // Loading fails because the preview cannot be built: the decoder error comes first, then
        // the general load error.
        QVERIFY(!m_window->LoadDisc(Disc("sample")));
        QCOMPARE(m_messages.texts, (QStringList{QStringLiteral("CLSID_MpegDecoder error"), QStringLiteral("Load DVD error")}));
        // The disc handle is non-zero although no entry was listed.
        QVERIFY(m_window->Session().OpenDvdHandle() != 0);   // the disc stays open
        QVERIFY(m_window->Session().Entries().empty());      // the list is not rebuilt
        // Reset here, while the local registry the window was built with still exists.
        m_window.reset();
    }

    void loadErrorsKeepTheList()
    {
        CZaDerozaDlg& w = OpenWith("sample");
        // sample lists two entries; the failed load below must leave them in both the session and
        // the tree view.
        QCOMPARE(w.Session().Entries().size(), size_t(2));
        QVERIFY(!w.LoadDisc(QStringLiteral("/no/such/disc")));
        // The short text, and why on the next line (from the DVD layer).
        QCOMPARE(m_messages.texts, QStringList{QStringLiteral("Open DVD error\nno such file or folder: /no/such/disc")});
        // The list still shows the previous disc's entries.
        QCOMPARE(w.TitleTree()->RootItems().size(), size_t(1));
        QCOMPARE(w.TitleTree()->RootItems().front()->children.size(), size_t(2));
        QVERIFY(w.TitleTree()->isVisible());
    }

    void loadListsTheTitlesAndTheFirstTitlesTracks()
    {
        CZaDerozaDlg& w = OpenWith("sample");
        QVERIFY(m_messages.texts.isEmpty());
        QVERIFY(!w.GettingStarted()->isVisible());
        QVERIFY(w.TitleTree()->isVisible());
        // The root is the disc's folder; its children are the listed titles.
        ColumnTreeNode* root = w.TitleTree()->RootItems().front();
        QCOMPARE(w.TitleTree()->GetItemText(root, 0), QStringLiteral("VIDEO_TS"));
        QCOMPARE(w.TitleTree()->GetItemText(root->children[0].get(), 0), QStringLiteral("Title_01"));
        QCOMPARE(w.TitleTree()->GetItemText(root->children[1].get(), 0), QStringLiteral("Title_03"));
        QCOMPARE(w.TitleTree()->GetItemText(root->children[0].get(), 1), QStringLiteral("00:00:08"));
        // After a load the first title is selected, so the track lists describe Title_01.
        QCOMPARE(w.TitleTree()->SelectedItem(), root->children[0].get());
        QCOMPARE(w.AudioList()->count(), 2);
        QCOMPARE(w.AudioList()->itemText(0), QStringLiteral("English(AC3 2ch)"));
        // "None" first and chosen: nothing is burnt in unless the user picks a subtitle; each
        // subtitle also "as text".
        QCOMPARE(w.SubtitleList()->count(), 5);
        QCOMPARE(w.SubtitleList()->currentText(), QStringLiteral("None"));
        QCOMPARE(w.Session().SelectedAudioStreamId(), 0xBD80);
        // kNoStream is the subtitle stream while "None" is chosen.
        QCOMPARE(w.Session().SelectedSubtitleStreamId(), kNoStream);

        // A click on Title_03 shows its one LPCM track and only "None"; the header reads in
        // full.
        QTest::mouseClick(w.TitleTree()->Tree()->viewport(), Qt::LeftButton, {},
                          w.TitleTree()->Tree()->visualRect(w.TitleTree()->Model()->IndexOf(root->children[1].get())).center());
        // After the click the lists describe Title_03: one audio line and only "None".
        QCOMPARE(w.AudioList()->count(), 1);
        QCOMPARE(w.SubtitleList()->count(), 1);
        QCOMPARE(w.SubtitleList()->currentText(), QStringLiteral("None"));
        QCOMPARE(w.Session().SelectedAudioStreamId(), 0xBDA0);
        QCOMPARE(w.Session().SelectedSubtitleStreamId(), kNoStream);
        // The header's own font measures the heading; the column must fit the text plus a margin
        // on each side.
        const QFontMetrics metrics(w.TitleTree()->Header()->font());
        QVERIFY(metrics.horizontalAdvance(QStringLiteral("Original Length")) + 2 * CColumnTreeCtrl::kTextMargin <=
                w.TitleTree()->ColumnWidth(1));
    }

    void playPauseStopFollowAndSeek()
    {
        CZaDerozaDlg& w = OpenWith("sample");
        w.OnCommand(CZaDerozaDlg::kPlay);
        QVERIFY(Playing());
        QVERIFY(!w.VideoPlaceholder()->isVisible());
        // The position timer moves the slider while playing; the wait for GetPos above 50 shows it
        // does.
        QVERIFY(w.Preview().PositionTimerRunning());
        QVERIFY(WaitForPictures(10));
        // The slider spans 0 to 1000 over the title, as the seek below shows, so 50 is 0.4 s of
        // the 8 s title.
        QVERIFY(QTest::qWaitFor([&] { return w.SeekSlider()->GetPos() > 50; }, 3000));

        // The slider at 500 of an 8 s title seeks to 4 s.
        w.SeekSlider()->ChoosePosition(500);
        // 500 / 1000 × 8 s = 4 s; the upper bound of 4.6 s leaves 0.6 s of playback between the
        // seek and the check.
        QVERIFY(QTest::qWaitFor([&] { return w.Preview().Player().CurrentPosition() >= 4.0; }, 2000));
        QVERIFY(w.Preview().Player().CurrentPosition() < 4.6);

        w.OnCommand(CZaDerozaDlg::kPause);
        QVERIFY(!Playing());
        QVERIFY(w.Preview().IsPaused());
        const double held = w.Preview().Player().CurrentPosition();
        // While paused the position must not move at all over 400 ms.
        QTest::qWait(400);
        QCOMPARE(w.Preview().Player().CurrentPosition(), held);
        // Play after Pause goes on where it was (no reload).
        w.OnCommand(CZaDerozaDlg::kPlay);
        // The position passing held + 0.2 s shows playback resumed from held, not from 0.
        QVERIFY(QTest::qWaitFor([&] { return w.Preview().Player().CurrentPosition() > held + 0.2; }, 2000));

        w.OnCommand(CZaDerozaDlg::kStop);
        QVERIFY(!Playing());
        QVERIFY(w.VideoPlaceholder()->isVisible());
        QVERIFY(!w.Preview().PositionTimerRunning());
        // Stop returns the slider to 0 and stops its timer.
        QCOMPARE(w.SeekSlider()->GetPos(), 0);
        QVERIFY(w.Preview().IsStopped());
        QVERIFY(m_messages.texts.isEmpty());
    }

    void theEndOfTheTitleStops()
    {
        CZaDerozaDlg& w = OpenWith("sample");
        // The spy is set up before play so the Completed signal cannot be missed.
        QSignalSpy completed(&w.Preview(), &PreviewPane::Completed);
        w.OnCommand(CZaDerozaDlg::kNext);   // Title_03, 4 s
        QVERIFY(Playing());
        // 800 / 1000 of the 4 s title is 3.2 s, leaving about 0.8 s before the end; the spy allows
        // 5 s.
        w.SeekSlider()->ChoosePosition(800);
        QVERIFY(completed.wait(5000));
        QVERIFY(!Playing());
        QVERIFY(w.VideoPlaceholder()->isVisible());
        // At the end the window looks as it does after Stop: placeholder shown and slider back at
        // 0.
        QCOMPARE(w.SeekSlider()->GetPos(), 0);
    }

    void previousAndNextStopAtTheEnds()
    {
        CZaDerozaDlg& w = OpenWith("sample");
        ColumnTreeNode* root = w.TitleTree()->RootItems().front();
        // Previous on the first entry keeps the selection and does not start playing.
        w.OnCommand(CZaDerozaDlg::kPrevious);
        QCOMPARE(w.TitleTree()->SelectedItem(), root->children[0].get());
        QVERIFY(!Playing());
        // Next moves to Title_03 and starts playing, so the preview reports the 4 s title.
        w.OnCommand(CZaDerozaDlg::kNext);
        QCOMPARE(w.TitleTree()->SelectedItem(), root->children[1].get());
        QVERIFY(Playing());
        QCOMPARE(w.Preview().Player().TitleDurationMs() / 1000, int64_t(4));
        // Next on the last entry stays on Title_03.
        w.OnCommand(CZaDerozaDlg::kNext);
        QCOMPARE(w.TitleTree()->SelectedItem(), root->children[1].get());
        w.OnCommand(CZaDerozaDlg::kPrevious);
        QCOMPARE(w.TitleTree()->SelectedItem(), root->children[0].get());
        // Previous returns to Title_01, and the preview has its 8 s title again.
        QCOMPARE(w.Preview().Player().TitleDurationMs() / 1000, int64_t(8));
    }

    void playWithTheRootSelectedPlaysTheFirstListedTitle()
    {
        CZaDerozaDlg& w = OpenWith("short-first");   // title 1 is under 3 s: the list starts at Title_02
        // The list's first entry, not the disc's first title, is what Play uses when the root is
        // selected.
        QCOMPARE(w.Session().Entries().front().sourceText, std::string("Title_02"));
        w.TitleTree()->Select(w.TitleTree()->RootItems().front());
        w.OnCommand(CZaDerozaDlg::kPlay);
        QVERIFY(Playing());
        // Tenths of a second by integer division: any duration from 3500 to 3599 ms gives 35, the
        // 3.5 s of Title_02.
        QCOMPARE(w.Preview().Player().TitleDurationMs() / 100, int64_t(35));
    }

    void snapshotIsNamedAfterTheLocalTime()
    {
        CZaDerozaDlg& w = OpenWith("sample");
        // Snapshots go to this test's folder, so the file checks below see only its own files.
        w.Preferences().SnapFolder = m_dir->path().toStdString();
        std::tm t{};
        // std::tm counts years from 1900 and months from 0, so 111 and 2 give the year and the
        // month 03 in the file name checked below.
        t.tm_year = 111;
        t.tm_mon = 2;
        t.tm_mday = 2;
        t.tm_hour = 9;
        t.tm_min = 5;
        t.tm_sec = 3;
        // The injected clock fixes the file name instead of letting it depend on the real time.
        w.SetClock([t] { return t; });
        // Stopped with no picture: nothing is written and nothing said.
        w.OnCommand(CZaDerozaDlg::kSnapshot);
        QVERIFY(QDir(m_dir->path()).entryList({QStringLiteral("*.BMP")}).isEmpty());
        w.OnCommand(CZaDerozaDlg::kPlay);
        QVERIFY(WaitForPictures(3));
        // Paused after at least three pictures, so there is a picture to save.
        w.OnCommand(CZaDerozaDlg::kPause);
        w.OnCommand(CZaDerozaDlg::kSnapshot);
        QVERIFY(QFile::exists(m_dir->path() + QStringLiteral("/2011-03-02 09-05-03.BMP")));
        // An unwritable folder is reported.
        w.Preferences().SnapFolder = "/proc/no-such-folder";
        w.OnCommand(CZaDerozaDlg::kSnapshot);
        QCOMPARE(m_messages.texts.size(), 1);
        QVERIFY(m_messages.texts.front().startsWith(QStringLiteral("Cannot save the snapshot")));
    }

    void propertiesShowThePreviewsStreams()
    {
        CZaDerozaDlg& w = Open(Files());
        int opened = 0;
        // Without a disc there is nothing to show.
        w.OnCommand(CZaDerozaDlg::kProperties);
        QVERIFY(w.LoadDisc(Disc("sample")));
        QString resolution, channels;
        // Fires 200 ms later inside the properties dialog's own event loop, reads two values and
        // closes the dialog; opened counts how many times a dialog was found.
        QTimer::singleShot(200, [&] {
            if (auto* p = qobject_cast<CProperties*>(QApplication::activeModalWidget())) {
                ++opened;
                resolution = p->ValueText(QStringLiteral("Resolution"));
                channels = p->ValueText(QStringLiteral("Channels"));
                p->accept();
            }
        });
        w.OnCommand(CZaDerozaDlg::kFileProperties);
        // The command returns only after the dialog has closed, so the values are already read.
        QCOMPARE(opened, 1);
        QCOMPARE(resolution, QStringLiteral("720x480"));
        QCOMPARE(channels, QStringLiteral("Channels Stereo"));

        // The selected title with the sound chosen for it: Title_01's AC-3 (192 kbps), its
        // MPEG audio track (192 kbps), Title_03's LPCM (48 kHz, 16 bits, 2 channels).
        auto bitRate = [&] {
            // Each call arms its own timer, joins bitrate, sample rate and channels with spaces,
            // and accepts the dialog.
            QString text;
            QTimer::singleShot(200, [&] {
                if (auto* p = qobject_cast<CProperties*>(QApplication::activeModalWidget())) {
                    text = p->ValueText(QStringLiteral("Audio Bitrate")) + QStringLiteral(" ") +
                           p->ValueText(QStringLiteral("Audio Sample Rate")) + QStringLiteral(" ") +
                           p->ValueText(QStringLiteral("Channels"));
                    p->accept();
                }
            });
            w.OnCommand(CZaDerozaDlg::kProperties);
            return text;
        };
        QCOMPARE(bitRate(), QStringLiteral("192.000 kbps 48000 Hz Channels Stereo"));
        // Setting the index and emitting activated, as a user's pick would, makes the second audio
        // line the title's track for the next properties call.
        w.AudioList()->setCurrentIndex(1);
        emit w.AudioList()->activated(1);
        QCOMPARE(bitRate(), QStringLiteral("192.000 kbps 48000 Hz Channels Stereo"));
        // Moves the selection to Title_03, whose LPCM track reads 1536 kbps: 48000 Hz × 16 bits ×
        // 2 channels = 1536000 bits per second.
        QVERIFY(w.List().SelectSibling(+1));
        QCOMPARE(bitRate(), QStringLiteral("1536.000 kbps 48000 Hz Channels Stereo"));
        QCOMPARE(w.Preview().Title(), 2);
    }

    void profileChoiceRenamesEveryEntry()
    {
        CZaDerozaDlg& w = OpenWith("sample");
        // Every entry's name takes the new extension, and column 3 of the tree shows it too.
        w.OnCommand(32806);
        QCOMPARE(EntryNames(), (QStringList{QStringLiteral("Title_01.mp4"), QStringLiteral("Title_03.mp4")}));
        QCOMPARE(w.TitleTree()->GetItemText(w.TitleTree()->RootItems().front()->children[1].get(), 3),
                 QStringLiteral("Title_03.mp4"));
        w.OnCommand(32806);   // the current profile again: nothing changes
        QVERIFY(m_messages.texts.isEmpty());
    }

    void clipEditorCommandsNeedAnEntry()
    {
        CZaDerozaDlg& w = Open(Files());
        // With no disc there is no entry: no editor opens, since nothing is armed to close one,
        // and a message is recorded instead.
        w.OnCommand(CZaDerozaDlg::kTrim);
        QCOMPARE(m_messages.texts.size(), 1);
        QVERIFY(m_messages.texts[0].startsWith(QStringLiteral("Select a title first\n")));
        QVERIFY(w.LoadDisc(Disc("sample")));
        // Selecting the root rather than a title gives the same message.
        w.TitleTree()->Select(w.TitleTree()->RootItems().front());
        w.OnCommand(CZaDerozaDlg::kCropButton);
        QCOMPARE(m_messages.texts.size(), 2);
        QVERIFY(m_messages.texts[1].startsWith(QStringLiteral("Select a title first\n")));
        // An entry: the preview stops, the editor opens on the effect page with the entry's
        // own settings, and Cancel leaves them.
        w.OnCommand(CZaDerozaDlg::kPlay);
        // Play first, so the check inside the editor can show that opening it stops the preview.
        w.TitleTree()->Select(w.TitleTree()->RootItems().front()->children[0].get());
        // Set directly on the entry so the editor's starting value can be traced back to it.
        w.Session().Entries()[0].clip.picture.brightness = 200;
        int page = -1, brightness = -1;
        bool previewStopped = false;
        // Armed before the command, since the command blocks until the editor closes.
        WhenEditorOpens([&](CCropDlg& editor) {
            page = editor.Page();
            brightness = editor.Model().Picture().brightness;
            previewStopped = w.Preview().IsStopped();
            editor.reject();
        });
        w.OnCommand(CZaDerozaDlg::kEffect);
        // The effect command opens page 2; the trim command below opens page 0.
        QCOMPARE(page, 2);
        QCOMPARE(brightness, 200);
        QVERIFY(previewStopped);
        // Opening the editor adds no message: there are still the two from above.
        QCOMPARE(m_messages.texts.size(), 2);
        QCOMPARE(w.Session().Entries()[0].clip.picture.brightness, 200);
        // OK writes into the entry edited only; a trim shows in its Trimmed Length.
        WhenEditorOpens([&](CCropDlg& editor) {
            page = editor.Page();
            editor.findChild<CMySliderCtrl*>(QStringLiteral("brightness"))->ChoosePosition(90);
            auto* end = editor.findChild<QLineEdit*>(QStringLiteral("endEdit"));
            end->setText(QStringLiteral("00:00:05"));
            // QLineEdit::setText clears the modified flag, so it is set again here as typing would
            // set it.
            end->setModified(true);
            QFocusEvent leave(QEvent::FocusOut);   // leaving the box applies what was typed
            QApplication::sendEvent(end, &leave);
            editor.accept();
        });
        w.OnCommand(CZaDerozaDlg::kTrimButton);
        QCOMPARE(page, 0);
        // Only the edited entry changes; entry 1 keeps its 128.
        QCOMPARE(w.Session().Entries()[0].clip.picture.brightness, 90);
        QCOMPARE(w.Session().Entries()[1].clip.picture.brightness, 128);
        // The end of 00:00:05 gives a trimmed length of 5000 ms; column 2 shows the trimmed length
        // and column 1 keeps the 8 s original.
        QCOMPARE(w.Session().Entries()[0].clip.trimLengthMs, int64_t(5000));
        QCOMPARE(w.TitleTree()->GetItemText(w.TitleTree()->RootItems().front()->children[0].get(), 2),
                 QStringLiteral("00:00:05"));
        QCOMPARE(w.TitleTree()->GetItemText(w.TitleTree()->RootItems().front()->children[0].get(), 1),
                 QStringLiteral("00:00:08"));
        // "Apply to all checked titles" gives the other checked titles the editor's settings.
        w.TitleTree()->Select(w.TitleTree()->RootItems().front()->children[1].get());
        // Stays -1 if the editor never opens, becomes 0 if the button is missing or hidden and 1
        // if it was shown.
        int applied = -1;
        QString note;
        WhenEditorOpens([&](CCropDlg& editor) {
            editor.findChild<CMySliderCtrl*>(QStringLiteral("saturation"))->ChoosePosition(100);
            auto* apply = editor.findChild<CMyButton*>(QStringLiteral("applyAll"));
            applied = apply && apply->isVisible() ? 1 : 0;
            // Apply is pressed before the reject, so its effect on the other entries outlasts the
            // Cancel.
            if (apply)
                apply->click();
            note = editor.findChild<CMyStatic*>(QStringLiteral("applyNote"))->text();
            editor.reject();
        });
        w.OnCommand(CZaDerozaDlg::kEffect);
        QCOMPARE(applied, 1);
        // One other title, since Title_01 and Title_03 are the only entries and both are checked.
        QCOMPARE(note, QStringLiteral("Applied to 1 other title."));
        // Entry 0 receives the editor's whole picture block, which was loaded from entry 1:
        // saturation 100 from the slider and brightness 128 from entry 1, replacing the 90 set
        // earlier; entry 1 keeps 64 because its editor was cancelled.
        QCOMPARE(w.Session().Entries()[0].clip.picture.saturation, 100);
        QCOMPARE(w.Session().Entries()[0].clip.picture.brightness, 128);   // the whole block
        QCOMPARE(w.Session().Entries()[1].clip.picture.saturation, 64);    // cancelled
    }

    void decoysAreGreyedAndOnlyTheMainFeatureIsChecked()
    {
        CZaDerozaDlg& w = OpenWith("decoy");
        QVERIFY(m_messages.texts.isEmpty());
        ColumnTreeNode* root = w.TitleTree()->RootItems().front();
        // The decoy disc lists twelve titles; the root is partly checked because only one of them
        // is checked.
        QCOMPARE(int(root->children.size()), 12);
        QCOMPARE(root->check, int(kPartlyChecked));
        // children[6] is the main feature that the load selects and checks; children[1] is one of
        // the greyed decoys.
        ColumnTreeNode* main = root->children[6].get();
        ColumnTreeNode* decoy = root->children[1].get();
        QCOMPARE(w.TitleTree()->SelectedItem(), main);
        QCOMPARE(main->check, int(kChecked));
        QCOMPARE(decoy->check, int(kUnchecked));
        ColumnTreeModel* model = w.TitleTree()->Model();
        // A greyed decoy has no Qt::ItemIsEnabled flag, so it cannot be selected while greyed.
        QVERIFY(!(model->flags(model->IndexOf(decoy)) & Qt::ItemIsEnabled));
        QCOMPARE(model->data(model->IndexOf(decoy), Qt::ToolTipRole).toString(),
                 QStringLiteral("Possible decoy: same cells as Title_07 in another order"));
        QVERIFY(model->data(model->IndexOf(main), ColumnTreeModel::kEmphasisRole).toBool());
        QCOMPARE(model->data(model->IndexOf(main), Qt::ToolTipRole).toString(), QStringLiteral("Main feature"));
        // The preview has the main feature.
        QCOMPARE(w.Preview().Player().TitleDurationMs() / 1000, int64_t(40));

        // Pixel probes: a greyed row is drawn on the panel colour, a shown one on white.
        auto rowColour = [&](ColumnTreeNode* node) {
            // A point in column 1 of the row, 4 px in from its left and 3 px below its top, lies
            // on the cell's background.
            auto* tree = w.TitleTree()->Tree();
            const QRect r = tree->visualRect(model->IndexOf(node, 1));
            return tree->viewport()->grab().toImage().pixelColor(r.left() + 4, r.top() + 3);
        };
        QVERIFY(rowColour(decoy) != QColor(Qt::white));
        // Show All Titles enables the decoys without checking them; a second press greys them
        // again.
        w.OnCommand(CZaDerozaDlg::kShowAllTitles);
        QVERIFY(w.Session().ShowsAllTitles());
        QVERIFY(model->flags(model->IndexOf(decoy)) & Qt::ItemIsEnabled);
        QCOMPARE(rowColour(decoy), QColor(Qt::white));
        QCOMPARE(decoy->check, int(kUnchecked));
        w.OnCommand(CZaDerozaDlg::kShowAllTitles);
        QVERIFY(!(model->flags(model->IndexOf(decoy)) & Qt::ItemIsEnabled));

        // A disc without decoys: every title checked, the longest selected, nothing greyed.
        QVERIFY(w.LoadDisc(Disc("three")));
        // The load rebuilds the tree, so the root is read again.
        root = w.TitleTree()->RootItems().front();
        QCOMPARE(root->check, int(kChecked));
        // children[1] is the longest of the three titles, so it is the one selected.
        QCOMPARE(w.TitleTree()->SelectedItem(), root->children[1].get());
        for (const auto& child : root->children)
            QVERIFY(model->flags(model->IndexOf(child.get())) & Qt::ItemIsEnabled);
    }

    void anAngleListForATitleOfSeveralAnglesKeptPerEntry()
    {
        CZaDerozaDlg& w = OpenWith("angles");
        QVERIFY(m_messages.texts.isEmpty());
        QComboBox* angles = w.AngleList();
        // Title 1 (two angles) is selected: the list offers both, the entry reads angle 1.
        QCOMPARE(w.Session().Entries()[0].clip.titleIndex, 0);
        QVERIFY(!angles->isHidden());
        QCOMPARE(angles->count(), 2);
        QCOMPARE(angles->currentText(), QStringLiteral("Angle 1"));
        // The list must not overlap the subtitle list and must lie inside the window.
        QVERIFY(!angles->geometry().intersects(w.SubtitleList()->geometry()));
        QVERIFY(w.rect().contains(angles->geometry()));
        angles->setCurrentIndex(1);
        emit angles->activated(1);
        QCOMPARE(w.Session().Entries()[0].clip.angle, 2);
        // Title 2 has one angle: no list; back on title 1 its angle is still 2.
        // Pixel probes: its text is drawn in its place while it is shown, nothing when hidden.
        const QRect r = angles->geometry();
        // Counts pixels darker than lightness 100 inside the list's rectangle on a grab of the
        // whole window; the rectangle was taken while the list was shown, so it marks the same
        // place after the list is hidden.
        auto darkPixels = [&] {
            const QImage shot = w.grab().toImage();
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    n += shot.pixelColor(x, y).lightness() < 100;
            return n;
        };
        QVERIFY(darkPixels() > 20);
        QVERIFY(w.List().SelectSibling(+1));
        QVERIFY(angles->isHidden());
        // Hidden means nothing at all is drawn there, not even text left from before.
        QCOMPARE(darkPixels(), 0);
        // Title 2 has its own angle 1, while title 1's angle 2 is kept in its own entry.
        QCOMPARE(w.Session().Entries()[1].clip.angle, 1);
        QVERIFY(w.List().SelectSibling(-1));
        QVERIFY(!angles->isHidden());
        QCOMPARE(angles->currentText(), QStringLiteral("Angle 2"));

        // Clear All hides the list, and loading sample keeps it hidden.
        w.OnCommand(CZaDerozaDlg::kClearAll);
        QVERIFY(angles->isHidden());
        QVERIFY(w.LoadDisc(Disc("sample")));
        QVERIFY(angles->isHidden());
    }

    void checkAllClearAllAndTheTrackChoice()
    {
        CZaDerozaDlg& w = OpenWith("sample");
        // Unchecking updates every entry and the root's check state.
        w.OnCommand(CZaDerozaDlg::kUnCheckAll);
        for (const TitleEntry& e : w.Session().Entries())
            QVERIFY(!e.checked);
        QCOMPARE(w.TitleTree()->RootItems().front()->check, int(kUnchecked));
        w.OnCommand(CZaDerozaDlg::kCheckAll);
        for (const TitleEntry& e : w.Session().Entries())
            QVERIFY(e.checked);

        // A track line chosen while the preview has the title: it is the title's choice, and
        // the preview follows it (the subpictures go with "None").
        w.OnCommand(CZaDerozaDlg::kPlay);
        // Two pictures, so the preview is running before the tracks change.
        QVERIFY(WaitForPictures(2));
        w.AudioList()->setCurrentIndex(1);
        emit w.AudioList()->activated(1);
        // The choice is stored both as the session's selection and in the entry's clip; with
        // "None" still chosen no subpictures are shown.
        QCOMPARE(w.Session().SelectedAudioStreamId(), 0xC000);
        QCOMPARE(w.Session().Entries()[0].clip.audioStreamId, 0xC000);
        QVERIFY(!w.Preview().Player().SubpicturesShown());
        w.SubtitleList()->setCurrentIndex(3);
        emit w.SubtitleList()->activated(3);
        QCOMPARE(w.Session().SelectedSubtitleStreamId(), 0xBD21);
        QCOMPARE(w.Session().Entries()[0].clip.subtitleStreamId, 0xBD21);
        QVERIFY(w.Preview().Player().SubpicturesShown());
        QVERIFY(Playing());
        // Another title shows its own choices; back again, the first title's come back.
        QVERIFY(w.List().SelectSibling(+1));
        QCOMPARE(w.AudioList()->currentText(), QStringLiteral("German(LPCM 2ch)"));
        QCOMPARE(w.SubtitleList()->currentText(), QStringLiteral("None"));
        QVERIFY(w.List().SelectSibling(-1));
        QCOMPARE(w.AudioList()->currentIndex(), 1);
        QCOMPARE(w.SubtitleList()->currentIndex(), 3);

        // Clear All empties the list and the preview: Play has nothing to play.
        w.OnCommand(CZaDerozaDlg::kClearAll);
        // The tree stays visible but empty, and the disc handle stays open.
        QVERIFY(w.TitleTree()->isVisible());
        QVERIFY(w.TitleTree()->RootItems().empty());
        QCOMPARE(w.AudioList()->count(), 0);
        QVERIFY(w.Session().OpenDvdHandle() != 0);
        QVERIFY(w.VideoPlaceholder()->isVisible());
        // With nothing listed, Play builds no graph and does not start.
        w.OnCommand(CZaDerozaDlg::kPlay);
        QVERIFY(!Playing());
        QVERIFY(!w.Preview().HasGraph());
        QVERIFY(m_messages.texts.isEmpty());
    }

    void manyCommandCyclesWithoutHangOrGrowth()
    {
        CZaDerozaDlg& w = Open(Files());
        long settled = 0;
        // 120 cycles on the "many" disc, reloaded at cycles 0, 40 and 80; even cycles press Play
        // and odd ones Next.
        for (int cycle = 0; cycle < 120; ++cycle) {
            if (cycle % 40 == 0)
                QVERIFY(w.LoadDisc(Disc("many")));
            const int64_t before = w.Surface()->picturesTaken();
            w.OnCommand(cycle % 2 ? CZaDerozaDlg::kNext : CZaDerozaDlg::kPlay);
            // cycle % 4 picks the second step: 0 seeks to 400, 1 pauses, 2 seeks to 100 and
            // pauses, 3 goes to the previous title.
            switch (cycle % 4) {
            case 0: w.SeekSlider()->ChoosePosition(400); break;
            case 1: w.OnCommand(CZaDerozaDlg::kPause); break;
            case 2: w.SeekSlider()->ChoosePosition(100); w.OnCommand(CZaDerozaDlg::kPause); break;
            default: w.OnCommand(CZaDerozaDlg::kPrevious); break;
            }
            // Each cycle must show at least one new picture within 3 s, counted from before its
            // first command; the failure message names the cycle.
            QVERIFY2(QTest::qWaitFor([&] { return w.Surface()->picturesTaken() > before; }, 3000),
                     qPrintable(QStringLiteral("no picture in cycle %1").arg(cycle)));
            // Stop ends each cycle, so the next one starts from a stopped preview.
            w.OnCommand(CZaDerozaDlg::kStop);
            // The baseline is read at the end of cycle 40, after that cycle's reload, so one-time
            // allocations from the earlier cycles are left out.
            if (cycle == 40)
                settled = ResidentKb();
        }
        QVERIFY(m_messages.texts.isEmpty());
        // Cycles 41 to 119, 79 in all, may add less than 30000 kB of resident memory between them.
        QVERIFY2(ResidentKb() - settled < 30000, qPrintable(QStringLiteral("resident grew from %1 kB to %2 kB")
                                                                 .arg(settled).arg(ResidentKb())));
    }
};

// QTEST_MAIN supplies main with a QApplication, which the widgets need; the moc output included
// below is needed for the Q_OBJECT class defined in this file.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
