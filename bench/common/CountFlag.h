// SPDX-License-Identifier: GPL-2.0-or-later
// A whole-number option of a benchmark program ("--starts=15"), taken out of
// the arguments before Google Benchmark reads the rest.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

// The value of the last "PREFIXN" argument when N is from `low` to `high`,
// else `fallback` (with a note on standard error for a value out of range).
// Every such argument is removed from argv and *argc lowered to match.
inline int TakeCountFlag(int* argc, char** argv, const char* prefix, int fallback, int low, int high)
{
    const std::size_t prefixLength = std::strlen(prefix);
    int count = fallback;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], prefix, prefixLength) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        char* end = nullptr;
        const long value = std::strtol(argv[i] + prefixLength, &end, 10);
        if (*end == '\0' && value >= low && value <= high)
            count = static_cast<int>(value);
        else
            std::fprintf(stderr, "ignoring %s (%d to %d)\n", argv[i], low, high);
    }
    *argc = kept;
    return count;
}

} // namespace bench
