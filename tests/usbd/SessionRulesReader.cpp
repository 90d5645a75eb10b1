// SPDX-License-Identifier: GPL-2.0-or-later
#include "SessionRulesReader.h"

#include "usbd/Utf8Text.h"

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string_view>
#include <utility>

namespace usbd_test {

namespace {

// The same three kinds name both tokens and values; for a token, Table marks a single punctuation
// character.
enum class EKind { String, Word, Table };

// A value of either language: a string literal (decoded), a bare word or
// number, or a table (Lua table, JSON object or array) of items with or
// without keys.
struct SValue {
    EKind kind = EKind::Word;
    std::string text;
    // Items keep file order and may repeat a key; the key is empty for positional items. JSON
    // array items never have a key and JSON object members always do.
    std::vector<std::pair<std::optional<std::string>, SValue>> items;
};

struct SToken {
    EKind kind; // String, Word, or Table for a punctuation character in `text`
    std::string text;
};

bool IsDigit(char c)
{
    // This is an ASCII check only, so it does not depend on the locale the way std::isdigit does.
    return c >= '0' && c <= '9';
}

bool IsNameCharacter(char c)
{
    // Digits count as name characters, so numbers lex as words just as names do, and "0x10"
    // becomes the single word "0x10".
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || IsDigit(c);
}

bool IsPrintableAscii(char c)
{
    // On a platform where char is signed, bytes from 0x80 up are negative and fail here; tab fails
    // too, so a tab inside a string or comment refuses the text.
    return c >= 0x20 && c < 0x7F;
}

// Lua 5.4's lexer for the tokens a rules file may hold: double-quoted
// strings, names, decimal integers, punctuation and line comments. Long
// strings and comments, single quotes and raw bytes beyond ASCII are refused.
std::optional<std::vector<SToken>> LuaTokens(std::string_view text)
{
    std::vector<SToken> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++at;
        } else if (text.substr(at, 2) == "--") {
            // Any "--[" is refused, not only a real long comment such as "--[[": "--[x" fails as
            // well.
            if (text.substr(at + 2, 1) == "[")
                return std::nullopt;
            // The comment stops before the newline, which the whitespace branch then skips; every
            // comment byte must be printable ASCII.
            for (at += 2; at < text.size() && text[at] != '\n'; ++at) {
                if (!IsPrintableAscii(text[at]))
                    return std::nullopt;
            }
        } else if (c == '"') {
            std::string value;
            for (++at;; ++at) {
                // An unterminated string, a raw newline or a tab inside a string, or any byte
                // outside printable ASCII refuses the whole text.
                if (at >= text.size() || !IsPrintableAscii(text[at]))
                    return std::nullopt;
                if (text[at] == '"')
                    break;
                if (text[at] != '\\') {
                    value.push_back(text[at]);
                    continue;
                }
                if (++at >= text.size())
                    return std::nullopt;
                const char escape = text[at];
                // Both tables pair by position: 'n' at index 3 of kSimple gives '\n' at index 3 of
                // kMeaning.
                static const std::string_view kSimple = "abfnrtv\\\"'";
                static const std::string_view kMeaning = "\a\b\f\n\r\t\v\\\"'";
                if (const std::size_t simple = kSimple.find(escape); simple != std::string_view::npos) {
                    value.push_back(kMeaning[simple]);
                } else if (IsDigit(escape)) {
                    // A decimal escape takes at most three digits: "\065" gives 65 ('A'), and
                    // "\1234" gives byte 123 followed by a literal '4'.
                    unsigned byte = 0;
                    for (int digits = 0; digits < 3 && at < text.size() && IsDigit(text[at]); ++digits, ++at)
                        byte = byte * 10 + static_cast<unsigned>(text[at] - '0');
                    // The digit loop leaves at past the last digit, so step back one for the outer
                    // loop's ++at.
                    --at;
                    // Three digits can reach 999, so "\300" is refused here.
                    if (byte > 255)
                        return std::nullopt;
                    value.push_back(static_cast<char>(byte));
                } else {
                    return std::nullopt;
                }
            }
            ++at;
            tokens.push_back({EKind::String, value});
        } else if (IsNameCharacter(c)) {
            const std::size_t start = at;
            while (at < text.size() && IsNameCharacter(text[at]))
                ++at;
            // Names and integers share the Word kind; LuaValue later tells them apart.
            tokens.push_back({EKind::Word, std::string(text.substr(start, at - start))});
        } else if (std::string_view("{}()[],;=.").find(c) != std::string_view::npos) {
            // "[[" and "[=" open Lua long strings, which are refused; a lone '[' stays punctuation
            // for ["key"] = keys.
            if (c == '[' && (text.substr(at + 1, 1) == "[" || text.substr(at + 1, 1) == "="))
                return std::nullopt;
            tokens.push_back({EKind::Table, std::string(1, c)});
            ++at;
        } else {
            // Everything else is refused, including '-' on its own (so negative numbers) and
            // single quotes.
            return std::nullopt;
        }
    }
    return tokens;
}

