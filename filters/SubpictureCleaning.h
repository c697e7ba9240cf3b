// The text of a decoded DVD subpicture as a recogniser wants it: black letters on white,
// larger than the disc draws them, two levels only.
//
// A subtitle is drawn in up to four colours: clear, the letters' fill, and an outline (and
// sometimes a shadow or an anti-aliasing shade) that sets them off from the video. The outline
// is the colour that borders the clear area most; the letters are the opaque colour that stands
// furthest from it in brightness. Shades between the two go to whichever they are nearer.
//
// Threads: plain functions; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/SubpictureDecoder.h"

// 8-bit grey, rows top-down, `width` bytes per row: 0 is ink, 255 paper.
struct GreyImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// The largest subpicture area cleaned (a DVD subpicture is at most 720 x 576).
constexpr int32_t kMaxCleanedSide = 2048;

// Draws the letters of `picture` into `out`: `scale` (1 to 8) times the size, with a white
// margin of `margin` pixels of the result around them. False when the picture shows no
// letters (nothing opaque) or is larger than kMaxCleanedSide; `out` is then empty.
bool CleanSubpictureText(const DecodedSubpicture& picture, int scale, int margin, GreyImage* out);
