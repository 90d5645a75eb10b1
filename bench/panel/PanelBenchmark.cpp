// SPDX-License-Identifier: GPL-2.0-or-later
// The panel's costs, each against a floor measured in the same run:
// - start-up to the Devices page and peak memory, against a bare Qt Widgets
//   window (the start-up benchmark's own probes, run from here);
// - one driver notification until all six pages are refreshed, with 4 devices
//   and at capacity (64 devices, 256 inputs, 256 outputs), against the
//   requests that refresh sends, replayed by a bare client (and, for
//   comparison, against as many round trips of the smallest request), round
//   by round;
// - processor time, wake-ups and driver requests while the panel sits
//   hidden, and while it sits away after showing the Settings page (whose
//   drop-out polling must pause then), against a bare Qt Widgets window
//   idling beside it; the Settings page shown shows what polling costs.
// `--idle-seconds=N` shortens the idle measurement (30 s by default).
#include "ProcessCost.h"
#include "RefreshRig.h"

#include "bench/common/CountFlag.h"
#include "bench/common/Median.h"
#include "bench/common/RequestReplay.h"

#include "driver/Drv.h"
#include "platform/InstanceChannel.h"
#include "res/Strings.h"
#include "res/resource.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/SimProcess.h"
#include "window/WindowMessage.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFewDevices = 4;
constexpr int kCapacityDevices = 64;
constexpr int kCapacityChannelsPerDevice = 4; // 64 x 4 = 256 each way
constexpr int kDefaultIdleSeconds = 30;
constexpr int kRefreshRounds = 31;
constexpr double kIdleGoalMsPer30s = 10.0;

std::unique_ptr<CRefreshRig> g_rig;

CRefreshRig& RigFor(int devices)
{
    if (!g_rig || g_rig->Devices() != devices) {
        g_rig.reset();
        g_rig = std::make_unique<CRefreshRig>(devices, devices == kCapacityDevices ? kCapacityChannelsPerDevice : 2);
    }
    return *g_rig;
}

struct SRefreshRounds {
    std::unique_ptr<bench::CRequestReplay> replay;
    std::vector<double> refresh;
    std::vector<double> replayed;
    std::vector<double> single;
};

std::map<int, SRefreshRounds> g_rounds;

// Each refresh right after its floors. Taking turns, a spell of load on the
// shared machine weighs on all alike; the ratios are taken between medians,
// which a round that happened to be delayed moves far less than a mean.
void BM_NotificationRefreshAfterItsFloor(benchmark::State& state)
{
    const int devices = static_cast<int>(state.range(0));
    CRefreshRig& rig = RigFor(devices);
    SRefreshRounds& rounds = g_rounds[devices];
    if (!rounds.replay)
        rounds.replay = std::make_unique<bench::CRequestReplay>(rig.RequestsOfOneNotification());
    std::uint32_t mode = 0;
    for (auto _ : state) {
        rounds.replayed.push_back(rounds.replay->Run());
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < rounds.replay->Size(); ++i)
            benchmark::DoNotOptimize(g_Drv.GetAsioNameMode(&mode));
        rounds.single.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        rounds.refresh.push_back(rig.NotifyAndWait());
        state.SetIterationTime(rounds.refresh.back());
    }
}

// Registered one device count at a time, so each driver is built once.
void RegisterRefreshBenchmarks()
{
    for (int devices : {kFewDevices, kCapacityDevices}) {
        benchmark::RegisterBenchmark("BM_NotificationRefreshAfterItsFloor", BM_NotificationRefreshAfterItsFloor)
            ->Arg(devices)
            ->UseManualTime()
            ->Iterations(kRefreshRounds)
            ->Unit(benchmark::kMillisecond);
    }
}

void ReportRefresh(int devices, SRefreshRounds& rounds)
{
    if (rounds.refresh.empty())
        return;
    const double refresh = bench::Median(rounds.refresh);
    const double replayed = bench::Median(rounds.replayed);
    const double single = bench::Median(rounds.single);
    const std::size_t requests = rounds.replay->Size();
    std::printf("notification to six pages refreshed, %d devices (medians of %zu rounds): %zu driver requests, "
                "%.3f ms; floor: the same requests replayed, %.3f ms; ratio %.2f (goal 1.50 or less)\n",
                devices, rounds.refresh.size(), requests, refresh * 1e3, replayed * 1e3, refresh / replayed);
    std::printf("  against %zu x the smallest request (%.2f us) = %.3f ms: ratio %.2f\n", requests,
                single / static_cast<double>(requests) * 1e6, single * 1e3, refresh / single);
}

// The start-up benchmark prints its own table and ratios.
void RunStartupBenchmark()
{
    std::fflush(stdout);
    FILE* output = popen(MERLOX_STARTUP_BENCH, "r");
    if (output == nullptr) {
        std::fprintf(stderr, "cannot run the start-up benchmark\n");
        return;
    }
    char line[512];
    while (std::fgets(line, sizeof line, output) != nullptr)
        std::fputs(line, stdout);
    if (pclose(output) != 0)
        std::fprintf(stderr, "the start-up benchmark failed\n");
}

