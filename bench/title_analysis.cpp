// The title analysis on a disc: for each title (or the one given) the field structure with
// idet's counts, and the automatic crop, each with the time it took.
// Usage: title-analysis DISC [TITLE]
// Prints one line per title and analysis, then "fields-scan: S s" and "crop-scan: S s" with the
// longest times seen.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "convert/TitleAnalysis.h"
#include "dvd/DvdAccess.h"

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: title-analysis DISC [TITLE]\n");
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    const DvdHandle disc = MyDVDOpen(argv[1]);
    if (!disc) {
        std::fprintf(stderr, "title-analysis: %s: %s\n", argv[1], DvdLastError().c_str());
        return 1;
    }
    static DvdDiscInfo info;
    MyDVDGetInfo(disc, &info);
    const int only = argc > 2 ? std::atoi(argv[2]) : 0;
    double fieldsWorst = 0, cropWorst = 0;
    for (int t = 0; t < info.titleCount; ++t) {
        if (only > 0 && t + 1 != only)
            continue;
        const DvdTitleInfo& title = info.titles[t];
        TitleFieldAnalysis fields;
        AnalyzeTitleFields(disc, t, title, &fields);
        const FieldCounts& c = fields.counts;
        std::printf("title %d (%.0f s): %s%s, %d pictures at %d places (%.3f fps coded): idet tff %d bff %d "
                    "progressive %d undetermined %d, repeated top %d bottom %d; flags progressive %d repeat %d "
                    "top-first %d; places judged %d combed %d; %.3f s\n",
                    t + 1, title.durationMs / 1000, FieldKindName(fields.kind),
                    fields.ok ? (fields.topFieldFirst ? " (top field first)" : " (bottom field first)") : "",
                    c.pictures, fields.places, c.codedFrameRate / 1000.0, c.topFirst, c.bottomFirst, c.progressive,
                    c.undetermined, c.repeatedTop, c.repeatedBottom, c.flaggedProgressive, c.flaggedRepeat,
                    c.flaggedTopFirst, c.judgedPlaces, c.combedPlaces, fields.seconds);
        AutoCropResult crop;
        FindAutoCrop(disc, t, title, &crop);
        std::printf("title %d: crop %d,%d,%d,%d of %dx%d from %d pictures%s; %.3f s\n", t + 1, crop.crop.left,
                    crop.crop.top, crop.crop.right, crop.crop.bottom, crop.width, crop.height, crop.pictures,
                    crop.Found() ? "" : " (no bands)", crop.seconds);
        fieldsWorst = std::max(fieldsWorst, fields.seconds);
        cropWorst = std::max(cropWorst, crop.seconds);
    }
    MyDVDClose(disc);
    std::printf("fields-scan: %.3f s\ncrop-scan: %.3f s\n", fieldsWorst, cropWorst);
    return 0;
}
