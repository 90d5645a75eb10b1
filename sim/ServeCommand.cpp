// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/ServeCommand.h"

#include "platform/UniqueFd.h"
#include "service/FileText.h"
#include "service/Service.h"
#include "service/TextLine.h"
#include "sim/CommandProcessor.h"
#include "sim/JsonFields.h"
#include "sim/PersistentState.h"
#include "sim/Scenario.h"
#include "sim/SimModel.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace sim {

namespace {

constexpr const char* kUsage = "use: merlox-usb-sim serve [--scenario FILE] [--state FILE]";

// Without a path, the built-in set is used. A missing file and every parse error, CScenarioError
// included since it derives from runtime_error, are rethrown with the path in front.
SModelData LoadScenario(const std::optional<std::string>& path)
{
    if (!path)
        return CScenario::Demonstration();
    try {
        const std::optional<std::string> text = svc::ReadFileText(*path);
        if (!text)
            throw std::runtime_error("no such file");
        return CScenario::ParseText(*text);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("scenario " + *path + ": " + error.what());
    }
}

// Both paths name one file, however they are spelt (a link, another path to
// the same folder, a hard link). The state path itself is not followed: a
// link there is refused on its own.
bool SameFile(const std::string& statePath, const std::string& scenarioPath)
{
    // lstat leaves a link at the state path as its own inode, while stat follows links in the
    // scenario path. Both calls must succeed for a match.
    struct stat state {};
    struct stat scenario {};
    return lstat(statePath.c_str(), &state) == 0 && stat(scenarioPath.c_str(), &scenario) == 0
        && state.st_dev == scenario.st_dev && state.st_ino == scenario.st_ino;
}

// When Read returns nothing, the scenario values stand unchanged. Any error is rethrown with the
// state file's path in front.
void LoadState(const svc::CStateFile& file, const std::optional<std::string>& scenarioPath, SModelData& data)
{
    try {
        // The state file is rewritten at start: given the scenario, it would
        // overwrite it.
        if (scenarioPath && SameFile(file.Path(), *scenarioPath))
            throw std::runtime_error("is the scenario file; give the state a file of its own");
        const std::optional<std::string> text = file.Read();
        if (!text)
            return;
        CPersistentState::Apply(fields::ParseDocument(*text), data);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("state file " + file.Path() + ": " + error.what());
    }
}

} // namespace

// Options are read in pairs from index 1. Each option may appear only once and needs a non-empty
// value; anything else exits with 2, so "serve --state a --state b" is refused. Runtime failures
// exit with 1 instead.
int CServeCommand::Run(const std::vector<std::string>& args)
{
    std::optional<std::string> scenarioPath;
    std::optional<std::string> statePath;
    for (std::size_t i = 1; i < args.size(); i += 2) {
        std::optional<std::string>* target = args[i] == "--scenario" ? &scenarioPath
                                           : args[i] == "--state"    ? &statePath
                                                                     : nullptr;
        if (target == nullptr || target->has_value() || i + 1 >= args.size() || args[i + 1].empty()) {
            std::cerr << "merlox-usb-sim: bad arguments for serve, " << kUsage << '\n';
            return 2;
        }
        *target = args[i + 1];
    }

    svc::CService::PrepareSignals();

    try {
        SModelData data = LoadScenario(scenarioPath);
        std::optional<svc::CStateFile> stateFile;
        if (statePath) {
            stateFile.emplace(*statePath);
            LoadState(*stateFile, scenarioPath, data);
        }
        // The model, the service and the command processor live until the end of this try block.
        // The callbacks hold them by reference, so they stay valid while Run executes.
        CSimModel model(std::move(data));
        svc::CService service(model, "sim-control", std::move(stateFile));
        CCommandProcessor commands(model, service.Dispatcher());
        service.SetCommands([&](const std::vector<std::string>& words) {
            return commands.Run(words, service.ConnectionsAccepted());
        });
        // Drop-outs are counted once a second while the buffer is too small.
        const plat::CUniqueFd timer(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
        // The first expiry comes after one second, and later ones follow every second after that.
        const itimerspec everySecond {{1, 0}, {1, 0}};
        if (!timer.Valid() || timerfd_settime(timer.Get(), 0, &everySecond, nullptr) != 0)
            throw std::runtime_error(std::string("cannot set up the timer: ") + std::strerror(errno));
        service.Watch(timer.Get(), POLLIN, [&](short) {
            std::uint64_t expirations = 0;
            // The read returns how many seconds have passed since the last read, so missed
            // expirations reach Tick together. A short or failed read skips the tick.
            if (read(timer.Get(), &expirations, sizeof expirations) == sizeof expirations)
                model.Tick(expirations);
        });
        service.Open();
        std::cout << "merlox-usb-sim: serving " << service.DevicePath() << std::endl;
        service.Run();
    } catch (const std::exception& error) {
        // OneLine keeps a multi-line message on a single line of the error output.
        std::cerr << "merlox-usb-sim: " << svc::OneLine(error.what()) << '\n';
        return 1;
    }
    return 0;
}

} // namespace sim
