// Start-up of the panel, from process start to its main window painting the
// Devices page, and its peak memory, against a bare Qt Widgets window built
// in the same tree (the floor). Both run as fresh processes on the same
// platform plugin; the panel talks to the substitute driver's demonstration
// devices.
#include "tests/common/SimProcess.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ProbeResult {
    double seconds;
    long peakKb;
};

ProbeResult RunProbe(const char* program)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    char* const argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string line;
    char c;
    while (spawned == 0 && line.size() < 64 && read(pipeFds[0], &c, 1) == 1 && c != '\n')
        line += c;
    const auto end = std::chrono::steady_clock::now();
    close(pipeFds[0]);
    int status = 0;
    if (spawned == 0)
        waitpid(pid, &status, 0);
    long peakKb = -1;
    if (spawned != 0 || std::sscanf(line.c_str(), "shown %ld", &peakKb) != 1)
        throw std::runtime_error(std::string(program) + " did not report its window");
    return {std::chrono::duration<double>(end - start).count(), peakKb};
}

// Every start of each program. The two take turns, so a spell of load on the
// shared machine slows both alike, and the ratios are taken between medians,
// which a start that happened to be delayed moves far less than a mean.
std::map<std::string, std::vector<ProbeResult>> g_starts;

// Times the panel's starts (the reported time), each right after a start of
// the bare window.
void BM_PanelStartUpAfterBareWindow(benchmark::State& state)
{
    for (auto _ : state) {
        g_starts[MERLOX_BARE_PROBE].push_back(RunProbe(MERLOX_BARE_PROBE));
        const ProbeResult panel = RunProbe(MERLOX_PANEL_PROBE);
        g_starts[MERLOX_PANEL_PROBE].push_back(panel);
        state.SetIterationTime(panel.seconds);
    }
}
BENCHMARK(BM_PanelStartUpAfterBareWindow)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

template <typename Value>
double Median(const std::vector<ProbeResult>& starts, Value value)
{
    std::vector<double> values;
    for (const ProbeResult& start : starts)
        values.push_back(static_cast<double>(value(start)));
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Both probes draw on the same platform plugin; without a display that is
    // the offscreen one.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    simtest::CTempRuntimeDir runtime;
    simtest::CSimProcess sim;
    benchmark::RunSpecifiedBenchmarks();

    const std::vector<ProbeResult>& panel = g_starts[MERLOX_PANEL_PROBE];
    const std::vector<ProbeResult>& bare = g_starts[MERLOX_BARE_PROBE];
    if (panel.empty() || bare.empty())
        return 0;
    const auto milliseconds = [](const ProbeResult& start) { return start.seconds * 1000.0; };
    const auto peakKb = [](const ProbeResult& start) { return start.peakKb; };
    const double panelMs = Median(panel, milliseconds);
    const double bareMs = Median(bare, milliseconds);
    const double panelKb = Median(panel, peakKb);
    const double bareKb = Median(bare, peakKb);
    std::printf("start-up to the Devices page (median of %zu starts): panel %.1f ms, bare window %.1f ms, "
                "ratio %.2f (goal 1.50 or less)\n",
                panel.size(), panelMs, bareMs, panelMs / bareMs);
    std::printf("peak memory (VmHWM, median): panel %.0f kB, bare window %.0f kB, ratio %.2f (goal 1.30 or less)\n",
                panelKb, bareKb, panelKb / bareKb);
    return 0;
}
