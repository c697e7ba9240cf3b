// The title analysis's rules on counts and pictures made here: which field structure the
// counts give, what the user's choices make of it, and which black bands a set of pictures has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/OutputPlan.h"
#include "convert/TitleAnalysis.h"

namespace {

// `pictures` flagged as stated, judged by idet as stated, at `places` places of which
// `combedPlaces` mostly combed.
FieldCounts Counts(int pictures, int flaggedProgressive, int flaggedRepeat, int tff, int bff, int progressive,
                   int repeated, int places, int combedPlaces, int32_t rate = 29970)
{
    FieldCounts c;
    c.codedFrameRate = rate;
    c.pictures = pictures;
    c.flaggedProgressive = flaggedProgressive;
    c.flaggedRepeat = flaggedRepeat;
    c.flaggedTopFirst = pictures;
    c.topFirst = tff;
    c.bottomFirst = bff;
    c.progressive = progressive;
    c.undetermined = pictures - tff - bff - progressive;
    c.repeatedTop = repeated / 2;
    c.repeatedBottom = repeated - repeated / 2;
    c.judgedPlaces = places;
    c.combedPlaces = combedPlaces;
    return c;
}

struct KindCase {
    const char* name;
    FieldCounts counts;
    TitleFieldKind kind;
    bool topFirst;
};

class FieldKindRules : public testing::TestWithParam<KindCase> {};

TEST_P(FieldKindRules, GiveTheKind)
{
    const KindCase& c = GetParam();
    bool top = !c.topFirst;
    EXPECT_EQ(DecideFieldKind(c.counts, &top), c.kind) << FieldKindName(DecideFieldKind(c.counts, nullptr));
    EXPECT_EQ(top, c.topFirst);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, FieldKindRules,
    testing::Values(
        KindCase{"CleanProgressive", Counts(200, 200, 0, 0, 0, 200, 0, 5, 0), TitleFieldKind::Progressive, true},
        KindCase{"InterlacedFlaggedInterlaced", Counts(200, 0, 0, 190, 0, 10, 0, 5, 5), TitleFieldKind::Interlaced,
                 true},
        KindCase{"BottomFieldFirst", Counts(200, 0, 0, 4, 180, 16, 0, 5, 5), TitleFieldKind::Interlaced, false},
        // Film coded as interlaced frames: the flags lie, the pictures are whole.
        KindCase{"ProgressiveFlaggedInterlaced", Counts(200, 0, 0, 3, 0, 197, 0, 5, 0), TitleFieldKind::Progressive,
                 true},
        // Camera video coded as progressive frames: combing at every place overrules the flags.
        KindCase{"InterlacedFlaggedProgressive", Counts(200, 200, 0, 180, 0, 20, 0, 5, 4), TitleFieldKind::Interlaced,
                 true},
        // ... but combing seen at one place only does not.
        KindCase{"CombedAtOnePlaceOnly", Counts(200, 200, 0, 40, 0, 160, 0, 5, 1), TitleFieldKind::Progressive, true},
        // A progressive pattern that idet takes for combing in both orders by turns.
        KindCase{"UnsteadyOrder", Counts(200, 200, 0, 60, 70, 70, 0, 5, 5), TitleFieldKind::Progressive, false},
        KindCase{"HardTelecine", Counts(200, 0, 0, 100, 0, 100, 80, 5, 3), TitleFieldKind::HardTelecine, true},
        // Repeated fields in a PAL stream are no 3:2 pulldown.
        KindCase{"RepeatsAt25AreInterlaced", Counts(200, 0, 0, 100, 0, 100, 80, 5, 3, 25000),
                 TitleFieldKind::Interlaced, true},
        KindCase{"SoftTelecine", Counts(200, 200, 100, 0, 0, 200, 0, 5, 0), TitleFieldKind::SoftTelecine, true},
        // A still picture: too little motion to judge; the flags decide.
        KindCase{"StillInterlacedFlags", Counts(200, 0, 0, 5, 0, 10, 0, 1, 0), TitleFieldKind::Progressive, true},
        KindCase{"StillFilmFlags", Counts(200, 200, 80, 0, 0, 0, 0, 0, 0), TitleFieldKind::SoftTelecine, true},
        KindCase{"Nothing", FieldCounts{}, TitleFieldKind::Unknown, true}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(FieldChoices, AutoFollowsTheAnalysisAndOnOffOverrule)
{
    auto analysis = [](TitleFieldKind kind, bool top = true) {
        TitleFieldAnalysis a;
        a.ok = kind != TitleFieldKind::Unknown;
        a.kind = kind;
        a.topFieldFirst = top;
        return a;
    };
    auto choose = [](FieldChoice deinterlace, FieldChoice detelecine, const TitleFieldAnalysis& a) {
        OutputVideoOptions o;
        o.deinterlace = deinterlace;
        o.detelecine = detelecine;
        return ChooseFieldProcessing(o, a);
    };
    using K = TitleFieldKind;
    using C = FieldChoice;
    struct Case {
        C deinterlace, detelecine;
        K kind;
        FieldMode mode;
    } cases[] = {
        {C::Auto, C::Auto, K::Progressive, FieldMode::None},
        {C::Auto, C::Auto, K::Interlaced, FieldMode::Deinterlace},
        {C::Auto, C::Auto, K::HardTelecine, FieldMode::Detelecine},
        {C::Auto, C::Auto, K::SoftTelecine, FieldMode::FilmTimes},
        {C::Auto, C::Auto, K::Unknown, FieldMode::None},
        {C::Off, C::Auto, K::Interlaced, FieldMode::None},
        {C::Auto, C::Off, K::HardTelecine, FieldMode::Deinterlace},  // combed film frames still get deinterlaced
        {C::Off, C::Off, K::HardTelecine, FieldMode::None},
        {C::On, C::Auto, K::Progressive, FieldMode::Deinterlace},
        {C::Auto, C::On, K::Interlaced, FieldMode::Detelecine},
        {C::Auto, C::On, K::SoftTelecine, FieldMode::FilmTimes},  // its stored frames are the film's already
        {C::On, C::Auto, K::SoftTelecine, FieldMode::Deinterlace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FieldKindName(c.kind)) + " " + std::to_string(int(c.deinterlace)) + "/" +
                     std::to_string(int(c.detelecine)));
        EXPECT_EQ(choose(c.deinterlace, c.detelecine, analysis(c.kind)).mode, c.mode);
    }
    EXPECT_EQ(choose(C::Auto, C::Auto, analysis(K::Interlaced, false)).order, FieldOrder::BottomFirst);
    EXPECT_EQ(choose(C::On, C::Auto, analysis(K::Unknown)).order, FieldOrder::FromPictures);
}

std::string Text(const ZRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A picture of luma 16 with content (luma 120 with a darker stripe) inside the given rectangle.
std::vector<uint8_t> Picture(int w, int h, int left, int top, int right, int bottom, int content = 120)
{
    std::vector<uint8_t> p(size_t(w) * h, 16);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            p[size_t(y) * w + x] = uint8_t((x / 16) % 2 ? content : content / 2);
    return p;
}

TEST(BlackBands, OfOnePicture)
{
    const int w = 720, h = 480;
    std::vector<uint8_t> letterbox = Picture(w, h, 0, 60, w, 420);
    PictureBands b = MeasureBlackBands(letterbox.data(), w, w, h);
    EXPECT_EQ(b.top, 60);
    EXPECT_EQ(b.bottom, 60);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.right, 0);
    EXPECT_FALSE(b.dark);

    // Compression noise in a band (a few bright pixels per row) keeps it a band; a row of
    // dark content brighter on average does not.
    for (int y = 0; y < 60; y += 3)
        letterbox[size_t(y) * w + (y * 7) % w] = 200;
    std::fill(letterbox.begin() + size_t(58) * w, letterbox.begin() + size_t(59) * w, 30);
    b = MeasureBlackBands(letterbox.data(), w, w, h);
    EXPECT_EQ(b.top, 58);

    const std::vector<uint8_t> pillarbox = Picture(w, h, 90, 0, 630, h);
    b = MeasureBlackBands(pillarbox.data(), w, w, h);
    EXPECT_EQ(b.left, 90);
    EXPECT_EQ(b.right, 90);
    EXPECT_EQ(b.top, 0);

    const std::vector<uint8_t> black(size_t(w) * h, 16);
    EXPECT_TRUE(MeasureBlackBands(black.data(), w, w, h).dark);
}

TEST(BlackBands, OnlyWhatEveryPictureHasIsCut)
{
    const int w = 720, h = 480;
    auto bands = [](int l, int t, int r, int b, bool dark = false) { return PictureBands{l, t, r, b, dark}; };
    // Letterboxed throughout; one picture of a bright sky reaching into where the band was
    // seen elsewhere does not exist in letterboxed film, so the narrowest band wins.
    std::vector<PictureBands> pictures(6, bands(0, 61, 0, 59));
    pictures[2] = bands(0, 57, 0, 59);
    EXPECT_EQ(Text(CombineBlackBands(pictures, w, h)), Text(ZRect{0, 56, w, h - 58}));  // odd bands round down

    // A dark scene (its bands over a third of the picture) and dark pictures tell nothing.
    pictures.push_back(bands(200, 170, 200, 170));
    pictures.push_back(bands(w, h, w, h, true));
    EXPECT_EQ(Text(CombineBlackBands(pictures, w, h)), Text(ZRect{0, 56, w, h - 58}));

    // A dark opening before a full-frame body: nothing is cut.
    std::vector<PictureBands> opening(4, bands(250, 190, 250, 190));
    opening.insert(opening.end(), 6, bands(0, 0, 0, 0));
    EXPECT_EQ(Text(CombineBlackBands(opening, w, h)), Text(ZRect{0, 0, w, h}));

    // Too few pictures that tell something about the edges: nothing is cut.
    std::vector<PictureBands> mostlyDark(8, bands(w, h, w, h, true));
    mostlyDark.push_back(bands(0, 60, 0, 60));
    mostlyDark.push_back(bands(0, 60, 0, 60));
    EXPECT_EQ(Text(CombineBlackBands(mostlyDark, w, h)), Text(ZRect{0, 0, w, h}));
    EXPECT_EQ(Text(CombineBlackBands({}, w, h)), Text(ZRect{0, 0, w, h}));
}

}  // namespace
