// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/PipeWireText.h"

#include <spa/utils/json.h>

#include <cstring>

namespace usbd {

namespace {

bool IsBlank(char c)
{
    // Only these four ASCII blanks are trimmed, so any other byte, such as a form feed, makes a
    // number fail to parse.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The JSON reader stops quietly where the text ends; a value cut short must
// not pass for a whole one.
bool EndsWith(std::string_view text, char last)
{
    text = Trimmed(text);
    return !text.empty() && text.back() == last;
}

bool IsWholeString(const char* token, int length)
{
    if (length < 2 || token[0] != '"' || token[length - 1] != '"')
        return false;
    int backslashes = 0;
    // Counts the backslashes just before the closing quote, stopping short of the opening one: an
    // odd count means that quote is escaped and the token was cut short, e.g. `"a\"` has one and
    // is rejected.
    for (int i = length - 2; i > 0 && token[i] == '\\'; --i)
        ++backslashes;
    return backslashes % 2 == 0;
}

// Enters the container a whole value holds, its last character `last`:
// `]` for an array, `}` for an object. `outer` holds the reader of `text`.
bool EnterWhole(std::string_view text, char last, spa_json* outer, spa_json* inner)
{
    if (text.size() > kMaxMetadataValue || !EndsWith(text, last))
        return false;
    spa_json_init(outer, text.data(), text.size());
    return spa_json_enter_container(outer, inner, last == ']' ? '[' : '{') > 0;
}

} // namespace

std::optional<std::uint32_t> ParseUnsigned(std::string_view text)
{
    text = Trimmed(text);
    // More than ten digits can never fit 32 bits, and ten digits cannot overflow the 64-bit sum,
    // so the check after the loop catches the rest, e.g. "4294967296".
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        // A sign is not a digit, so "-1" and "+1" are refused.
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<std::vector<std::uint32_t>> ParseRateList(std::string_view text)
{
    spa_json outer;
    spa_json array;
    if (!EnterWhole(text, ']', &outer, &array))
        return std::nullopt;
    std::vector<std::uint32_t> rates;
    const char* token = nullptr;
    int length = 0;
    while ((length = spa_json_next(&array, &token)) > 0) {
        const std::optional<std::uint32_t> rate = ParseUnsigned(std::string_view(token, static_cast<std::size_t>(length)));
        // A 33rd entry rejects the whole list rather than cutting it to 32.
        if (!rate || rates.size() == kMaxRateListEntries)
            return std::nullopt;
        rates.push_back(*rate);
    }
    // A negative length is a syntax error inside the array.
    if (length < 0)
        return std::nullopt;
    return rates;
}

std::string FormatRateList(const std::vector<std::uint32_t>& rates)
{
    // {44100, 48000} gives "[ 44100 48000 ]"; an empty list gives "[ ]".
    std::string text = "[";
    for (const std::uint32_t rate : rates)
        text += " " + std::to_string(rate);
    return text + " ]";
}

std::string FormatDefaultNode(std::string_view nodeName)
{
    // Node names are C strings on the wire; a NUL would end the name early.
    const std::string name(nodeName.substr(0, nodeName.find('\0')));
    // The first call, with no buffer, measures the escaped and quoted length; the second writes it
    // into a buffer one byte longer for the terminating NUL, which the resize then drops.
    const int needed = spa_json_encode_string(nullptr, 0, name.c_str());
    std::string quoted(static_cast<std::size_t>(needed) + 1, '\0');
    spa_json_encode_string(quoted.data(), needed + 1, name.c_str());
    quoted.resize(static_cast<std::size_t>(needed));
    return "{ \"name\": " + quoted + " }";
}

std::optional<std::string> ParseDefaultNode(std::string_view value)
{
    spa_json outer;
    spa_json object;
    if (!EnterWhole(value, '}', &outer, &object))
        return std::nullopt;
    char key[16];
    while (spa_json_get_string(&object, key, sizeof(key)) > 0) {
        const char* token = nullptr;
        const int length = spa_json_next(&object, &token);
        if (length <= 0)
            return std::nullopt;
        // Values of other keys are skipped; the first `name` key settles the result, so a
        // non-string name fails even if another follows.
        if (std::strcmp(key, "name") != 0)
            continue;
        if (!IsWholeString(token, length))
            return std::nullopt;
        std::string name(static_cast<std::size_t>(length) + 1, '\0');
        if (spa_json_parse_stringn(token, length, name.data(), length + 1) <= 0)
            return std::nullopt;
        // The decoded text is shorter than the token (quotes, escapes), so the buffer is cut at
        // its first NUL.
        name.resize(std::strlen(name.c_str()));
        return name;
    }
    return std::nullopt;
}

} // namespace usbd
