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

void StartUp(benchmark::State& state, const char* program)
{
    long peakKb = 0;
    for (auto _ : state) {
        const ProbeResult result = RunProbe(program);
        state.SetIterationTime(result.seconds);
        peakKb = std::max(peakKb, result.peakKb);
    }
    state.counters["VmHWM_kB"] = static_cast<double>(peakKb);
}

void BM_PanelStartUp(benchmark::State& state)
{
    StartUp(state, MERLOX_PANEL_PROBE);
}
void BM_BareWindowStartUp(benchmark::State& state)
{
    StartUp(state, MERLOX_BARE_PROBE);
}
BENCHMARK(BM_BareWindowStartUp)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelStartUp)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's seconds per iteration and peak memory while printing as usual.
class CRecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const std::string name = run.run_name.function_name;
            m_seconds[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
            const auto counter = run.counters.find("VmHWM_kB");
            if (counter != run.counters.end())
                m_peakKb[name] = counter->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> m_seconds;
    std::map<std::string, double> m_peakKb;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Both probes draw on the same platform plugin; without a display that is
    // the offscreen one.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    simtest::CTempRuntimeDir runtime;
    simtest::CSimProcess sim;
    CRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const char* panel = "BM_PanelStartUp";
    const char* bare = "BM_BareWindowStartUp";
    if (reporter.m_seconds.count(panel) == 0 || reporter.m_seconds.count(bare) == 0)
        return 0;
    const double panelMs = reporter.m_seconds[panel] * 1000.0;
    const double bareMs = reporter.m_seconds[bare] * 1000.0;
    const double panelKb = reporter.m_peakKb[panel];
    const double bareKb = reporter.m_peakKb[bare];
    std::printf("start-up to the Devices page: panel %.1f ms, bare window %.1f ms, ratio %.2f (goal 1.50 or less)\n",
                panelMs, bareMs, panelMs / bareMs);
    std::printf("peak memory (VmHWM): panel %.0f kB, bare window %.0f kB, ratio %.2f (goal 1.30 or less)\n", panelKb,
                bareKb, panelKb / bareKb);
    return 0;
}
