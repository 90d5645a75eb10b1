// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/TerminalText.h"

#include <cstdint>
#include <cstdio>

namespace plat {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the character at `text[at]`, advancing `at` past it. A byte that
// does not start a well-formed sequence (stray continuation, overlong form,
// surrogate, beyond U+10FFFF, cut short) is taken alone as U+FFFD.
char32_t NextCharacter(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // Leads 0xC0 and 0xC1 could only encode values below 0x80, and 0xF5 and above only values past
    // U+10FFFF, so they leave length 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    }
    // The length check comes before any continuation byte is read, so a cut-short sequence never
    // reads past the end.
    if (length == 0 || at + length > text.size()) {
        ++at;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            // Only the lead is consumed on failure, so the byte that broke the sequence is decoded
            // again on its own.
            ++at;
            return kReplacement;
        }
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Example: E0 80 80 assembles 0, below the 0x800 minimum, so it is an overlong form; C3 A9
    // gives (3 << 6) | 0x29 = 0xE9.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return value;
}

bool IsControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool IsBidiControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendEscape(std::string& out, const char* format, char32_t c)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, format, static_cast<unsigned>(c));
    out += escape;
}

} // namespace

std::string EscapeTerminalText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // NextCharacter always advances at by at least one byte, so the loop ends; a U+FFFD from a bad
    // byte is no control and is written out as EF BF BD.
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = NextCharacter(text, at);
        // Doubling the backslash keeps a literal text \x1B apart from an escaped ESC byte, which
        // also prints as \x1B.
        if (c == '\\')
            out += "\\\\";
        else if (IsControl(c))
            AppendEscape(out, "\\x%02X", c);
        else if (IsBidiControl(c))
            AppendEscape(out, "\\u%04X", c);
        else
            AppendUtf8(out, c);
    }
    return out;
}

std::string EscapeJsonText(std::string_view json)
{
    std::string out;
    out.reserve(json.size());
    for (std::size_t at = 0; at < json.size();) {
        const std::size_t start = at;
        const char32_t c = NextCharacter(json, at);
        // Only DEL and C1 are escaped here, C0 being the JSON writer's; anything else, a malformed
        // byte included, is copied from the input as it was, since the decoded U+FFFD is not used.
        if ((IsControl(c) && c >= 0x7F) || IsBidiControl(c))
            AppendEscape(out, "\\u%04x", c);
        else
            out.append(json, start, at - start);
    }
    return out;
}

} // namespace plat
