// SPDX-License-Identifier: GPL-2.0-or-later
// merlox-usbd: the driver service for the USB sound cards of this machine.
#include "platform/DescriptorLimit.h"
#include "platform/StandardOutput.h"
#include "service/CommandClient.h"
#include "service/Service.h"
#include "service/TextLine.h"
#include "usbd/KeptState.h"
#include "usbd/SystemModel.h"

#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* kProgram = "merlox-usbd";
// The same socket name serves the running service and the command client started from main, so the
// two meet.
constexpr const char* kCommandSocket = "usbd-control";
constexpr const char* kUsage =
    "usage: merlox-usbd [--state FILE] [--proc-asound DIR]\n"
    "       merlox-usbd state | log [--clear] | quit\n"
    "Serves the driver's control device for the USB sound cards of this machine\n"
    "until SIGINT or SIGTERM. The state FILE (default $XDG_STATE_HOME/merlox-usbd/state.json)\n"
    "keeps names, ranking and settings; DIR (default /proc/asound) holds the cards' stream files.\n";

// $XDG_STATE_HOME/merlox-usbd/state.json, ~/.local/state without it; the
// folder is made private to the user.
std::string DefaultStatePath()
{
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    std::string base;
    // Only absolute paths count: a relative XDG_STATE_HOME is passed over for HOME.
    if (stateHome != nullptr && stateHome[0] == '/')
        base = stateHome;
    else if (home != nullptr && home[0] == '/')
        base = std::string(home) + "/.local/state";
    else
        throw std::runtime_error("neither XDG_STATE_HOME nor HOME names a folder: give --state FILE");
    const std::string folder = base + "/merlox-usbd";
    // Makes each ancestor in turn, for "/home/u/.local/state/merlox-usbd" first "/home", then
    // "/home/u" and so on; failures such as EEXIST are ignored, so mode 0700 applies only to
    // folders made here.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    return folder + "/state.json";
}

int Serve(const std::optional<std::string>& statePath, const std::string& procAsound)
{
    svc::CService::PrepareSignals();
    try {
        svc::CStateFile stateFile(statePath ? *statePath : DefaultStatePath());
        usbd::SKeptState kept;
        // A state file that Read reports as absent leaves the default state; a parse failure is
        // given the file's path and ends Serve through the outer catch.
        try {
            if (const std::optional<std::string> text = stateFile.Read())
                kept = usbd::SKeptState::FromText(*text);
        } catch (const std::runtime_error& error) {
            throw std::runtime_error("state file " + stateFile.Path() + ": " + error.what());
        }
        const char* configHome = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        usbd::CSystemModel model(std::move(kept), procAsound,
                                 usbd::UserConfigHome(configHome, home).value_or(std::string()));
        svc::CService service(model, kCommandSocket, std::move(stateFile));
        service.SetCommands([&model](const std::vector<std::string>& args) {
            svc::SCommandResult result;
            // Only "state" with no further argument succeeds; any other name is cut to 64
            // characters and made one line before being quoted back.
            if (args[0] == "state" && args.size() == 1) {
                result.out = model.StatePicture();
            } else {
                result.exitCode = 1;
                result.error = args[0] == "state" ? "bad arguments for state, use: state"
                                                  : "unknown command \"" + svc::OneLine(svc::Excerpt(args[0], 64)) + "\"";
            }
            return result;
        });
        // Start runs before Open, so the cards are listed and the loop joined before the device is
        // served; its udev failure lands in the catch below with exit code 1.
        model.Start(service);
        service.Open();
        // std::endl flushes, so the line shows at once even when standard output is a pipe.
        std::cout << kProgram << ": serving " << service.DevicePath() << std::endl;
        service.Run();
    } catch (const std::exception& error) {
        std::cerr << kProgram << ": " << svc::OneLine(error.what()) << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    plat::RaiseDescriptorLimit();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return plat::FinishStandardOutput(kProgram, 0);
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << kProgram << ' ' << MERLOX_VERSION << '\n';
        return plat::FinishStandardOutput(kProgram, 0);
    }
    // These words make this process a client of the running service: the arguments go over the
    // socket and the client's result becomes the exit code.
    if (!args.empty() && (args[0] == "state" || args[0] == "log" || args[0] == "quit"))
        return plat::FinishStandardOutput(kProgram, svc::CCommandClient::Run(kProgram, kCommandSocket, args));
    std::optional<std::string> statePath;
    std::optional<std::string> procAsound;
    // Arguments come in option-value pairs; an unknown option, a repeated one, a missing or empty
    // value all end with code 2, so "--state a --state b" fails at the second pair.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        std::optional<std::string>* target = args[i] == "--state"         ? &statePath
                                           : args[i] == "--proc-asound" ? &procAsound
                                                                          : nullptr;
        if (target == nullptr || target->has_value() || i + 1 >= args.size() || args[i + 1].empty()) {
            std::cerr << kProgram << ": bad arguments, see merlox-usbd --help\n";
            return 2;
        }
        *target = args[i + 1];
    }
    return Serve(statePath, procAsound.value_or("/proc/asound"));
}
