// A byte count as people read it: "1.2 GB", "35 GB", "300 MB", "512 bytes" (powers of 1000).
// Threads: any.
#pragma once

#include <cstdint>
#include <string>

std::string ByteSizeText(int64_t bytes);
