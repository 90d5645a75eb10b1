// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/TerminalCommand.h"

#include "app/DiagnosticsReport.h"
#include "driver/Drv.h"
#include "platform/StandardOutput.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

// The program's name, handed to FinishStandardOutput with each exit status.
constexpr const char* kProgram = "merlox-usb-cpl";

constexpr const char* kUsage =
    "Usage: merlox-usb-cpl [-hide] [-asio] [-exit]\n"
    "       merlox-usb-cpl --diagnostics | --version | --help\n"
    "\n"
    "The control panel of the Merlox USB audio interface driver.\n"
    "\n"
    "  -hide          start with only the notification-area icon showing\n"
    "  -asio          open the Settings page, in the running panel if there is one\n"
    "  -exit          end the running panel\n"
    "  --diagnostics  print the versions, devices and settings of the driver\n"
    "  --version      print the version\n"
    "  -h, --help     print this help\n";

// The search starts at 1, which skips the program path. Matching is exact and case-sensitive,
// unlike FindCommandLineOption.
bool HasArgument(int argc, char** argv, const char* word)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && std::strcmp(argv[i], word) == 0)
            return true;
    }
    return false;
}

int PrintDiagnostics(int argc, char** argv)
{
    // A QCoreApplication needs no display, and the report's platform line then comes from the
    // environment variables.
    QCoreApplication app(argc, argv);
    // A driver that cannot be opened is reported line by line like any
    // other value it does not give, and in the exit status.
    const std::uint32_t opened = g_Drv.Open(zav::kInterfaceName);
    const QByteArray report = CDiagnosticsReport::Build().toUtf8();
    // The driver is closed once the report text is complete and before anything is written.
    g_Drv.Close();
    std::fwrite(report.constData(), 1, static_cast<std::size_t>(report.size()), stdout);
    // The exit status is 1 when the driver could not be opened, even though the report is still
    // printed.
    return plat::FinishStandardOutput(kProgram, opened == 0 ? 0 : 1);
}

} // namespace

std::optional<int> RunTerminalCommand(int argc, char** argv)
{
    // Help is checked before version and diagnostics: "--version --help" prints the help.
    if (HasArgument(argc, argv, "--help") || HasArgument(argc, argv, "-h")) {
        std::fputs(kUsage, stdout);
        return plat::FinishStandardOutput(kProgram, 0);
    }
    if (HasArgument(argc, argv, "--version")) {
        // MERLOX_VERSION is joined to the surrounding literals at compile time.
        std::fputs("merlox-usb-cpl " MERLOX_VERSION "\n", stdout);
        return plat::FinishStandardOutput(kProgram, 0);
    }
    if (HasArgument(argc, argv, "--diagnostics"))
        return PrintDiagnostics(argc, argv);
    // With no terminal option present, the caller goes on to start the panel.
    return std::nullopt;
}
