/*
 * Scales the count down by 1000 until it is under 1000 or reaches TB. It then prints one decimal
 * below 10 and none above: 1234567890 gives "1.2 GB", and negatives read "0 bytes".
 */
#include "dvd/SizeText.h"

#include <algorithm>
#include <cstdio>

std::string ByteSizeText(int64_t bytes)
{
    const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(std::max<int64_t>(0, bytes));
    int unit = 0;
    while (value >= 1000.0 && unit < 4) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes < 0 ? 0 : bytes));
    else if (value < 10.0)
        std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    else
        std::snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
    return text;
}
