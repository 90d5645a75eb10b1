// A full refresh of the Devices page and both Channels pages with the driver
// at capacity (64 devices, 256 input and 256 output channels), against the
// floor of the same number of single driver round trips measured in the same
// run. The refresh costs one request per record by design; the ratio shows
// what the pages add on top of that.
#include "driver/Drv.h"
#include "pages/DlgPgChannels.h"
#include "pages/DlgPgDevices.h"
#include "tests/common/SimProcess.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kDevices = 64;
constexpr int kChannelsPerDirection = 4; // 64 x 4 = 256 each way

nlohmann::json CapacityScenario()
{
    nlohmann::json devices = nlohmann::json::array();
    for (int d = 0; d < kDevices; ++d) {
        nlohmann::json inputs = nlohmann::json::array();
        nlohmann::json outputs = nlohmann::json::array();
        for (int c = 0; c < kChannelsPerDirection; ++c) {
            const int channel = d * kChannelsPerDirection + c;
            inputs.push_back({{"id", 65536 + channel},
                              {"hardwareName", "Analog In " + std::to_string(c + 1)},
                              {"name", "In " + std::to_string(c + 1)}});
            outputs.push_back({{"id", 131072 + channel},
                               {"hardwareName", "Analog Out " + std::to_string(c + 1)},
                               {"name", "Out " + std::to_string(c + 1)}});
        }
        devices.push_back({{"id", 4096 + d},
                           {"name", "Merlox Studio Device " + std::to_string(d + 1)},
                           {"serial", "MX-" + std::to_string(100000 + d)},
                           {"inputs", inputs},
                           {"outputs", outputs}});
    }
    return {{"asioNameMode", 1}, {"devices", devices}};
}

struct SPages {
    QWidget window;
    CDlgPgDevices devices;
    CDlgPgChannels inputs{false};
    CDlgPgChannels outputs{true};

    SPages()
    {
        devices.Create(&window);
        inputs.Create(&window);
        outputs.Create(&window);
    }
    void RefreshAll()
    {
        devices.Refresh();
        inputs.Refresh();
        outputs.Refresh();
    }
};

SPages* g_pages = nullptr;

void BM_SingleRequest(benchmark::State& state)
{
    std::uint32_t mode = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(g_Drv.GetAsioNameMode(&mode));
}
BENCHMARK(BM_SingleRequest);

void BM_FullRefresh(benchmark::State& state)
{
    for (auto _ : state)
        g_pages->RefreshAll();
}
BENCHMARK(BM_FullRefresh);

// Keeps each benchmark's seconds per iteration while printing as usual.
class CRecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_seconds[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Seconds(const std::string& name) const
    {
        const auto it = m_seconds.find(name);
        return it == m_seconds.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    simtest::CTempRuntimeDir runtime;
    simtest::CSimProcess sim(CapacityScenario().dump());
    if (g_Drv.Open(zav::kInterfaceName) != 0) {
        std::fprintf(stderr, "cannot open the substitute driver\n");
        return 1;
    }
    auto pages = std::make_unique<SPages>();
    g_pages = pages.get();

    // The request count of one full refresh, as the driver logged it.
    sim.ClearLog();
    pages->RefreshAll();
    const std::size_t requests = sim.Log().size();
    if (requests == 0) {
        std::fprintf(stderr, "the refresh sent no requests\n");
        return 1;
    }

    CRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double single = reporter.Seconds("BM_SingleRequest");
    const double refresh = reporter.Seconds("BM_FullRefresh");
    if (single > 0.0 && refresh > 0.0) {
        const double floor = single * static_cast<double>(requests);
        std::printf("full refresh of both pages: %zu driver requests, %.3f ms; floor %zu x %.2f us = %.3f ms; "
                    "ratio %.2f (goal 2.00 or less)\n",
                    requests, refresh * 1e3, requests, single * 1e6, floor * 1e3, refresh / floor);
    }

    g_pages = nullptr;
    pages.reset();
    g_Drv.Close();
    benchmark::Shutdown();
    return 0;
}
