// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary argument lists to the option matching of the command line.
//
// Input: the arguments, each ended by a NUL byte (as no argument can hold
// one); bytes after the last NUL, if any, form one more argument.
//
// Besides surviving every byte, matching must not depend on the order of the
// arguments or on the letter case of the option asked for.
#include "app/ZAV_USB_CPLApp.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> Arguments(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        arguments.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

void CheckOption(const std::vector<std::string>& arguments, const std::vector<std::string>& reversed,
                 std::string_view option, std::string_view capitals)
{
    const bool found = CZAV_USB_CPLApp::FindCommandLineOption(arguments, option);
    if (CZAV_USB_CPLApp::FindCommandLineOption(reversed, option) != found
        || CZAV_USB_CPLApp::FindCommandLineOption(arguments, capitals) != found)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> arguments = Arguments(data, size);
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    CheckOption(arguments, reversed, "-exit", "-EXIT");
    CheckOption(arguments, reversed, "-asio", "-Asio");
    CheckOption(arguments, reversed, "-hide", "-HIDE");
    // Every argument asked for as an option finds itself.
    for (const std::string& argument : arguments) {
        if (!CZAV_USB_CPLApp::FindCommandLineOption(arguments, argument))
            __builtin_trap();
    }
    return 0;
}
