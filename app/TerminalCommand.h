// SPDX-License-Identifier: GPL-2.0-or-later
// The options a person types in a terminal: they print and end, need no
// display, and never reach a running panel.
#pragma once

#include <optional>

// Runs --help (or -h), --version or --diagnostics when one of them stands
// among the arguments as a whole word, in that order of precedence, and
// returns the program's exit status; nullopt when none is there and the
// panel starts as usual.
std::optional<int> RunTerminalCommand(int argc, char** argv);
