// The clip editor in zaderoza-shots: each page with a crop rectangle set, playing the sample
// test disc when the build has authored it (ZDR_SHOTS_DISC names another), else with empty
// panes.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QWidget>

#include <functional>
#include <memory>

#include "editor/CCropDlg.h"
#include "filters/RegisterDecoders.h"
#include "graph/AudioOutput.h"
#include "preview/EditorPreview.h"
#include "profiles/AppPaths.h"
#include "titles/DiscSession.h"
#include "ui/MessageBoxes.h"
#include "ui/media/VideoSurfaceWidget.h"

namespace {

// Prints each message to stderr instead of opening a box, so a run with nobody at the screen never
// waits for a click.
class QuietMessages : public MessageBoxes {
public:
    void Show(QWidget*, const QString& text) override { std::fprintf(stderr, "zaderoza-shots: %s\n", qPrintable(text)); }
};

QString ShotsDisc()
{
    // A disc named in ZDR_SHOTS_DISC is used as given, even if no such file exists.
    const QString named = qEnvironmentVariable("ZDR_SHOTS_DISC");
    if (!named.isEmpty())
        return named;
    const QString beside = QString::fromStdString(ExecutableFolder()) + QStringLiteral("/../discs/sample/disc.iso");
    // An empty result means no disc, and the editor is then shot with empty panes.
    return QFileInfo::exists(beside) ? beside : QString();
}

void Wait(int ms, const std::function<bool()>& done)
{
    // Runs the event loop in slices of up to 20 ms until done() holds or ms have passed; with ms
    // of 0 it returns at once without handling any event.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms && !done())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

FormatProfile Mp4Profile()
{
    FormatProfile profile{};
    AssignUtf16Field(profile.FormatExt, 8, u".mp4");
    profile.VideoEnabled = 1;
    profile.Width = 640;
    profile.Height = 480;
    profile.FrameRate = 29970;
    AssignCharField(profile.VideoCodecName, sizeof profile.VideoCodecName, "libx264");
    profile.AudioEnabled = 1;
    profile.SampleRate = 48000;
    profile.Channel = 2;
    return profile;
}

}  // namespace

void ShootEditor(const SkinFiles& skin, const std::function<void(QWidget*, const QString&)>& shot)
{
    FilterRegistry registry;
    RegisterDecoders(registry);
    QuietMessages messages;
    DiscSession session;
    const QString disc = ShotsDisc();
    std::string error;
    // A load that fails or finds no entries falls back to the placeholder below; error is not
    // shown.
    const bool hasDisc = !disc.isEmpty() && session.LoadDisc(disc.toStdString(), ".mp4", &error) && !session.Entries().empty();
    if (!hasDisc) {
        // No disc: an entry of a minute, shown without pictures.
        TitleEntry entry;
        entry.clip.lengthMs = 60000;
        entry.clip.trimLengthMs = 60000;
        session.Entries().push_back(entry);
    }
    ClipItem clip = session.Entries().front().clip;
    // The trim starts at 1 s, or a quarter of the clip if that is earlier, and lasts three fifths
    // of it: 1000 ms and 36000 ms for the 60 s placeholder.
    clip.trimStartMs = std::min<int64_t>(1000, clip.lengthMs / 4);
    clip.trimLengthMs = clip.lengthMs * 3 / 5;
    clip.picture.cropLeft = 96;
    clip.picture.cropTop = 48;
    clip.picture.cropRight = 600;
    clip.picture.cropBottom = 432;
    clip.picture.brightness = 150;
    clip.picture.saturation = 90;
    clip.picture.hue = 12;
    clip.picture.volume = 320;

    const CCropDlg::Services services{skin, messages, registry, std::make_shared<CClockOnlyAudioOutput>()};
    const struct {
        int page;
        const char* name;
    } pages[] = {{kTrimPage, "window-clip-editor-trim"},
                 {kCropPage, "window-clip-editor-crop"},
                 {kEffectPage, "window-clip-editor-effect"}};
    for (const auto& p : pages) {
        // A new editor is made for each page, so no page's state carries into the next shot.
        CCropDlg editor(services, session, clip, Mp4Profile(), p.page);
        editor.SetApplyToOthers([](const PictureSettings&) { return 2; });
        editor.show();
        // With a disc, waits up to 4 s for both panes to have shown more than 20 pictures.
        Wait(hasDisc ? 4000 : 0, [&] {
            return editor.SourcePane()->picturesTaken() > 20 && editor.ResultPane()->picturesTaken() > 20;
        });
        editor.Pause();
        // The condition never holds, so with a disc this always runs the full 300 ms after
        // pausing.
        Wait(hasDisc ? 300 : 0, [] { return false; });
        shot(&editor, QString::fromLatin1(p.name));
        editor.reject();
    }
}
