#include "app/ZAV_USB_CPLApp.h"

#include <gtest/gtest.h>

namespace {

struct OptionCase {
    const char* commandLine;
    const char* option;
    bool found;
};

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
        OptionCase{"-exit", "-exit", true},
        OptionCase{"-EXIT", "-exit", true},
        OptionCase{"-ExIt", "-exit", true},
        OptionCase{"--exit", "-exit", false},
        OptionCase{"-exit1", "-exit", false},
        OptionCase{"x-exit", "-exit", false},
        OptionCase{"-exi", "-exit", false},
        OptionCase{"", "-exit", false},
        OptionCase{" \t\n\v\f\r", "-asio", false},
        OptionCase{"foo -hide bar", "-hide", true},
        OptionCase{"foo\t-hide\rbar", "-hide", true},
        OptionCase{"\v\f-asio\n", "-asio", true},
        OptionCase{"\"-asio\"", "-asio", false},
        OptionCase{"-asio,-hide", "-hide", false},
        // Only the six characters separate words; other bytes belong to them.
        OptionCase{"-asio\x1f", "-asio", false},
        OptionCase{"-asio\xa0-hide", "-hide", false},
        OptionCase{"\xc3\x89-asio -asio", "-asio", true},
        // Case folding is ASCII only: a Latin-1 or UTF-8 capital is not a letter here.
        OptionCase{"-\xc3\x89XIT", "-\xc3\xa9xit", false}));

} // namespace
