// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up of the panel, from process start to its main window showing the
// Devices page, and its resident memory one second later, against a bare Qt
// Widgets window built in the same tree (the floor). Both run as fresh
// processes, taking turns, on two platforms in the same run: a private X
// display with a tray host, as users run the panel, and the offscreen
// platform. The panel talks to the substitute driver's demonstration devices.
// `--starts=N` sets the starts of each program on each platform (15 by default).
#include "bench/common/CountFlag.h"
#include "bench/common/Median.h"
#include "tests/common/SimProcess.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/DesktopSession.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultStarts = 15;
constexpr int kReportTimeoutMs = 20000;

struct ProbeResult {
    double ms;
    double residentKb;
    double peakKb;
};

// The next line of the probe's output, or empty once it ends or the time is up.
QByteArray ReadLine(QProcess& process, const QDeadlineTimer& deadline)
{
    while (!process.canReadLine()) {
        if (deadline.hasExpired() || !process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return {};
    }
    return process.readLine(64).trimmed();
}

ProbeResult RunProbe(const char* program, const QProcessEnvironment& environment)
{
    const auto start = std::chrono::steady_clock::now();
    e2e::CChildProcess probe(QString::fromLocal8Bit(program), {}, environment);
    const QDeadlineTimer deadline(kReportTimeoutMs);
    if (!probe.Started() || ReadLine(probe.Process(), deadline) != "shown")
        throw std::runtime_error(std::string(program) + " did not show its window");
    const auto shown = std::chrono::steady_clock::now();
    long residentKb = -1;
    long peakKb = -1;
    const QByteArray memory = ReadLine(probe.Process(), deadline);
    if (std::sscanf(memory.constData(), "resident %ld %ld", &residentKb, &peakKb) != 2 || residentKb <= 0)
        throw std::runtime_error(std::string(program) + " did not report its memory");
    probe.WaitFinished(kReportTimeoutMs);
    return {std::chrono::duration<double, std::milli>(shown - start).count(), static_cast<double>(residentKb),
            static_cast<double>(peakKb)};
}

struct Platform {
    const char* name;
    QProcessEnvironment environment;
    std::vector<ProbeResult> panel;
    std::vector<ProbeResult> bare;
};

// Each start of the panel right after one of the bare window, so that a spell
// of load on the shared machine slows both alike; the ratios are taken
// between medians, which a start that happened to be delayed moves far less
// than a mean.
void BM_PanelStartUpAfterBareWindow(benchmark::State& state, Platform* platform)
{
    for (auto _ : state) {
        platform->bare.push_back(RunProbe(MERLOX_BARE_PROBE, platform->environment));
        platform->panel.push_back(RunProbe(MERLOX_PANEL_PROBE, platform->environment));
        state.SetIterationTime(platform->panel.back().ms / 1000.0);
    }
}

double Median(const std::vector<ProbeResult>& starts, double ProbeResult::*value)
{
    std::vector<double> values;
    for (const ProbeResult& start : starts)
        values.push_back(start.*value);
    return bench::Median(values);
}

void Report(const Platform& platform)
{
    if (platform.panel.empty() || platform.bare.empty())
        return;
    const double panelMs = Median(platform.panel, &ProbeResult::ms);
    const double bareMs = Median(platform.bare, &ProbeResult::ms);
    const double panelKb = Median(platform.panel, &ProbeResult::residentKb);
    const double bareKb = Median(platform.bare, &ProbeResult::residentKb);
    const double panelPeakKb = Median(platform.panel, &ProbeResult::peakKb);
    const double barePeakKb = Median(platform.bare, &ProbeResult::peakKb);
    std::printf("%s: start-up to the Devices page (median of %zu starts): panel %.1f ms, bare window %.1f ms, "
                "ratio %.2f (goal 1.20 or less)\n",
                platform.name, platform.panel.size(), panelMs, bareMs, panelMs / bareMs);
    std::printf("%s: resident memory 1 s after the window showed (VmRSS, median): panel %.0f kB, bare window %.0f kB, "
                "ratio %.2f (goal 1.20 or less); peak (VmHWM) %.0f kB and %.0f kB, ratio %.2f\n",
                platform.name, panelKb, bareKb, panelKb / bareKb, panelPeakKb, barePeakKb, panelPeakKb / barePeakKb);
}

} // namespace

int main(int argc, char** argv)
{
    const int starts = bench::TakeCountFlag(&argc, argv, "--starts=", kDefaultStarts, 1, 1000);
    // The child processes are driven through QProcess, which wants an
    // application object; its loop never runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    simtest::CTempRuntimeDir runtime;
    try {
        simtest::CSimProcess sim;
        const e2e::CDesktopSession desktop(QStringLiteral(MERLOX_ARTIFACTS_DIR));
        Platform x11{"X11 (Xvfb, tray host)", desktop.Environment(), {}, {}};
        Platform offscreen{"offscreen", QProcessEnvironment::systemEnvironment(), {}, {}};
        offscreen.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (Platform* platform : {&x11, &offscreen}) {
            benchmark::RegisterBenchmark("BM_PanelStartUpAfterBareWindow", BM_PanelStartUpAfterBareWindow, platform)
                ->Name(std::string("BM_PanelStartUpAfterBareWindow/") + (platform == &x11 ? "x11" : "offscreen"))
                ->UseManualTime()
                ->Iterations(starts)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RunSpecifiedBenchmarks();
        Report(x11);
        Report(offscreen);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
