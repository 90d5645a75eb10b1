// SPDX-License-Identifier: GPL-2.0-or-later
// Text from outside on its way to a terminal, a log or the clipboard: shown,
// never obeyed, and read back unambiguously.
#include "platform/TerminalText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Holds an input text together with the exact escaped form expected for it.
struct EscapeCase {
    const char* what;
    std::string text;
    std::string shown;
};

TEST(TerminalText, ControlsAndBidiOverridesAreShownEscaped)
{
    const EscapeCase cases[] = {
        {"plain text and other scripts stay", "Studio 2x2 Süd ✓ 🎧", "Studio 2x2 Süd ✓ 🎧"},
        {"OSC title", "\x1B]0;PWNED\a", "\\x1B]0;PWNED\\x07"},
        {"CSI clear", "\x1B[2J\x1B[H", "\\x1B[2J\\x1B[H"},
        {"C1 CSI (U+009B)", "a\xC2\x9B" "2Jb", "a\\x9B2Jb"},
        {"C1 range ends", "\xC2\x80\xC2\x9F\xC2\xA0", "\\x80\\x9F\xC2\xA0"},
        {"DEL", "In\x7Fternal", "In\\x7Fternal"},
        {"newline, tab and carriage return make no new line", "a\nb\tc\rd", "a\\x0Ab\\x09c\\x0Dd"},
        {"NUL inside the text", std::string("a\0b", 3), "a\\x00b"},
        {"right-to-left override", "abc\xE2\x80\xAE" "fdp.exe", "abc\\u202Efdp.exe"},
        {"every bidirectional control",
         "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
         "\\u202A\\u202B\\u202C\\u202D\\u202E\\u2066\\u2067\\u2068\\u2069"},
        {"neighbours of the bidirectional controls stay", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
         "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        {"a backslash is doubled, so an escape cannot be faked", "C:\\x1B", "C:\\\\x1B"},
        {"stray continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
        {"C1 written as one raw byte", "\x9B" "2J", "\xEF\xBF\xBD" "2J"},
        {"overlong ESC", "\xC0\x9B", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"character cut at the end", "ab\xE2\x80", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a 39-byte field of mixed controls",
         "\x1B]0;X\a\xC2\x9B" "2J\xE2\x80\xAE" "abc\x7F\\\xF0\x9F\x8E\xA7\x1B[0m\xC3\xA9\xC2\x85\xE2\x81\xA6z\x01",
         "\\x1B]0;X\\x07\\x9B2J\\u202Eabc\\x7F\\\\\xF0\x9F\x8E\xA7\\x1B[0m\xC3\xA9\\x85\\u2066z\\x01"},
    };
    // The what text is printed with any failing case so the case can be told apart.
    for (const EscapeCase& c : cases)
        EXPECT_EQ(plat::EscapeTerminalText(c.text), c.shown) << c.what;
}

TEST(TerminalText, JsonKeepsItsMeaningWithTheSameCharactersEscaped)
{
    const EscapeCase cases[] = {
        {"plain JSON stays", R"({"name":"Süd \u001b[2J","id":4096})", R"({"name":"Süd \u001b[2J","id":4096})"},
        {"DEL", "{\"n\":\"a\x7F\"}", R"({"n":"a\u007f"})"},
        {"C1 CSI", "{\"n\":\"\xC2\x9B" "2J\"}", R"({"n":"\u009b2J"})"},
        {"bidirectional override", "[\"\xE2\x80\xAE\xE2\x81\xA9\"]", R"(["\u202e\u2069"])"},
    };
    for (const EscapeCase& c : cases)
        EXPECT_EQ(plat::EscapeJsonText(c.text), c.shown) << c.what;
}

} // namespace
