// The one case-blind comparison of the profiles' keys and names: ASCII letters only.
#include <gtest/gtest.h>

#include "profiles/TextCase.h"

namespace {

TEST(TextCase, AsciiLettersAloneIgnoreCase)
{
    const struct {
        const char* a;
        const char* b;
        bool same, starts;  // SameTextIgnoringCase(a, b), StartsWithIgnoringCase(a, b)
    } cases[] = {
        {"DEFULTID", "defultid", true, true},
        {"MP4 Video", "mp4 video", true, true},
        {"MP4 Video", "mp4", false, true},
        {"mp4", "MP4 Video", false, false},
        {"", "", true, true},
        {"abc", "", false, true},
        {"[x]", "{X}", false, false},        // '[' and '{' are not a case pair
        {"\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9", false, false},  // UTF-8 letters keep their case
        {"@Z", "`z", false, false},          // around the letters' range
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameTextIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(StartsWithIgnoringCase(c.a, c.b), c.starts) << c.a << " / " << c.b;
    }
}

}  // namespace