// Reads exactly the first four characters as hex: "00e9xy" gives 0xE9; fewer than four characters
// or any non-hex digit among them gives nullopt.
std::optional<std::uint32_t> Hex4(std::string_view text)
{
    if (text.size() < 4)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text.substr(0, 4)) {
        const int digit = IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// SPA-JSON's lexer: JSON strings, bare words up to a separator, the
// punctuation of objects and arrays, '#' comments.
std::optional<std::vector<SToken>> SpaJsonTokens(std::string_view text)
{
    std::vector<SToken> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        // Commas are skipped like whitespace and never become tokens, so "a,,b" lexes the same as
        // "a b".
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',') {
            ++at;
        } else if (c == '#') {
            while (at < text.size() && text[at] != '\n')
                ++at;
        } else if (c == '"') {
            std::string value;
            for (++at;;) {
                // The cast keeps bytes from 0x80 up from reading as negative, so they reach the
                // UTF-8 check while raw control characters are refused.
                if (at >= text.size() || static_cast<unsigned char>(text[at]) < 0x20)
                    return std::nullopt;
                if (text[at] == '"')
                    break;
                if (text[at] != '\\') {
                    // A SPA-JSON file is well-formed UTF-8.
                    const auto decoded = usbd::DecodeUtf8(text.substr(at));
                    if (!decoded)
                        return std::nullopt;
                    value.append(text.substr(at, decoded->second));
                    at += decoded->second;
                    continue;
                }
                if (++at >= text.size())
                    return std::nullopt;
                // Paired by position: 'n' at index 5 gives '\n' at index 5.
                static const std::string_view kSimple = "\"\\/bfnrt";
                static const std::string_view kMeaning = "\"\\/\b\f\n\r\t";
                if (const std::size_t simple = kSimple.find(text[at]); simple != std::string_view::npos) {
                    value.push_back(kMeaning[simple]);
                    ++at;
                    continue;
                }
                if (text[at] != 'u')
                    return std::nullopt;
                // Skip the 'u'; the four hex digits follow it.
                std::optional<std::uint32_t> codePoint = Hex4(text.substr(at + 1));
                if (!codePoint)
                    return std::nullopt;
                // Step past the 'u' and its four digits.
                at += 5;
                if (*codePoint >= 0xD800 && *codePoint <= 0xDBFF) {
                    const std::optional<std::uint32_t> low =
                        text.substr(at, 2) == "\\u" ? Hex4(text.substr(at + 2)) : std::nullopt;
                    if (!low || *low < 0xDC00 || *low > 0xDFFF)
                        return std::nullopt;
                    codePoint = 0x10000 + ((*codePoint - 0xD800) << 10) + (*low - 0xDC00);
                    // Step past the second six-character escape.
                    at += 6;
                } else if (*codePoint >= 0xDC00 && *codePoint <= 0xDFFF) {
                    return std::nullopt;
                }
                usbd::AppendUtf8(value, *codePoint);
            }
            ++at;
            tokens.push_back({EKind::String, value});
        } else if (std::string_view("{}[]=:").find(c) != std::string_view::npos) {
            tokens.push_back({EKind::Table, std::string(1, c)});
            ++at;
        } else {
            // Any other character starts a bare word, such as true, 12, 0x1234 or -1, running up
            // to whitespace, a comma, punctuation, a quote or '#'.
            const std::size_t start = at;
            while (at < text.size() && std::string_view(" \t\r\n,{}[]=:\"#").find(text[at]) == std::string_view::npos) {
                if (!IsPrintableAscii(text[at]))
                    return std::nullopt;
                ++at;
            }
            tokens.push_back({EKind::Word, std::string(text.substr(start, at - start))});
        }
    }
    return tokens;
}

