// SPDX-License-Identifier: GPL-2.0-or-later
// Messages for stderr stay on one line, and short, whatever text they quote.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace svc {

// `text` with every control character (a newline above all) and every
// bidirectional control shown escaped, as plat::EscapeTerminalText does.
std::string OneLine(std::string_view text);

// At most `maxBytes` of `text`, cut before a character rather than through
// it, with "..." after it when something was cut off.
std::string Excerpt(std::string_view text, std::size_t maxBytes);

} // namespace svc
