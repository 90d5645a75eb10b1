// SPDX-License-Identifier: GPL-2.0-or-later
// Metadata texts as other programs may write them.
#include "usbd/PipeWireText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using usbd::ParseDefaultNode;
using usbd::ParseRateList;
using usbd::ParseUnsigned;

// Only decimal digits are accepted, with whitespace around them allowed (" 256\n"), and within 32
// bits: 4294967295 is accepted and one more is refused.
TEST(PipeWireTextTest, NumbersAreReadStrictly)
{
    const struct {
        std::string text;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"48000", 48000U},
        {" 256\n", 256U},
        {"0", 0U},
        {"4294967295", 4294967295U},
        {"4294967296", std::nullopt},
        {"99999999999", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {"48k", std::nullopt},
        {"48 000", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {std::string("48\0" "00", 5), std::nullopt},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(ParseUnsigned(testCase.text), testCase.expected) << testCase.text;
}

// The list must be bracketed and may be separated by spaces or commas; it may hold only bare
// unsigned numbers, with no nesting and no objects.
TEST(PipeWireTextTest, RateListsAreReadStrictlyAndWrittenAsPipeWireWritesThem)
{
    using Rates = std::vector<std::uint32_t>;
    const struct {
        std::string text;
        std::optional<Rates> expected;
    } cases[] = {
        {"[ 48000 ]", Rates{48000}},
        {"[ 44100 48000 96000 ]", Rates{44100, 48000, 96000}},
        {"[44100,48000]", Rates{44100, 48000}},
        {"[ ]", Rates{}},
        {"48000", std::nullopt},
        {"[ 44100 \"48000\" ]", std::nullopt},
        {"[ 44100 -1 ]", std::nullopt},
        {"[ 44100 [ 48000 ] ]", std::nullopt},
        {"{ \"rate\": 48000 }", std::nullopt},
        {"[ 44100 48000", std::nullopt},
        {"", std::nullopt},
        {"[" + std::string(40, '1') + "]", std::nullopt},
        {"[" + [] { std::string many; for (int i = 0; i < 33; ++i) many += " 48000"; return many; }() + " ]",
         std::nullopt},
        {"[ " + std::string(2000, ' ') + "48000 ]", std::nullopt},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(ParseRateList(testCase.text), testCase.expected) << testCase.text;

    // Written in the same "[ a b ]" form the daemon shows for the allowed rates, and read back
    // unchanged.
    EXPECT_EQ(usbd::FormatRateList({44100, 48000}), "[ 44100 48000 ]");
    EXPECT_EQ(ParseRateList(usbd::FormatRateList({44100, 48000})), (Rates{44100, 48000}));
}

// Each name is formatted as JSON and parsed back. The value never holds a raw newline, and the
// name comes back byte for byte, even when it is empty or holds control characters or UTF-8.
TEST(PipeWireTextTest, DefaultNodeNamesSurviveTheRoundTripThroughJson)
{
    const std::string names[] = {
        "alsa_output.usb-Example_Audio_4x4_SN0042-00.pro-output-0",
        "quote \" and backslash \\ inside",
        "tab\tnewline\ncontrol\x01",
        "UTF-8 \xc3\xa9\xe2\x82\xac",
        "",
    };
    for (const std::string& name : names) {
        const std::string value = usbd::FormatDefaultNode(name);
        EXPECT_EQ(value.find('\n'), std::string::npos) << value;
        EXPECT_EQ(ParseDefaultNode(value), name) << value;
    }
}

// Only a top-level "name" string counts: the nested "name" inside "other" is skipped. Any other
// type, an unterminated string, or an escaped closing quote gives no name.
TEST(PipeWireTextTest, MalformedDefaultValuesHaveNoName)
{
    const struct {
        std::string text;
        std::optional<std::string> expected;
    } cases[] = {
        {R"({ "name": "a" })", "a"},
        {R"({ "other": { "name": "x" }, "name": "b" })", "b"},
        {R"({"name":"c"})", "c"},
        {R"({ "name": 5 })", std::nullopt},
        {R"({ "name": null })", std::nullopt},
        {R"({ "nom": "a" })", std::nullopt},
        {R"([ "name", "a" ])", std::nullopt},
        {R"("a")", std::nullopt},
        {R"({ "name": "unterminated )", std::nullopt},
        {R"({ "name": "unterminated })", std::nullopt},
        {R"({ "name": "escaped end\" })", std::nullopt},
        {R"({ "name": "backslash at the end\\" })", "backslash at the end\\"},
        {R"({ "name": "\u00e9" })", "\xc3\xa9"},
        {"", std::nullopt},
        {"{ \"name\": \"" + std::string(2000, 'x') + "\" }", std::nullopt},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(ParseDefaultNode(testCase.text), testCase.expected) << testCase.text;
}

} // namespace