// Cursor over a token list, shared by the Lua and SPA-JSON grammars. Each Take advances only on a
// match, but a failing value parse may already have consumed tokens, so callers give up on the
// whole text once any parse fails.
class CParser {
public:
    explicit CParser(std::vector<SToken> tokens) : m_tokens(std::move(tokens)) {}

    bool AtEnd() const { return m_at == m_tokens.size(); }
    // The kind check keeps a string literal whose text is "," from counting as the punctuation
    // ",".
    bool Take(std::string_view punctuation)
    {
        if (AtEnd() || m_tokens[m_at].kind != EKind::Table || m_tokens[m_at].text != punctuation)
            return false;
        ++m_at;
        return true;
    }
    std::optional<SToken> TakeAny(EKind kind)
    {
        if (AtEnd() || m_tokens[m_at].kind != kind)
            return std::nullopt;
        return m_tokens[m_at++];
    }
    // One-character entries that are not name characters match punctuation, the rest must match
    // word tokens: "table" is a word, "." punctuation. It stops at the first mismatch, leaving
    // earlier tokens consumed.
    bool Words(std::initializer_list<std::string_view> sequence)
    {
        for (const std::string_view expected : sequence) {
            if (expected.size() == 1 && !IsNameCharacter(expected[0])) {
                if (!Take(expected))
                    return false;
            } else if (const auto word = TakeAny(EKind::Word); !word || word->text != expected) {
                return false;
            }
        }
        return true;
    }

    // Lua: a table constructor, a string or an integer.
    std::optional<SValue> LuaValue()
    {
        if (const auto string = TakeAny(EKind::String))
            return SValue {EKind::String, string->text, {}};
        // A word must be all digits: "123" is kept as text, while true, nil, other names and
        // "0x10" are refused.
        if (const auto word = TakeAny(EKind::Word)) {
            for (const char c : word->text) {
                if (!IsDigit(c))
                    return std::nullopt;
            }
            return SValue {EKind::Word, word->text, {}};
        }
        if (!Take("{"))
            return std::nullopt;
        SValue table {EKind::Table, {}, {}};
        // Items may be keyed by ["string"] = or name =; each one is followed by ',' or ';', or
        // else by the closing '}'. A trailing separator is allowed, as in {a = 1,}, because the
        // loop checks for '}' again, but {a = 1 b = 2} is refused.
        while (!Take("}")) {
            std::optional<std::string> key;
            // Only string keys are allowed in brackets; [1] = is refused.
            if (Take("[")) {
                const auto string = TakeAny(EKind::String);
                if (!string || !Take("]") || !Take("="))
                    return std::nullopt;
                key = string->text;
            } else if (m_at + 1 < m_tokens.size() && m_tokens[m_at].kind == EKind::Word &&
                       m_tokens[m_at + 1].text == "=" && m_tokens[m_at + 1].kind == EKind::Table) {
                key = m_tokens[m_at].text;
                m_at += 2;
            }
            std::optional<SValue> value = LuaValue();
            if (!value)
                return std::nullopt;
            table.items.emplace_back(key, std::move(*value));
            if (!Take(",") && !Take(";")) {
                if (!Take("}"))
                    return std::nullopt;
                break;
            }
        }
        return table;
    }

    // SPA-JSON: an object, an array, a string or a bare word.
    std::optional<SValue> JsonValue()
    {
        if (const auto string = TakeAny(EKind::String))
            return SValue {EKind::String, string->text, {}};
        if (const auto word = TakeAny(EKind::Word))
            return SValue {EKind::Word, word->text, {}};
        // Array items need no separators, because the lexer has already dropped the commas.
        if (Take("[")) {
            SValue array {EKind::Table, {}, {}};
            while (!Take("]")) {
                std::optional<SValue> value = JsonValue();
                if (!value)
                    return std::nullopt;
                array.items.emplace_back(std::nullopt, std::move(*value));
            }
            return array;
        }
        if (!Take("{"))
            return std::nullopt;
        SValue object {EKind::Table, {}, {}};
        while (!Take("}")) {
            std::optional<std::pair<std::optional<std::string>, SValue>> member = JsonMember();
            if (!member)
                return std::nullopt;
            object.items.push_back(std::move(*member));
        }
        return object;
    }

