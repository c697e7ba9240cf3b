// The SubRip form of the cues, and the reader's handling of units it cannot decode.
#include <gtest/gtest.h>

#include "filters/SubtitleTextReader.h"

TEST(SubRip, TimesAndNumbering)
{
    struct Case {
        int64_t time;
        const char* text;
    };
    for (const Case& c : {Case{0, "00:00:00,000"}, Case{-5, "00:00:00,000"}, Case{12345678, "00:00:01,235"},
                          Case{(3600LL * 2 + 60 * 3 + 4) * 10000000 + 50000, "02:03:04,005"}})
        EXPECT_EQ(SrtTime(c.time), c.text) << c.time;

    const std::vector<TextCue> cues = {{10000000, 25000000, "One"}, {30000000, 40000000, ""},
                                       {50000000, 61000000, "Two\nlines"}};
    EXPECT_EQ(FormatSrt(cues),
              "1\n00:00:01,000 --> 00:00:02,500\nOne\n\n"
              "2\n00:00:05,000 --> 00:00:06,100\nTwo\nlines\n\n");
}

TEST(SubtitleTextReader, DamagedUnitsAreSkippedWithAWarning)
{
    SubtitleTextReader::Options options;
    options.language = "en";
    SubtitleTextReader reader(options);
    std::string error;
    ASSERT_TRUE(reader.Start(&error)) << error;
    // Sizes that lie, control offsets past the end, nothing at all.
    reader.Add({0x00, 0x08, 0x00, 0x7F, 1, 2, 3, 4}, 10000000, 20000000);
    reader.Add({0x00, 0x04, 0x00, 0x02}, 30000000, 40000000);
    reader.Add({}, 50000000, 60000000);
    reader.Finish();
    EXPECT_TRUE(reader.Cues().empty());
    EXPECT_EQ(reader.UnitsRead(), 3);
    const std::vector<std::string> warnings = reader.TakeWarnings();
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "the subtitle at 00:00:01.000 is damaged; skipped");
    EXPECT_TRUE(reader.TakeWarnings().empty());
}

TEST(SubtitleTextReader, AnUnknownLanguageIsReadAsEnglish)
{
    struct Case {
        const char* language;
        bool warns;
    };
    for (const Case& c : {Case{"fr", false}, Case{"de", false}, Case{"ja", true}, Case{"", true}, Case{"zz", true}}) {
        SubtitleTextReader::Options options;
        options.language = c.language;
        SubtitleTextReader reader(options);
        std::string error;
        ASSERT_TRUE(reader.Start(&error)) << error;
        const std::vector<std::string> warnings = reader.TakeWarnings();
        EXPECT_EQ(!warnings.empty(), c.warns) << c.language;
        if (!warnings.empty()) {
            EXPECT_NE(warnings[0].find("read as English"), std::string::npos) << warnings[0];
        }
        reader.Finish();
    }
}
