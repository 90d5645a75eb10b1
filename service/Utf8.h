// SPDX-License-Identifier: GPL-2.0-or-later
// UTF-8 checks for names that arrive from clients and scenarios.
#pragma once

#include <string>
#include <string_view>

namespace svc {

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates
// or code points beyond U+10FFFF.
bool IsValidUtf8(std::string_view text);

// `text` with every byte that does not start a well-formed character, and
// every cut or malformed sequence, shown as U+FFFD.
std::string ValidUtf8(std::string_view text);

// `text` without a multi-byte character cut off at its end, as happens when
// a fixed-size field is forced to end in NUL.
std::string_view WithoutCutCharacter(std::string_view text);

} // namespace svc
