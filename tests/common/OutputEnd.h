// SPDX-License-Identifier: GPL-2.0-or-later
// A printing command whose output cannot go where it is sent: a full disk
// (/dev/full), or a reader that has already gone (a pipe closed at the far
// end), with SIGPIPE at its default action or ignored, as a parent can leave it.
#pragma once

#include <string>
#include <vector>

namespace simtest {

// Runs `argv` (argv[0] is the program's path) with standard output on each
// of those: a full disk must end it with status 1 and the one line
// "PROGRAM: write error: No space left on device", a gone reader by SIGPIPE
// without a word. Returns what differed, one line each; empty when nothing did.
std::string OutputEndFaults(const std::vector<std::string>& argv, const std::string& program);

} // namespace simtest
