#include "app/ZAV_USB_CPLApp.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct OptionCase {
    const char* name;
    const char* commandLine;
    const char* option;
    bool found;
};

void PrintTo(const OptionCase& c, std::ostream* out)
{
    *out << c.name;
}

class CommandLineTest : public testing::TestWithParam<OptionCase> {};

TEST_P(CommandLineTest, MatchesWholeWordsIgnoringAsciiCase)
{
    const OptionCase& c = GetParam();
    EXPECT_EQ(CZAV_USB_CPLApp::FindCommandLineOption(c.commandLine, c.option), c.found)
        << "command line \"" << c.commandLine << "\", option " << c.option;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    testing::Values(
        OptionCase{"Exact", "-exit", "-exit", true},
        OptionCase{"Capitals", "-EXIT", "-exit", true},
        OptionCase{"MixedCase", "-ExIt", "-exit", true},
        OptionCase{"SecondDash", "--exit", "-exit", false},
        OptionCase{"DigitAppended", "-exit1", "-exit", false},
        OptionCase{"CharacterBefore", "x-exit", "-exit", false},
        OptionCase{"Shorter", "-exi", "-exit", false},
        OptionCase{"Empty", "", "-exit", false},
        OptionCase{"OnlyWhiteSpace", " \t\n\v\f\r", "-asio", false},
        OptionCase{"AmongWords", "foo -hide bar", "-hide", true},
        OptionCase{"TabAndCarriageReturn", "foo\t-hide\rbar", "-hide", true},
        OptionCase{"VerticalTabFormFeedLineFeed", "\v\f-asio\n", "-asio", true},
        OptionCase{"Quoted", "\"-asio\"", "-asio", false},
        OptionCase{"JoinedByComma", "-asio,-hide", "-hide", false},
        // Only the six characters separate words; other bytes belong to them.
        OptionCase{"ControlByteIsNoSpace", "-asio\x1f", "-asio", false},
        OptionCase{"NoBreakSpaceIsNoSpace", "-asio\xa0-hide", "-hide", false},
        OptionCase{"AfterNonAsciiWord", "\xc3\x89-asio -asio", "-asio", true},
        // Case folding is ASCII only: a Latin-1 or UTF-8 capital is not a letter here.
        OptionCase{"NonAsciiLettersKeepTheirCase", "-\xc3\x89XIT", "-\xc3\xa9xit", false}),
    [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

} // namespace
