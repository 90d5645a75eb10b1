// SPDX-License-Identifier: GPL-2.0-or-later
// UTF-8 one code point at a time, for text written into configuration files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace usbd {

// The code point at the start of `text` and its length in bytes, or nothing
// when `text` is empty or does not start with a well-formed sequence (no
// overlong forms, surrogates or code points beyond U+10FFFF).
std::optional<std::pair<char32_t, std::size_t>> DecodeUtf8(std::string_view text);

// Appends `codePoint` (at most U+10FFFF) encoded as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

} // namespace usbd
