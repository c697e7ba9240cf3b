// Cleaning a decoded subpicture for the recogniser: which colour is ink, scaling, pictures
// that hold no letters.
#include <gtest/gtest.h>

#include "filters/SubpictureCleaning.h"

namespace {

// A rect drawn from rows of characters: '.' clear, 'o' the outline colour, 'X' the fill,
// '+' a shade between them.
SubpictureRect Draw(const std::vector<std::string>& rows, uint8_t fillLuma, uint8_t outlineLuma, int x = 0, int y = 0)
{
    SubpictureRect r;
    r.x = x;
    r.y = y;
    r.w = int32_t(rows[0].size());
    r.h = int32_t(rows.size());
    r.colours[0] = {16, 128, 128, 0};
    r.colours[1] = {outlineLuma, 128, 128, 255};
    r.colours[2] = {fillLuma, 128, 128, 255};
    r.colours[3] = {uint8_t(outlineLuma + (fillLuma - outlineLuma) / 4), 128, 128, 255};
    for (const std::string& row : rows)
        for (char c : row)
            r.indices.push_back(c == 'o' ? 1 : c == 'X' ? 2 : c == '+' ? 3 : 0);
    return r;
}

// Ink in the cleaned picture at the centre of source pixel (x, y).
bool InkAt(const GreyImage& image, int scale, int margin, int x, int y)
{
    return image.pixels[size_t(margin + y * scale + scale / 2) * image.width + margin + x * scale + scale / 2] == 0;
}

const std::vector<std::string> kLetter = {
    "..........",
    ".oooooooo.",
    ".oXXXXXXo.",
    ".oXXXXXXo.",
    ".oXXooXXo.",
    ".oXX+oXXo.",
    ".oXXXXXXo.",
    ".oooooooo.",
    "..........",
};

}  // namespace

TEST(SubpictureCleaning, InkIsTheColourFurthestFromTheOutline)
{
    struct Case {
        const char* what;
        uint8_t fill, outline;
    };
    // White on black as most discs draw it, and the other way round: the outline is the colour
    // next to the clear area whatever its brightness.
    for (const Case& c : {Case{"white on black", 235, 16}, Case{"black on white", 16, 235}, Case{"yellow on grey", 210, 90}}) {
        DecodedSubpicture picture;
        picture.rects.push_back(Draw(kLetter, c.fill, c.outline));
        GreyImage image;
        ASSERT_TRUE(CleanSubpictureText(picture, 3, 5, &image)) << c.what;
        EXPECT_EQ(image.width, 10 * 3 + 10) << c.what;
        EXPECT_EQ(image.height, 9 * 3 + 10) << c.what;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 10; ++x) {
                const char source = kLetter[size_t(y)][size_t(x)];
                EXPECT_EQ(InkAt(image, 3, 5, x, y), source == 'X') << c.what << " at " << x << "," << y;
            }
        for (uint8_t v : image.pixels)
            ASSERT_TRUE(v == 0 || v == 255) << c.what << ": two levels only";
    }
}

TEST(SubpictureCleaning, OneColourAloneIsInkAndRectsAreJoined)
{
    DecodedSubpicture picture;
    picture.rects.push_back(Draw({"XX..", "XX.."}, 200, 16, 100, 50));
    picture.rects.push_back(Draw({"..XX", "..XX"}, 200, 16, 104, 52));
    GreyImage image;
    ASSERT_TRUE(CleanSubpictureText(picture, 1, 0, &image));
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 4);
    EXPECT_TRUE(InkAt(image, 1, 0, 0, 0));
    EXPECT_FALSE(InkAt(image, 1, 0, 3, 0));
    EXPECT_TRUE(InkAt(image, 1, 0, 7, 3));
    EXPECT_FALSE(InkAt(image, 1, 0, 0, 3));
}

TEST(SubpictureCleaning, PicturesWithoutLettersGiveNothing)
{
    GreyImage image;
    DecodedSubpicture empty;
    EXPECT_FALSE(CleanSubpictureText(empty, 3, 5, &image));

    DecodedSubpicture clear;
    clear.rects.push_back(Draw({"....", "...."}, 235, 16));
    EXPECT_FALSE(CleanSubpictureText(clear, 3, 5, &image));
    EXPECT_TRUE(image.pixels.empty());

    DecodedSubpicture huge;
    SubpictureRect wide = Draw({"XX"}, 235, 16);
    wide.w = kMaxCleanedSide + 1;
    wide.indices.assign(size_t(wide.w), 2);
    huge.rects.push_back(wide);
    EXPECT_FALSE(CleanSubpictureText(huge, 3, 5, &image));

    DecodedSubpicture inconsistent;  // indices that do not fill the rect are passed over
    SubpictureRect bad = Draw({"XX"}, 235, 16);
    bad.h = 5;
    inconsistent.rects.push_back(bad);
    EXPECT_FALSE(CleanSubpictureText(inconsistent, 3, 5, &image));
}
