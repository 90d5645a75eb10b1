#include "sim/ServeCommand.h"

#include "sim/FileText.h"
#include "sim/PersistentState.h"
#include "sim/Scenario.h"
#include "sim/SimService.h"
#include "sim/TextLine.h"

#include <csignal>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace sim {

namespace {

constexpr const char* kUsage = "use: merlox-usb-sim serve [--scenario FILE] [--state FILE]";

SModelData LoadScenario(const std::optional<std::string>& path)
{
    if (!path)
        return CScenario::Demonstration();
    try {
        const std::optional<std::string> text = ReadFileText(*path);
        if (!text)
            throw std::runtime_error("no such file");
        return CScenario::ParseText(*text);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("scenario " + *path + ": " + error.what());
    }
}

void LoadState(const CStateFile& file, SModelData& data)
{
    try {
        const std::optional<std::string> text = file.Read();
        if (!text)
            return;
        const nlohmann::json snapshot = nlohmann::json::parse(*text, nullptr, false);
        if (snapshot.is_discarded())
            throw std::runtime_error("not valid JSON");
        CPersistentState::Apply(snapshot, data);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("state file " + file.Path() + ": " + error.what());
    }
}

} // namespace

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

    // The service takes these signals through a descriptor; blocked before
    // anything else runs, they can never end it half-way.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        SModelData data = LoadScenario(scenarioPath);
        std::optional<CStateFile> stateFile;
        if (statePath) {
            stateFile.emplace(*statePath);
            LoadState(*stateFile, data);
        }
        CSimService service(std::move(data), std::move(stateFile));
        service.Open();
        std::cout << "merlox-usb-sim: serving " << service.DevicePath() << std::endl;
        service.Run();
    } catch (const std::exception& error) {
        std::cerr << "merlox-usb-sim: " << OneLine(error.what()) << '\n';
        return 1;
    }
    return 0;
}

} // namespace sim
