// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/DescriptorLimit.h"
#include "platform/StandardOutput.h"
#include "service/CommandClient.h"
#include "service/RequestLog.h"
#include "sim/CommandProcessor.h"
#include "sim/ServeCommand.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: merlox-usb-sim serve [--scenario FILE] [--state FILE]\n"
    "       merlox-usb-sim state | log [--clear] | plug ID | unplug ID | stream start|stop\n"
    "       merlox-usb-sim dropouts add N | notify TYPE | fail CODE STATUS [COUNT [SKIP]] | quit\n"
    "The state FILE is a regular file of its own: not a symbolic link, not the scenario.\n";

void PrintUsage()
{
    // The limits are read from svc::CRequestLog's constants, so the help text follows them; the
    // input limit is shown in whole MiB, rounded down by integer division.
    std::cout << kUsage << "log lists at most the " << svc::CRequestLog::kMaxEntries
              << " most recent requests, with at most " << svc::CRequestLog::kMaxInputBytes / (1024 * 1024)
              << " MiB of their input in all,\nand goes out as it is read.\n";
}

} // namespace

int main(int argc, char** argv)
{
    plat::RaiseDescriptorLimit();
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Help only when it is the sole argument, so "serve --help" goes on to the serve command.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        PrintUsage();
        // The value FinishStandardOutput returns becomes the exit status.
        return plat::FinishStandardOutput("merlox-usb-sim", 0);
    }
    if (!args.empty() && args[0] == "serve")
        return sim::CServeCommand::Run(args);
    // Any other first word the command processor accepts is handed, with all arguments, to the
    // command client under the name "sim-control".
    if (!args.empty() && sim::CCommandProcessor::IsCommand(args[0]))
        return plat::FinishStandardOutput("merlox-usb-sim",
                                          svc::CCommandClient::Run("merlox-usb-sim", "sim-control", args));
    // No argument and an unrecognised first word share exit status 2; the message goes to stderr,
    // so stdout stays empty.
    std::cerr << "merlox-usb-sim: " << (args.empty() ? "no command given" : "unknown command")
              << ", see merlox-usb-sim --help\n";
    return 2;
}
