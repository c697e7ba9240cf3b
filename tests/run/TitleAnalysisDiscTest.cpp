// The title analysis on authored discs, through the disc layer: the field structure of the
// `fields` disc's titles, the black bands of the `crop` disc's titles, and progressive titles
// of the other discs left alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "convert/TitleAnalysis.h"
#include "dvd/DvdAccess.h"

namespace {

// Opens a disc image for the length of a test. The folder comes from the ZDR_TEST_DISCS
// environment variable when it is set and not empty, and from the compiled-in ZDR_TEST_DISCS
// otherwise. The info is read only after a successful open, so on failure it stays zeroed and
// Titles() is 0. The destructor closes only a handle that was opened.
class Disc {
public:
    explicit Disc(const std::string& name)
    {
        const char* env = std::getenv("ZDR_TEST_DISCS");
        const std::string path = std::string(env && *env ? env : ZDR_TEST_DISCS) + "/" + name;
        m_handle = MyDVDOpen(path.c_str());
        if (m_handle)
            MyDVDGetInfo(m_handle, &m_info);
    }
    ~Disc()
    {
        if (m_handle)
            MyDVDClose(m_handle);
    }
    DvdHandle Handle() const { return m_handle; }
    // The index is not checked; callers keep it below Titles().
    const DvdTitleInfo& Title(int index) const { return m_info.titles[index]; }
    int Titles() const { return m_info.titleCount; }

private:
    DvdHandle m_handle = 0;
    DvdDiscInfo m_info{};
};

TEST(TitleFields, AuthoredFieldStructuresAreTold)
{
    // Lowers libav logging to errors so the decoding does not flood the test output.
    av_log_set_level(AV_LOG_ERROR);
    Disc disc("fields");
    ASSERT_TRUE(disc.Handle());
    ASSERT_EQ(disc.Titles(), 4);
    // One field kind per title, in the order the fields disc was authored.
    const TitleFieldKind expected[4] = {TitleFieldKind::Interlaced, TitleFieldKind::HardTelecine,
                                        TitleFieldKind::SoftTelecine, TitleFieldKind::Progressive};
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE("title " + std::to_string(t + 1));
        TitleFieldAnalysis a;
        ASSERT_TRUE(AnalyzeTitleFields(disc.Handle(), t, disc.Title(t), &a));
        // On a mismatch, prints the field counts the kind was decided from.
        EXPECT_EQ(a.kind, expected[t]) << FieldKindName(a.kind) << ": tff " << a.counts.topFirst << " bff "
                                       << a.counts.bottomFirst << " progressive " << a.counts.progressive
                                       << " repeated " << a.counts.repeatedTop + a.counts.repeatedBottom;
        EXPECT_EQ(a.counts.codedFrameRate, 29970);
        EXPECT_GE(a.places, 2);
        if (a.kind == TitleFieldKind::Interlaced || a.kind == TitleFieldKind::HardTelecine) {
            EXPECT_TRUE(a.topFieldFirst);  // authored top field first
        }
        // Titles 2 and 3 (hard and soft telecine) report the film rate 23976; the interlaced and
        // progressive titles report the coded 29970.
        EXPECT_EQ(a.FilmOrCodedFrameRate(), t == 1 || t == 2 ? 23976 : 29970);
    }
}

// The test pattern of the other discs is progressive video that idet sometimes takes for
// combing; it must not be filtered.
TEST(TitleFields, TestPatternTitlesStayProgressive)
{
    av_log_set_level(AV_LOG_ERROR);
    for (const char* name : {"sample", "pal", "flash", "shapes-ntsc"}) {
        Disc disc(name);
        ASSERT_TRUE(disc.Handle()) << name;
        for (int t = 0; t < disc.Titles(); ++t) {
            TitleFieldAnalysis a;
            // The return value is ignored here; only the kind has to stay Progressive.
            AnalyzeTitleFields(disc.Handle(), t, disc.Title(t), &a);
            EXPECT_EQ(a.kind, TitleFieldKind::Progressive) << name << " title " << t + 1;
        }
    }
}

TEST(TitleCrop, BandsOfLetterboxedAndPillarboxedTitlesAndNoneForADarkOpening)
{
    av_log_set_level(AV_LOG_ERROR);
    Disc disc("crop");
    ASSERT_TRUE(disc.Handle());
    ASSERT_EQ(disc.Titles(), 3);
    // Left, top, right, bottom of the picture: 60-row bands above and below (480 - 60 = 420),
    // 90-column bands at each side (720 - 90 = 630), and the full frame for the title with the
    // dark opening.
    const ZRect authored[3] = {{0, 60, 720, 420}, {90, 0, 630, 480}, {0, 0, 720, 480}};
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE("title " + std::to_string(t + 1));
        AutoCropResult crop;
        ASSERT_TRUE(FindAutoCrop(disc.Handle(), t, disc.Title(t), &crop));
        EXPECT_EQ(crop.width, 720);
        EXPECT_EQ(crop.height, 480);
        EXPECT_GE(crop.pictures, 4);
        // Only the letterboxed and pillarboxed titles report a crop; the dark opening must not be
        // mistaken for bands.
        EXPECT_EQ(crop.Found(), t < 2);
        const ZRect& c = crop.crop;
        // Each edge may miss the authored one by up to 2 pixels.
        EXPECT_NEAR(c.left, authored[t].left, 2);
        EXPECT_NEAR(c.top, authored[t].top, 2);
        EXPECT_NEAR(c.right, authored[t].right, 2);
        EXPECT_NEAR(c.bottom, authored[t].bottom, 2);
        // Every edge lands on an even pixel.
        for (int v : {c.left, c.top, c.right, c.bottom})
            EXPECT_EQ(v % 2, 0);
        // Never into the picture.
        EXPECT_LE(c.left, authored[t].left);
        EXPECT_LE(c.top, authored[t].top);
        EXPECT_GE(c.right, authored[t].right);
        EXPECT_GE(c.bottom, authored[t].bottom);
    }
}

TEST(TitleAnalysis, NoDiscNoResult)
{
    TitleFieldAnalysis fields;
    // A zero handle fails, and the result is left marked as not ok.
    EXPECT_FALSE(AnalyzeTitleFields(0, 0, DvdTitleInfo{}, &fields));
    EXPECT_FALSE(fields.ok);
    AutoCropResult crop;
    EXPECT_FALSE(FindAutoCrop(0, 0, DvdTitleInfo{}, &crop));
    EXPECT_FALSE(crop.Found());
}

}  // namespace
