// SPDX-License-Identifier: GPL-2.0-or-later
// Text from outside (names a USB device or a driver reports, words a client
// sends, paths from the environment) on its way out of the process: to a
// terminal, a log or the clipboard. Such text is shown, never obeyed: a
// terminal must not take an escape sequence in a device name as a command,
// and a bidirectional override must not make a line read other than it is.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// `text` (UTF-8) with C0 controls, DEL and C1 controls as `\xNN`, the
// bidirectional embeddings, overrides and isolates (U+202A-U+202E,
// U+2066-U+2069) as `\uNNNN` and a backslash as `\\`, so the result reads
// back unambiguously. A byte that is not part of well-formed UTF-8 becomes
// U+FFFD. Newlines are escaped too: the result is one line.
std::string EscapeTerminalText(std::string_view text);

// JSON text (UTF-8) with DEL, C1 controls and the bidirectional controls
// above written as `\u00NN` / `\uNNNN`. Those characters can stand only
// inside strings, where the escape means the same character, so the result
// is the same JSON; a JSON writer already escapes the C0 controls.
std::string EscapeJsonText(std::string_view json);

} // namespace plat
