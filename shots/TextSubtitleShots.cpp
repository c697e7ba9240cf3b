// Subtitles read into text in zaderoza-shots: the conversion window while it reads them (with
// a damaged unit skipped; and on a damaged disc), and, when the build has authored the subtitles test disc, the main
// window's subtitle list on it with its lines open.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include "ui/SkinFiles.h"

#ifdef ZDR_SHOTS_CONVERSION
#include "convert/ConversionRun.h"
#include "ui/CConverDlg.h"
#endif
#ifdef ZDR_SHOTS_MAIN_WINDOW
#include "app/CaptionProbe.h"
#include "app/CZaDerozaDlg.h"
#include "app/TitleListView.h"
#include "filters/RegisterDecoders.h"
#include "graph/AudioOutput.h"
#include "graph/FilterRegistry.h"
#include "ui/MessageBoxes.h"
#endif

using ShotFunction = std::function<void(QWidget*, const QString&, bool)>;

namespace {

// Pumps the event loop until `ms` milliseconds pass or `done` returns true, whichever comes first.
// Each processEvents call spends at most 20 ms, so the wait can overrun by about that much. A
// lambda that always returns false just lets the window repaint for a fixed time.
void Wait(int ms, const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms && !done())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

#ifdef ZDR_SHOTS_CONVERSION
// Converts nothing: the entry runs at the position set while its subtitles are read.
class ReadingPipeline : public IEntryPipeline {
public:
    // Every output, build and playback call succeeds without doing anything, so the conversion
    // window gets through its setup and treats the entry as running.
    bool OpenOutput(const std::string&, const FormatProfile&, int, EncoderRational) override { return true; }
    bool CloseOutput() override { return true; }
    std::string EncoderError() const override { return {}; }
    void SetFieldProcessing(const FieldProcessing&) override {}
    bool Build(DvdHandle, int, int, const ClipItem&, std::function<void()>, bool) override { return true; }
    bool AttachPreview(IVideoSurface*, const ZRect&) override { return true; }
    void ShowPreview(bool) override {}
    bool ListStreams(StreamList*) override { return false; }
    bool EnableStream(int, bool) override { return true; }
    HRESULT Run() override { return S_OK; }
    HRESULT Pause() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    // Fixed values, so the reported position never moves; the duration of 6727 s matches the clip
    // length of 6727000 ms set on the entry below.
    double Position() override { return 1462; }
    double Duration() override { return 6727; }
    bool NextEvent(int32_t*, intptr_t*, intptr_t*) override { return false; }
    std::string StreamingError() override { return {}; }
    void ReleaseAll() override {}
    // Returns the vector by value on each call, so assigning `losses` while the window is open
    // changes what its next poll sees.
    std::vector<LostSpan> Losses() override { return losses; }
    TextReading TextProgress() override { return {true, 212, 219}; }
    // std::exchange hands the stored warnings out once and leaves the vector empty, so the
    // skipped-subtitle warning reaches the window on the first call only.
    std::vector<std::string> TakeTextWarnings() override { return std::exchange(warnings, {}); }
    std::vector<std::string> warnings{"English: the subtitle at 00:14:03.120 is damaged; skipped"};
    std::vector<LostSpan> losses;
};
#endif

}  // namespace

void ShootTextSubtitles(const SkinFiles& skin, const ShotFunction& shot)
{
#ifdef ZDR_SHOTS_CONVERSION
    {
        DiscSession session;
        TitleEntry e;
        // Length and trim length are equal, so the whole clip is converted; the output name is
        // then derived from that clip with the .mkv extension.
        e.clip.lengthMs = e.clip.trimLengthMs = 6727000;
        e.outputName = EntryName(e.clip, ".mkv");
        session.Entries().push_back(e);
        ReadingPipeline pipeline;
        ConversionRunSettings settings;
        settings.outputFolder = "/home/me/Videos";
        int64_t now = 0;
        ConversionServices services;
        // Moving `now` from 0 to 90000 between the two waits makes any time the window reads
        // through this clock show that much time passed since it opened.
        services.clock = [&now] { return now; };
        // pipeline, session, settings and services are declared before the window, so they are
        // destroyed after it when the block ends.
        CConverDlg window(skin, pipeline, session, settings, services);
        window.show();
        Wait(50, [] { return false; });
        now = 90000;
        Wait(260, [] { return false; });
        shot(&window, QStringLiteral("window-conversion-subtitles-as-text"), false);
        // A scratch crossed as well: both lines share the row.
        LostSpan scratch;
        scratch.firstSector = 1306112;
        scratch.lastSector = 1306311;
        scratch.sectorCount = 200;
        scratch.from = 1404.2;
        scratch.to = 1405.2;
        // Set only after the first shot, so only the second shot shows the lost span beside the
        // warning.
        pipeline.losses = {scratch};
        Wait(260, [] { return false; });
        shot(&window, QStringLiteral("window-conversion-subtitles-as-text-damaged"), false);
    }
#endif
#ifdef ZDR_SHOTS_MAIN_WINDOW
    const QString disc = QStringLiteral(ZDR_SHOTS_TEXT_DISC);
    // Without the authored disc, the conversion shots above are still taken and only the
    // main-window ones are dropped.
    if (!QFileInfo::exists(disc)) {
        std::fprintf(stderr, "zaderoza-shots: no subtitles disc (%s): its subtitle list is left out\n", qPrintable(disc));
        return;
    }
    FilterRegistry registry;
    RegisterDecoders(registry);
    // Sends any message box text to stderr instead of opening a dialog that would wait for a
    // click.
    class Quiet : public MessageBoxes {
    public:
        void Show(QWidget*, const QString& text) override { std::fprintf(stderr, "zaderoza-shots: message: %s\n", qPrintable(text)); }
    } messages;
    // Preferences and settings go to files in a temporary folder, which QTemporaryDir removes when
    // it goes out of scope.
    QTemporaryDir settings;
    ProgramFiles files;
    files.dataFolders = skin.Folders();
    files.preferenceStore = (settings.path() + QStringLiteral("/registry.ini")).toStdString();
    files.settingIni = (settings.path() + QStringLiteral("/setting.ini")).toStdString();
    CZaDerozaDlg window(skin, files, messages, registry, std::make_shared<CClockOnlyAudioOutput>());
    window.SetOutputFolderText(QStringLiteral("/home/user/Videos"));
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    window.OnCommand(32814);  // MKV
    if (!window.LoadDisc(disc))
        return;
    // Gives caption probing up to 20 s to finish, so the subtitle list holds its final entries
    // before it is searched.
    Wait(20000, [&] { return window.List().Captions()->Pending() == 0; });
    QComboBox* list = window.SubtitleList();
    const int row = list->findText(QStringLiteral("English (as text)"));
    list->setCurrentIndex(row);
    // Qt sends activated only for a user's pick, not for setCurrentIndex, so the signal is raised
    // here to make the window react as it would to a choice.
    emit list->activated(row);
    shot(&window, QStringLiteral("window-main-subtitles-as-text"), false);
    list->showPopup();
    Wait(200, [] { return false; });
    // The open list lives in its own top-level container, so the view's window is what gets
    // captured after the 200 ms wait lets it appear.
    QWidget* popup = list->view()->window();
    shot(popup, QStringLiteral("list-subtitles-as-text"), true);
    list->hidePopup();
#endif
}
