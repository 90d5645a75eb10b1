// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/Utf8.h"

#include <cstddef>
#include <cstdint>

namespace svc {

namespace {

// The length of the well-formed character at `i`, or 0 when none starts there.
std::size_t CharacterAt(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t smallest = 0;
    // An ASCII byte is a character of one byte.
    if (lead < 0x80)
        return 1;
    // Each multibyte lead sets the length, its payload bits and the smallest code point that
    // length may encode, so overlong forms are refused below.
    if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
            smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        smallest = 0x10000;
    } else {
        // A continuation byte, or any byte from 0xF8 up, cannot start a character.
        return 0;
    }
    // A character cut off by the end of the text does not count.
    if (text.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below 0x80), code points above 0x10FFFF and the
    // surrogate range.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = CharacterAt(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string ValidUtf8(std::string_view text)
{
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = CharacterAt(text, i);
        if (length == 0) {
            // Each byte that starts no character becomes one U+FFFD and the scan moves one byte
            // on, so FF FE gives two replacement characters.
            valid += "\xEF\xBF\xBD";
            ++i;
        } else {
            valid.append(text, i, length);
            i += length;
        }
    }
    return valid;
}

std::string_view WithoutCutCharacter(std::string_view text)
{
    // A character is at most four bytes, so only the last three can start one
    // that the end cuts off.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<std::uint8_t>(text[text.size() - back]);
        // Continuation bytes are stepped over to reach the lead byte.
        if ((byte & 0xC0) == 0x80)
            continue;
        std::size_t length = 1;
        if ((byte & 0xE0) == 0xC0)
            length = 2;
        else if ((byte & 0xF0) == 0xE0)
            length = 3;
        else if ((byte & 0xF8) == 0xF0)
            length = 4;
        // Text ending in E2 82 has its lead two back with length 3, so both bytes are cut, while a
        // complete E2 82 AC stays. A byte that is no valid lead keeps length 1, and the text is
        // kept.
        return length > back ? text.substr(0, text.size() - back) : text;
    }
    // Three trailing continuation bytes with no lead among them are kept as they are.
    return text;
}

} // namespace svc
