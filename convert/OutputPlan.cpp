/*
 * Decides how an entry's video is encoded beyond what its profile says. PrepareEntryVideo goes
 * first. It analyses the title's fields and black bands as the options ask, writes the crop it
 * found into the entry, and returns the analysis with the chosen field mode. PlanOutputVideo then
 * takes that setup and the cropped entry, probes the title's start, and picks the output's frame
 * rate, size and sample aspect. Both append what they did or could not do to `note`, joined by ";
 * ", and both read through the disc handle.
 */
#include "convert/OutputPlan.h"

#include <algorithm>
#include <cctype>

#include "convert/SourceProbe.h"
#include "graph/DisplayAspect.h"

namespace {

// Enough of a title's start for a few seconds of video at any DVD bit rate.
constexpr int64_t kProbeBytes = 6 << 20;

}  // namespace

bool KeepsSampleAspect(const FormatProfile& profile)
{
    std::string ext = FieldText(profile.FormatExt);
    // Lower-cased, so ".MKV" or ".Mp4" count as well.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".mkv" || ext == ".mp4" || ext == ".m4v" || ext == ".mov" || ext == ".webm";
}

ZRect EffectiveCrop(const PictureSettings& picture, int32_t width, int32_t height)
{
    // A default PictureSettings holds the editor's untouched crop. Only an exact match on all four
    // sides means the whole picture, so a crop set by hand to those same values counts as
    // untouched too. With a width or height of 0 the stored crop is returned as it is.
    const PictureSettings defaults;
    const ZRect crop{picture.cropLeft, picture.cropTop, picture.cropRight, picture.cropBottom};
    const bool untouched = picture.cropLeft == defaults.cropLeft && picture.cropTop == defaults.cropTop &&
                           picture.cropRight == defaults.cropRight && picture.cropBottom == defaults.cropBottom;
    if (untouched && width > 0 && height > 0)
        return ZRect{0, 0, width, height};
    return crop;
}

bool ParseFieldChoice(const std::string& text, FieldChoice* choice)
{
    if (text == "auto")
        *choice = FieldChoice::Auto;
    else if (text == "on")
        *choice = FieldChoice::On;
    else if (text == "off")
        *choice = FieldChoice::Off;
    else
        return false;
    return true;
}

FieldProcessing ChooseFieldProcessing(const OutputVideoOptions& options, const TitleFieldAnalysis& analysis)
{
    FieldProcessing p;
    p.order = analysis.ok ? (analysis.topFieldFirst ? FieldOrder::TopFirst : FieldOrder::BottomFirst)
                          : FieldOrder::FromPictures;
    // A failed analysis counts as Unknown, so Auto choices pick nothing and only On choices act.
    const TitleFieldKind kind = analysis.ok ? analysis.kind : TitleFieldKind::Unknown;
    // Examples: both Auto on HardTelecine gives Detelecine. Detelecine Off with deinterlace Auto
    // on HardTelecine gives Deinterlace. Both Off on SoftTelecine gives FilmTimes. Auto on
    // Progressive leaves the default mode.
    const bool soft = kind == TitleFieldKind::SoftTelecine;
    if (!soft && (options.detelecine == FieldChoice::On ||
                  (options.detelecine == FieldChoice::Auto && kind == TitleFieldKind::HardTelecine))) {
        p.mode = FieldMode::Detelecine;
    } else if (options.deinterlace == FieldChoice::On ||
               (options.deinterlace == FieldChoice::Auto &&
                (kind == TitleFieldKind::Interlaced || kind == TitleFieldKind::HardTelecine))) {
        p.mode = FieldMode::Deinterlace;
    } else if (soft) {
        p.mode = FieldMode::FilmTimes;
    }
    return p;
}

EntryVideoSetup PrepareEntryVideo(const FormatProfile& profile, const OutputVideoOptions& options, DvdHandle disc,
                                  const DvdTitleInfo& title, ClipItem* entry, std::string* note)
{
    EntryVideoSetup setup;
    // Without video or an entry, the default setup comes back: no analysis, no field mode, no
    // crop.
    if (!profile.VideoEnabled || !entry)
        return setup;
    auto say = [&](const std::string& text) {
        if (note)
            *note += (note->empty() ? "" : "; ") + text;
    };
    // Both choices Off skips the field read entirely.
    if (options.deinterlace != FieldChoice::Off || options.detelecine != FieldChoice::Off) {
        AnalyzeTitleFields(disc, entry->titleIndex, title, &setup.analysis);
        setup.fields = ChooseFieldProcessing(options, setup.analysis);
        std::string what = setup.analysis.ok ? std::string(FieldKindName(setup.analysis.kind)) + " pictures"
                                             : std::string("the pictures could not be analysed");
        // Progressive pictures left alone add no note, and neither does a failed analysis that led
        // to no processing.
        if (setup.fields.mode == FieldMode::Deinterlace)
            say(what + ", deinterlaced");
        else if (setup.fields.mode == FieldMode::Detelecine)
            say(what + ", film frames recovered from the fields");
        else if (setup.fields.mode == FieldMode::FilmTimes)
            say(what + ", film frames evenly timed");
        else if (setup.analysis.ok && setup.analysis.kind != TitleFieldKind::Progressive)
            say(what + ", no field processing");
    }
    if (options.autoCrop) {
        // When the read fails, the entry's own crop stays unchanged.
        if (!FindAutoCrop(disc, entry->titleIndex, title, &setup.crop)) {
            say("automatic crop: the pictures could not be read; the crop is kept");
        } else if (setup.crop.Found()) {
            const ZRect& c = setup.crop.crop;
            entry->picture.cropLeft = c.left;
            entry->picture.cropTop = c.top;
            entry->picture.cropRight = c.right;
            entry->picture.cropBottom = c.bottom;
            say("automatic crop " + std::to_string(c.left) + "," + std::to_string(c.top) + "," +
                std::to_string(c.right) + "," + std::to_string(c.bottom));
        } else {
            // No bands: the crop becomes the whole measured picture, replacing any crop the entry
            // had.
            const ZRect whole{0, 0, setup.crop.width, setup.crop.height};
            entry->picture.cropLeft = whole.left;
            entry->picture.cropTop = whole.top;
            entry->picture.cropRight = whole.right;
            entry->picture.cropBottom = whole.bottom;
            say("automatic crop: no black bands");
        }
    }
    return setup;
}

