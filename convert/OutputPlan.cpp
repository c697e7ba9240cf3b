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
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".mkv" || ext == ".mp4" || ext == ".m4v" || ext == ".mov";
}

ZRect EffectiveCrop(const PictureSettings& picture, int32_t width, int32_t height)
{
    const PictureSettings defaults;
    const ZRect crop{picture.cropLeft, picture.cropTop, picture.cropRight, picture.cropBottom};
    const bool untouched = picture.cropLeft == defaults.cropLeft && picture.cropTop == defaults.cropTop &&
                           picture.cropRight == defaults.cropRight && picture.cropBottom == defaults.cropBottom;
    if (untouched && width > 0 && height > 0)
        return ZRect{0, 0, width, height};
    return crop;
}

OutputVideoPlan PlanOutputVideo(const FormatProfile& profile, const OutputVideoOptions& options, DvdHandle disc,
                                const DvdTitleInfo& title, const ClipItem& entry, std::string* note)
{
    OutputVideoPlan plan;
    plan.profile = profile;
    if (!profile.VideoEnabled || (!options.anamorphic && !options.sourceFrameRate))
        return plan;
    auto say = [&](const std::string& text) {
        if (note)
            *note += (note->empty() ? "" : "; ") + text;
    };

    SourceVideoProbe probe;
    const bool probed = ProbeTitleVideo(disc, entry.titleIndex, kProbeBytes, &probe);
    int32_t width = 0, height = 0;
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
        const int32_t rate = probed && probe.codedFrameRate > 0 ? probe.DisplayFrameRate() : DvdTitleFrameRate(title);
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
            ZRect crop = EffectiveCrop(entry.picture, width, height);
            crop.left = std::clamp(crop.left, 0, width);
            crop.right = std::clamp(crop.right, crop.left, width);
            crop.top = std::clamp(crop.top, 0, height);
            crop.bottom = std::clamp(crop.bottom, crop.top, height);
            const int32_t w = crop.Width() & ~1, h = crop.Height() & ~1;
            if (w > 0 && h > 0) {
                plan.profile.Width = w;
                plan.profile.Height = h;
                const AspectRatio sample = SampleAspect(width, height, display);
                plan.sampleAspect = {int(sample.x), int(sample.y)};
            }
        }
    }
    return plan;
}
