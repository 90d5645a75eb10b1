// SPDX-License-Identifier: GPL-2.0-or-later
// Running the project's programs from a test: spawned as children that end
// with the test, waited for with a limit, their output collected.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace simtest {

// A new file named after `stem` in XDG_RUNTIME_DIR (or /tmp) holding
// `contents`; throws std::runtime_error when it cannot be made.
std::string MakeTemporaryFile(const std::string& stem, const std::string& contents);
// The whole content of a file, empty when it cannot be read.
std::string FileText(const std::string& path);

// Runs `words` (a path and its arguments) with stdout and stderr on the
// given descriptors; the child gets SIGTERM when the test dies. -1 on failure.
pid_t Spawn(std::vector<std::string> words, int outFd, int errFd);
// Waits for `pid` up to `timeout`; true when it has been reaped.
bool WaitFor(pid_t pid, std::chrono::steady_clock::duration timeout, int* status = nullptr);
// Whether the child `pid` still runs; once it has ended it is reaped and
// `pid` becomes -1. False for a `pid` of -1.
bool ChildRunning(pid_t& pid);
// SIGKILL and reap the child `pid`, if any; `pid` becomes -1.
void KillChild(pid_t& pid);
// A wait status as a shell shows it: the exit code, or 128 + the signal.
int ExitCodeOf(int status);
// Runs `words` to its end (killed after 60 s) and returns its exit code,
// with its standard output and error in `out` and `err`.
int RunProgram(std::vector<std::string> words, std::string* out, std::string* err);

} // namespace simtest