OutputVideoPlan PlanOutputVideo(const FormatProfile& profile, const OutputVideoOptions& options, DvdHandle disc,
                                const DvdTitleInfo& title, const ClipItem& entry, std::string* note,
                                const EntryVideoSetup* setup)
{
    OutputVideoPlan plan;
    plan.profile = profile;
    // Neither wish: the profile comes back unchanged and the disc is not probed.
    if (!profile.VideoEnabled || (!options.anamorphic && !options.sourceFrameRate))
        return plan;
    auto say = [&](const std::string& text) {
        if (note)
            *note += (note->empty() ? "" : "; ") + text;
    };

    SourceVideoProbe probe;
    const bool probed = ProbeTitleVideo(disc, entry.titleIndex, kProbeBytes, &probe);
    int32_t width = 0, height = 0;
    // The title record's size is the fallback; a successful probe overrides it.
    DvdTitlePictureSize(title, &width, &height);
    AspectRatio display;
    if (title.video.valid)
        display = title.video.displayAspect == 3 ? AspectRatio{16, 9} : AspectRatio{4, 3};
    if (probed) {
        width = probe.width;
        height = probe.height;
        if (probe.display.Known())
            display = probe.display;
    }

    if (options.sourceFrameRate) {
        // The probe's display rate is used when it read a coded rate, otherwise the title
        // record's. A valid field analysis then overrides both; as 23976 for 23.976 shows, rates
        // are counted in thousandths.
        int32_t rate = probed && probe.codedFrameRate > 0 ? probe.DisplayFrameRate() : DvdTitleFrameRate(title);
        // The pictures' own verdict: film is shown at 23.976 when it is stored whole (soft
        // telecine) or recovered from the fields; interlaced video and film left in its fields
        // keep the coded rate.
        if (setup && setup->analysis.ok && setup->analysis.counts.codedFrameRate > 0) {
            // Example: a hard-telecined title at 29970 with detelecine gives 23976. Left as
            // fields, it keeps 29970.
            if (setup->fields.mode == FieldMode::Detelecine || setup->analysis.kind == TitleFieldKind::SoftTelecine)
                rate = 23976;
            else
                rate = setup->analysis.counts.codedFrameRate;
        }
        // A rate of zero or below keeps the profile's rate.
        if (rate > 0)
            plan.profile.FrameRate = rate;
        else
            say("the title's frame rate is unknown; the profile's is kept");
    }

    if (options.anamorphic) {
        if (!KeepsSampleAspect(profile)) {
            say("only MKV, MP4 and MOV files keep the picture's own shape; the profile's size is kept");
        } else if (width <= 0 || height <= 0) {
            say("the title's picture size is unknown; the profile's size is kept");
        } else {
            // Clamping keeps each edge inside the picture and the far edge not before the near
            // one. Example: right 800 on a 720-wide picture becomes 720; left 10 with right 5
            // becomes a width of 0.
            ZRect crop = EffectiveCrop(entry.picture, width, height);
            crop.left = std::clamp(crop.left, 0, width);
            crop.right = std::clamp(crop.right, crop.left, width);
            crop.top = std::clamp(crop.top, 0, height);
            crop.bottom = std::clamp(crop.bottom, crop.top, height);
            // Clearing the low bit rounds each side down to an even count: 705 becomes 704.
            const int32_t w = crop.Width() & ~1, h = crop.Height() & ~1;
            // When nothing is left after cropping, the profile's size stays, no sample aspect is
            // set, and no note is added.
            if (w > 0 && h > 0) {
                plan.profile.Width = w;
                plan.profile.Height = h;
                // The sample aspect comes from the stored size before cropping, since cropping
                // keeps each pixel's shape.
                const AspectRatio sample = SampleAspect(width, height, display);
                plan.sampleAspect = {int(sample.x), int(sample.y)};
            }
        }
    }
    return plan;
}
