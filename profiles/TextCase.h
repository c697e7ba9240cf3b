// Comparisons of keys and names that ignore the case of ASCII letters, as the profile list,
// the preference store and setting.ini are matched; every other byte (UTF-8 included) must be
// the same.
// Threads: any.
#pragma once

#include <string_view>

bool SameTextIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
