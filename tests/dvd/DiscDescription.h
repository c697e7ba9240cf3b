// Reads a test disc description (tests/discs/<name>.disc, the format tools/make-test-disc
// documents) into what the disc was authored with, so scans can be checked against it.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct DescribedAudio {
    std::string coding;  // ac3, mp2, lpcm, dts
    std::string language;
    // Two channels unless the audio line gives a count.
    int channels = 2;
};

struct DescribedTitle {
    double seconds = 0;
    int chapters = 1;
    std::vector<DescribedAudio> audio;
    std::vector<std::string> subtitles;  // languages
    // Stays empty unless the title line has a "cells" list.
    std::vector<double> cells;           // cell starts of a title of cells (each a chapter)
};

struct DiscDescription {
    bool pal = false;
    bool wide = false;
    std::vector<DescribedTitle> titles;  // "repeat N" expanded

    // 40 ms per frame for PAL, 1000 / 29.97 ≈ 33.37 ms otherwise.
    double FrameMs() const { return pal ? 40.0 : 1000.0 / 29.97; }
};

// Keywords are read line by line: "video" sets the system and aspect, "title" starts a title, and
// "audio" and "sub" lines add to the last title; repeat copies are made only when the next title
// starts or the file ends, so they include those audio and subtitle lines.
inline DiscDescription ReadDiscDescription(const std::string& path)
{
    DiscDescription disc;
    std::ifstream in(path);
    std::string line;
    int repeat = 1;
    // Appends repeat - 1 copies of the last title, then resets repeat; "repeat 40" thus leaves 40
    // identical titles.
    auto flush = [&] {
        for (int i = 1; i < repeat; ++i)
            disc.titles.push_back(disc.titles.back());
        repeat = 1;
    };
    while (std::getline(in, line)) {
        // Drops everything from '#' on; with no '#' find returns npos and the whole line is kept.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        // Empty and comment-only lines have no keyword.
        if (!(words >> word))
            continue;
        if (word == "video") {
            std::string system, aspect;
            words >> system >> aspect;
            // Any system other than "pal" counts as NTSC, and any aspect other than "16:9" as 4:3.
            disc.pal = system == "pal";
            disc.wide = aspect == "16:9";
        } else if (word == "title") {
            if (!disc.titles.empty())
                flush();
            DescribedTitle title;
            words >> title.seconds;
            while (words >> word) {
                if (word == "chapters") {
                    // Only the number of chapter starts is kept, not the starts themselves.
                    title.chapters = 0;
                    double start;
                    while (words >> start)
                        ++title.chapters;
                    // The number loop stops by setting failbit on the next word or the line's end;
                    // clearing it lets the next keyword be read.
                    words.clear();
                } else if (word == "cells") {
                    double start;
                    while (words >> start)
                        title.cells.push_back(start);
                    // A cells list also sets the chapter count, one chapter per cell.
                    title.chapters = int(title.cells.size());
                    words.clear();
                } else if (word == "repeat") {
                    words >> repeat;
                }
            }
            disc.titles.push_back(title);
        } else if (word == "audio") {
            DescribedAudio audio;
            words >> audio.coding >> audio.language >> audio.channels;
            disc.titles.back().audio.push_back(audio);
        } else if (word == "sub") {
            std::string language;
            words >> language;
            disc.titles.back().subtitles.push_back(language);
        }
    }
    if (!disc.titles.empty())
        flush();
    return disc;
}