// `program` started in the background with this process's environment and
// its error output discarded; ended when the object goes.
std::unique_ptr<e2e::CChildProcess> StartInBackground(const char* program, const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const std::string& argument : arguments)
        list.append(QString::fromStdString(argument));
    auto child = std::make_unique<e2e::CChildProcess>(QString::fromLocal8Bit(program), list,
                                                      QProcessEnvironment::systemEnvironment(), QProcess::nullDevice());
    if (!child->Started())
        throw std::runtime_error(std::string("cannot start ") + program);
    return child;
}

// Waits until the panel holds both of its driver connections (the cache and
// the listener) and has had time to paint and settle.
bool WaitForPanel(const simtest::CSimProcess& sim, e2e::CChildProcess& panel, int connectionsBefore)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline && panel.Running()) {
        if (sim.State().value("connectionsAccepted", 0) >= connectionsBefore + 2) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            return panel.Running();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// How the panel sits during an idle measurement.
struct SIdleSetUp {
    const char* what;
    std::vector<std::string> arguments;
    // Sent away through the instance channel once it runs (File > Hide): a
    // window that was shown, so its page was on screen, and then went away.
    bool hideAfterStart;
    // Whether it is meant to be quiet; the shown Settings page polls the
    // drop-outs once a second, which the measurement must be able to see.
    bool idle;
};

bool HidePanel()
{
    plat::CInstanceChannel channel;
    return channel.Connect(LoadResString(IDS_APP_TITLE).toStdString()) && channel.PostMessage(WM_COMMAND, ID_FILE_HIDE, 0);
}

void RunIdleMeasurement(const SIdleSetUp& setUp, int seconds)
{
    simtest::CSimProcess sim;
    const int connectionsBefore = sim.State().value("connectionsAccepted", 0);
    const auto panel = StartInBackground(MERLOX_CPL_PROGRAM, setUp.arguments);
    const auto bare = StartInBackground(MERLOX_IDLE_BARE_WINDOW, {});
    if (!WaitForPanel(sim, *panel, connectionsBefore) || !bare->Running()) {
        std::fprintf(stderr, "the panel did not start against the driver\n");
        return;
    }
    if (setUp.hideAfterStart) {
        if (!HidePanel()) {
            std::fprintf(stderr, "the panel could not be sent away\n");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    sim.ClearLog();
    SProcessCost panelBefore;
    SProcessCost bareBefore;
    panelBefore.Read(panel->Pid());
    bareBefore.Read(bare->Pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    SProcessCost panelAfter;
    SProcessCost bareAfter;
    if (!panelAfter.Read(panel->Pid()) || !bareAfter.Read(bare->Pid())) {
        std::fprintf(stderr, "a process ended during the idle measurement\n");
        return;
    }
    const std::size_t requests = sim.Log().size();
    const SProcessCost panelCost = panelAfter - panelBefore;
    const SProcessCost bareCost = bareAfter - bareBefore;
    const double goalMs = kIdleGoalMsPer30s * seconds / kDefaultIdleSeconds;
    std::printf("idle %d s, %s: processor %.3f ms (utime+stime %.0f ms), %lld voluntary and %lld involuntary "
                "switches, %d threads ended, %zu driver requests",
                seconds, setUp.what, panelCost.runMs, panelCost.tickMs,
                static_cast<long long>(panelCost.voluntarySwitches),
                static_cast<long long>(panelCost.involuntarySwitches), panelCost.endedThreads, requests);
    if (setUp.idle)
        std::printf(" (goal under %.1f ms, no periodic wake-up, no request)\n", goalMs);
    else
        std::printf(" (polls once a second: what a periodic wake-up looks like here)\n");
    std::printf("idle %d s, bare window: processor %.3f ms (utime+stime %.0f ms), %lld voluntary and %lld involuntary "
                "switches, %d threads ended; panel/bare processor ratio %.2f\n",
                seconds, bareCost.runMs, bareCost.tickMs, static_cast<long long>(bareCost.voluntarySwitches),
                static_cast<long long>(bareCost.involuntarySwitches), bareCost.endedThreads,
                bareCost.runMs > 0.0 ? panelCost.runMs / bareCost.runMs : 0.0);
}

void RunIdleMeasurements(int seconds)
{
    const SIdleSetUp setUps[] = {
        {"hidden panel", {"-hide"}, false, true},
        {"panel sent away from the Settings page", {"-asio"}, true, true},
        {"panel shown on the Settings page", {"-asio"}, false, false},
    };
    for (const SIdleSetUp& setUp : setUps)
        RunIdleMeasurement(setUp, seconds);
}

} // namespace

int main(int argc, char** argv)
{
    const int idleSeconds = bench::TakeCountFlag(&argc, argv, "--idle-seconds=", kDefaultIdleSeconds, 1, 600);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    simtest::CTempRuntimeDir runtime;
    RegisterRefreshBenchmarks();
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    g_rig.reset();
    for (auto& [devices, rounds] : g_rounds) {
        ReportRefresh(devices, rounds);
        rounds.replay.reset();
    }

    RunStartupBenchmark();
    RunIdleMeasurements(idleSeconds);
    benchmark::Shutdown();
    return 0;
}