    // The key may be quoted or bare and is followed by '=' or ':'. ReadSpaJsonRules also calls
    // this for the top-level member, which has no enclosing braces.
    std::optional<std::pair<std::optional<std::string>, SValue>> JsonMember()
    {
        std::optional<SToken> key = TakeAny(EKind::String);
        if (!key)
            key = TakeAny(EKind::Word);
        if (!key || !(Take("=") || Take(":")))
            return std::nullopt;
        std::optional<SValue> value = JsonValue();
        if (!value)
            return std::nullopt;
        return std::make_pair(std::optional<std::string>(key->text), std::move(*value));
    }

private:
    std::vector<SToken> m_tokens;
    std::size_t m_at = 0;
};

// The first item with that key is returned, so later duplicates are ignored; positional items,
// with no key, never match.
const SValue* Member(const SValue& table, const std::string& key)
{
    for (const auto& [itemKey, value] : table.items) {
        if (itemKey == key)
            return &value;
    }
    return nullptr;
}

// Every item must carry one of the listed keys, so any positional item fails the check. It does
// not require any key to be present, and an empty table passes.
bool OnlyKeys(const SValue& table, std::initializer_list<std::string_view> keys)
{
    for (const auto& item : table.items) {
        if (!item.first || std::find(keys.begin(), keys.end(), *item.first) == keys.end())
            return false;
    }
    return true;
}

// A table counts as a list when no item has a key, so an empty table, including an empty JSON
// object, is a list.
bool IsList(const SValue& value)
{
    if (value.kind != EKind::Table)
        return false;
    for (const auto& item : value.items) {
        if (item.first)
            return false;
    }
    return true;
}

// Flattens keyed scalar items, strings and words alike, to their text; a repeated key keeps its
// last value. A null pointer, a non-table, a positional item or a nested table gives nullopt, and
// an empty table gives an empty map.
std::optional<std::map<std::string, std::string>> Properties(const SValue* table)
{
    if (table == nullptr || table->kind != EKind::Table)
        return std::nullopt;
    std::map<std::string, std::string> properties;
    for (const auto& [key, value] : table->items) {
        if (!key || value.kind == EKind::Table)
            return std::nullopt;
        properties[*key] = value.text;
    }
    return properties;
}

// Expects { matches = { { {key, verb, value}, ... }, ... }, apply_properties = { ... } }; each
// inner triple must hold three strings, and the verb is kept as written for Holds. A missing
// apply_properties reaches Properties as nullptr and refuses the rule.
std::optional<SReadRule> LuaRule(const SValue& table)
{
    const SValue* matches = Member(table, "matches");
    if (!OnlyKeys(table, {"matches", "apply_properties"}) || matches == nullptr || !IsList(*matches))
        return std::nullopt;
    SReadRule rule;
    for (const auto& alternative : matches->items) {
        if (!IsList(alternative.second))
            return std::nullopt;
        std::vector<SReadCondition> conditions;
        for (const auto& condition : alternative.second.items) {
            const auto& parts = condition.second.items;
            if (!IsList(condition.second) || parts.size() != 3)
                return std::nullopt;
            for (const auto& part : parts) {
                if (part.second.kind != EKind::String)
                    return std::nullopt;
            }
            conditions.push_back({parts[0].second.text, parts[1].second.text, parts[2].second.text});
        }
        rule.alternatives.push_back(std::move(conditions));
    }
    const auto properties = Properties(Member(table, "apply_properties"));
    if (!properties)
        return std::nullopt;
    rule.properties = *properties;
    return rule;
}

std::optional<SReadRule> JsonRule(const SValue& object)
{
    const SValue* matches = Member(object, "matches");
    const SValue* actions = Member(object, "actions");
    // The kind check refuses array items that are strings or words; actions may hold update-props
    // and nothing else.
    if (object.kind != EKind::Table || !OnlyKeys(object, {"matches", "actions"}) || matches == nullptr ||
        !IsList(*matches) || actions == nullptr || actions->kind != EKind::Table || !OnlyKeys(*actions, {"update-props"}))
        return std::nullopt;
    SReadRule rule;
    for (const auto& alternative : matches->items) {
        const auto conditions = Properties(&alternative.second);
        // Properties already refuses positional items, so IsList is true here only for an empty
        // object {}, which is refused as an alternative.
        if (!conditions || IsList(alternative.second))
            return std::nullopt;
        std::vector<SReadCondition> read;
        // A std::map iterates in key order, so conditions come out sorted by key, not in file
        // order; ApplyRules requires all of them anyway.
        for (const auto& [key, value] : *conditions) {
            // A leading '~' makes a regex condition from the rest: "~^usb-" searches for "^usb-".
            // Any other value, including an empty one, must be equal.
            if (!value.empty() && value[0] == '~')
                read.push_back({key, "regex", value.substr(1)});
            else
                read.push_back({key, "equals", value});
        }
        rule.alternatives.push_back(std::move(read));
    }
    // If actions is empty, update-props is missing and the rule is refused.
    const auto properties = Properties(Member(*actions, "update-props"));
    if (!properties)
        return std::nullopt;
    rule.properties = *properties;
    return rule;
}

