// SPDX-License-Identifier: GPL-2.0-or-later
// A printing command whose output cannot go where it is sent: a full disk
// (/dev/full), or a reader that has already gone (a pipe closed at the far end).
#pragma once

#include <string>
#include <vector>

namespace simtest {

enum class EOutputTarget {
    FullDisk,
    GoneReader,             // SIGPIPE left at its default action
    GoneReaderSigpipeIgnored // SIGPIPE ignored, as a parent can leave it
};

struct SOutputEnd {
    bool exited = false; // ended normally, with `code`
    int code = -1;
    int signal = 0;      // the signal that ended it otherwise
    std::string err;     // all it wrote to standard error
};

// Runs `argv` (argv[0] is the program's path) with standard output on
// `target` and waits for its end.
SOutputEnd RunWithOutputTo(const std::vector<std::string>& argv, EOutputTarget target);

} // namespace simtest
