// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/ZAV_USB_CPLApp.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One row of the table: the row's name names the test, `arguments` stand for the words the system
// hands over already split, and `found` is what `FindCommandLineOption` must return for `option`.
struct OptionCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* option;
    bool found;
};

// Google Test finds this overload by argument-dependent lookup and prints a failing parameter as
// its row name instead of dumping the struct's bytes.
void PrintTo(const OptionCase& c, std::ostream* out)
{
    *out << c.name;
}

// Wraps each argument in double quotes and joins them with one blank, so that blanks inside a word
// and empty words stay visible in a failure message; {"foo -exit", ""} gives "foo -exit" "" with
// the quotes shown.
std::string Quoted(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments)
        text += (text.empty() ? "\"" : " \"") + argument + "\"";
    return text;
}

class CommandLineTest : public testing::TestWithParam<OptionCase> {};

// Each row is checked on its own against the arguments exactly as given, with nothing split or
// trimmed first.
TEST_P(CommandLineTest, EachArgumentIsOneWholeWordMatchedIgnoringAsciiCase)
{
    const OptionCase& c = GetParam();
    EXPECT_EQ(CZAV_USB_CPLApp::FindCommandLineOption(c.arguments, c.option), c.found)
        << "arguments " << Quoted(c.arguments) << ", option " << c.option;
}

// The last argument names each generated test after its row, so row names must stay unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    testing::Values(
        OptionCase{"Exact", {"-exit"}, "-exit", true},
        OptionCase{"Capitals", {"-EXIT"}, "-exit", true},
        OptionCase{"MixedCase", {"-ExIt"}, "-exit", true},
        OptionCase{"SecondDash", {"--exit"}, "-exit", false},
        OptionCase{"DigitAppended", {"-exit1"}, "-exit", false},
        OptionCase{"CharacterBefore", {"x-exit"}, "-exit", false},
        OptionCase{"Shorter", {"-exi"}, "-exit", false},
        OptionCase{"NoArguments", {}, "-exit", false},
        OptionCase{"EmptyArgument", {""}, "-exit", false},
        OptionCase{"OnlyWhiteSpace", {" \t\n\v\f\r"}, "-asio", false},
        OptionCase{"AmongWords", {"foo", "-hide", "bar"}, "-hide", true},
        OptionCase{"LastOfSeveral", {"-asio", "foo", "-EXIT"}, "-exit", true},
        // An argument is one word, blanks and all: the system split the words already.
        OptionCase{"BlankInsideOneArgument", {"foo -exit"}, "-exit", false},
        OptionCase{"TabAndCarriageReturnInsideOneArgument", {"foo\t-hide\rbar"}, "-hide", false},
        OptionCase{"TrailingBlank", {"-hide "}, "-hide", false},
        OptionCase{"LeadingLineFeed", {"\n-asio"}, "-asio", false},
        OptionCase{"Quoted", {"\"-asio\""}, "-asio", false},
        OptionCase{"JoinedByComma", {"-asio,-hide"}, "-hide", false},
        OptionCase{"ControlByteAppended", {"-asio\x1f"}, "-asio", false},
        OptionCase{"NoBreakSpaceBetween", {"-asio\xa0-hide"}, "-hide", false},
        OptionCase{"AfterNonAsciiWord", {"\xc3\x89-asio", "-asio"}, "-asio", true},
        // Case folding is ASCII only: a Latin-1 or UTF-8 capital is not a letter here.
        OptionCase{"NonAsciiLettersKeepTheirCase", {"-\xc3\x89XIT"}, "-\xc3\xa9xit", false}),
    [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

} // namespace