// GLib's simple patterns, as the session manager's "matches" uses them.
bool GlobMatches(std::string_view pattern, std::string_view text)
{
    if (pattern.empty())
        return text.empty();
    if (pattern[0] == '*')
        return GlobMatches(pattern.substr(1), text) || (!text.empty() && GlobMatches(pattern, text.substr(1)));
    if (text.empty() || (pattern[0] != '?' && pattern[0] != text[0]))
        return false;
    return GlobMatches(pattern.substr(1), text.substr(1));
}

// A condition on a missing key is false whatever its verb, and an unknown verb is false.
bool Holds(const SReadCondition& condition, const std::map<std::string, std::string>& properties)
{
    const auto found = properties.find(condition.key);
    if (found == properties.end())
        return false;
    if (condition.verb == "equals")
        return found->second == condition.value;
    if (condition.verb == "matches")
        return GlobMatches(condition.value, found->second);
    // std::regex_search is unanchored ECMAScript matching, and the pattern is compiled anew on
    // every call; an invalid pattern throws std::regex_error.
    return condition.verb == "regex" && std::regex_search(found->second, std::regex(condition.value));
}

} // namespace

// The text must consist only of table.insert(alsa_monitor.rules, { ... }) statements; a ';' after
// one is refused. Empty text, or text with only comments, yields an empty list rather than
// nullopt.
std::optional<std::vector<SReadRule>> ReadLuaRules(const std::string& text)
{
    std::optional<std::vector<SToken>> tokens = LuaTokens(text);
    if (!tokens)
        return std::nullopt;
    CParser parser(std::move(*tokens));
    std::vector<SReadRule> rules;
    while (!parser.AtEnd()) {
        if (!parser.Words({"table", ".", "insert", "(", "alsa_monitor", ".", "rules", ","}))
            return std::nullopt;
        const std::optional<SValue> table = parser.LuaValue();
        // The inserted value must be a table, not a string or integer.
        if (!table || table->kind != EKind::Table || !parser.Take(")"))
            return std::nullopt;
        std::optional<SReadRule> rule = LuaRule(*table);
        if (!rule)
            return std::nullopt;
        rules.push_back(std::move(*rule));
    }
    return rules;
}

// The text must be exactly one monitor.alsa.rules = [ ... ] member with no enclosing braces and
// nothing after it; braces around it, or empty text, make JsonMember fail and give nullopt.
std::optional<std::vector<SReadRule>> ReadSpaJsonRules(const std::string& text)
{
    std::optional<std::vector<SToken>> tokens = SpaJsonTokens(text);
    if (!tokens)
        return std::nullopt;
    CParser parser(std::move(*tokens));
    const auto member = parser.JsonMember();
    if (!member || !parser.AtEnd() || member->first != "monitor.alsa.rules" || !IsList(member->second))
        return std::nullopt;
    std::vector<SReadRule> rules;
    for (const auto& item : member->second.items) {
        std::optional<SReadRule> rule = JsonRule(item.second);
        if (!rule)
            return std::nullopt;
        rules.push_back(std::move(*rule));
    }
    return rules;
}

// Rules apply in order, so a later rule sees the properties set by earlier ones. A rule applies
// when any alternative has all its conditions holding: an alternative with no conditions always
// holds, while a rule with no alternatives never applies.
std::map<std::string, std::string> ApplyRules(const std::vector<SReadRule>& rules,
                                              std::map<std::string, std::string> properties)
{
    for (const SReadRule& rule : rules) {
        bool matched = false;
        for (const auto& alternative : rule.alternatives) {
            bool all = true;
            for (const SReadCondition& condition : alternative)
                all = all && Holds(condition, properties);
            matched = matched || all;
        }
        if (matched) {
            for (const auto& [key, value] : rule.properties)
                properties[key] = value;
        }
    }
    return properties;
}

} // namespace usbd_test
