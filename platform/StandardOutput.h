// SPDX-License-Identifier: GPL-2.0-or-later
// The end of a program that prints: what it printed must have reached
// standard output, or the program must say it did not.
#pragma once

namespace plat {

// Flushes and closes standard output and returns `status` when all went
// out. When it did not (a full disk, /dev/full, an I/O error), writes one
// line "PROGRAM: write error: REASON" to standard error and returns 1, as
// GNU tools do. A reader that has gone away (EPIPE) ends the process the
// way the default SIGPIPE action does, without a word. Call it once, last.
int FinishStandardOutput(const char* program, int status);

} // namespace plat
