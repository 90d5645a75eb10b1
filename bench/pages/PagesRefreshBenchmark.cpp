// SPDX-License-Identifier: GPL-2.0-or-later
// A full refresh of the Devices page and both Channels pages with the driver
// at capacity (64 devices, 256 input and 256 output channels), against the
// floor of its own requests: the same requests in the same order, replayed
// by a bare client, round by round in the same run. The refresh costs one
// request per record by design; the ratio shows what the pages add on top of
// that. For comparison it also gives the refresh against as many round trips
// of the smallest request.
#include "bench/common/Median.h"
#include "bench/common/RequestReplay.h"
#include "driver/Drv.h"
#include "pages/DlgPgChannels.h"
#include "pages/DlgPgDevices.h"
#include "tests/common/SimProcess.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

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
std::unique_ptr<bench::CRequestReplay> g_replay;
std::vector<double> g_refreshSeconds;
std::vector<double> g_replaySeconds;
std::vector<double> g_singleSeconds;

double SecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each full refresh right after its floors. Taking turns, a spell of load on
// the shared machine weighs on all alike; the ratios are taken between
// medians, which a round that happened to be delayed moves far less than a
// mean.
void BM_FullRefreshAfterItsFloor(benchmark::State& state)
{
    std::uint32_t mode = 0;
    for (auto _ : state) {
        g_replaySeconds.push_back(g_replay->Run());
        g_singleSeconds.push_back(SecondsOf([&] {
            for (std::size_t i = 0; i < g_replay->Size(); ++i)
                benchmark::DoNotOptimize(g_Drv.GetAsioNameMode(&mode));
        }));
        g_refreshSeconds.push_back(SecondsOf([] { g_pages->RefreshAll(); }));
        state.SetIterationTime(g_refreshSeconds.back());
    }
}
BENCHMARK(BM_FullRefreshAfterItsFloor)->UseManualTime()->Iterations(31)->Unit(benchmark::kMillisecond);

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

    // The requests of one full refresh, as the driver logged them.
    sim.ClearLog();
    pages->RefreshAll();
    g_replay = std::make_unique<bench::CRequestReplay>(sim.Log());
    const std::size_t requests = g_replay->Size();
    if (requests == 0) {
        std::fprintf(stderr, "the refresh sent no requests\n");
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();

    if (!g_refreshSeconds.empty()) {
        const double refresh = bench::Median(g_refreshSeconds);
        const double replay = bench::Median(g_replaySeconds);
        const double single = bench::Median(g_singleSeconds);
        std::printf("full refresh of both pages (medians of %zu rounds): %zu driver requests, %.3f ms; floor: the same "
                    "requests replayed, %.3f ms; ratio %.2f (goal 1.50 or less)\n",
                    g_refreshSeconds.size(), requests, refresh * 1e3, replay * 1e3, refresh / replay);
        std::printf("  against %zu x the smallest request (%.2f us) = %.3f ms: ratio %.2f\n", requests,
                    single / static_cast<double>(requests) * 1e6, single * 1e3, refresh / single);
    }

    g_replay.reset();
    g_pages = nullptr;
    pages.reset();
    g_Drv.Close();
    benchmark::Shutdown();
    return 0;
}
