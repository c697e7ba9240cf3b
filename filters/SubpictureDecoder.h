// SubpictureDecoder: one DVD subpicture unit into its pictures, coloured with the disc's
// palette (libavcodec's DVD subtitle decoder). The burn-in blends what it gives into the
// pictures; the text recogniser reads it.
//
// Threads: one decoder belongs to one thread at a time (its owner's lock or thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVCodecContext;

// One rectangle of a decoded unit: palette indices and the colour of each index.
struct SubpictureRect {
    struct Colour {
        uint8_t y, v, u, a;  // BT.601 luma and chroma, alpha 0 (clear) .. 255 (opaque)
    };
    int32_t x = 0, y = 0, w = 0, h = 0;
    std::vector<uint8_t> indices;  // w x h, row by row
    Colour colours[256] = {};
};

struct DecodedSubpicture {
    // Milliseconds after the unit's time stamp; `stopMs` is -1 without a stop command (shown
    // until the next unit).
    int64_t startMs = 0;
    int64_t stopMs = -1;
    std::vector<SubpictureRect> rects;
};

class SubpictureDecoder {
public:
    SubpictureDecoder();
    ~SubpictureDecoder();
    SubpictureDecoder(const SubpictureDecoder&) = delete;
    SubpictureDecoder& operator=(const SubpictureDecoder&) = delete;

    // The disc's 16 palette entries, 0x00YYCrCb each (without one the decoder guesses grey
    // levels). The decoder is made again with it.
    void SetPalette(const uint32_t palette[16]);
    // Decodes the whole unit `unit` of `size` bytes (its size field included). False when it
    // is damaged or shows nothing decodable; `out` is then left empty.
    bool Decode(const uint8_t* unit, size_t size, DecodedSubpicture* out);
    // Forgets the decoder's state (made again on the next unit).
    void Reset();

private:
    bool Open();

    AVCodecContext* m_ctx = nullptr;
    bool m_paletteSet = false;
    uint32_t m_palette[16] = {};
};
