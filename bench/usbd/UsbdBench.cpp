// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux driver service against its floors, each measured in the same run:
// - a refresh's requests through merlox-usbd (a umockdev card, a private
//   PipeWire) against the same requests through the substitute driver,
//   timed in alternation (`ratio`: the service's time over the floor's);
// - a quantum another program forces with pw-metadata until the registered
//   panel's event is set, against pw-metadata's own run (`ratio`);
// - an idle service with a card and a registered client: its wake-ups over
//   `--idle-seconds` (default 30), beside PipeWire's own.
#include "bench/common/CountFlag.h"
#include "bench/common/Median.h"
#include "driver/control_interface.h"
#include "platform/UniqueFd.h"
#include "tests/common/PipeWireProcess.h"
#include "tests/common/SimProcess.h"
#include "tests/common/WireClient.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The parent's environment, XDG_RUNTIME_DIR included, handed to posix_spawnp so that umockdev-run
// and the service inherit it.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Each timed sample covers 20 refreshes, so a sample of 0.01 s reports 0.01 / 20 * 1e6 = 500 us
// per refresh.
constexpr int kRoundsPerIteration = 20;
// Set from --idle-seconds in main before any benchmark runs; BM_Idle sleeps this long.
int g_idleSeconds = 30;

double SecondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// merlox-usbd under umockdev's preload with the recorded 2x2 interface, in
// the namespace of the PipeWire the caller started.
class CUsbdUnderTestBed {
public:
    // The folder sits under XDG_RUNTIME_DIR, which must be set. The constructor returns only once
    // the service answers a device-list request, and throws otherwise.
    CUsbdUnderTestBed() : m_folder(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/usbd-bench")
    {
        // mkdir results are not checked, so a folder left by an earlier run is reused. The
        // recording is copied to card1/stream0 under the folder that is handed to --proc-asound.
        mkdir(m_folder.c_str(), 0700);
        mkdir((m_folder + "/card1").c_str(), 0700);
        std::ifstream recording(MERLOX_USBD_RECORDING);
        std::ofstream(m_folder + "/card1/stream0") << recording.rdbuf();
        // The argv entries point into words, which must outlive the spawn call below.
        const std::vector<std::string> words = {"umockdev-run", "--device", MERLOX_USBD_TESTBED, "--",
                                                MERLOX_USBD_PATH, "--state", m_folder + "/state.json",
                                                "--proc-asound", m_folder};
        std::vector<char*> argv;
        for (const std::string& word : words)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        // posix_spawnp finds umockdev-run on PATH. The service is started as the program after the
        // -- separator.
        if (posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start umockdev-run");
        // Up to 200 tries 50 ms apart, about 10 s plus request time. A try fails by throwing, for
        // instance while the device path does not exist yet, or by a status other than
        // ERROR_SUCCESS.
        for (int i = 0; i < 200; ++i) {
            try {
                simtest::CWireClient probe(DevicePath());
                if (probe.Request(IOCTL_ZAV_USB_GET_DEVICE_LIST, sizeof(_ZAV_USB_DEVICE_LIST)).status == ERROR_SUCCESS)
                    return;
            } catch (const std::runtime_error&) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error("merlox-usbd did not answer");
    }
    ~CUsbdUnderTestBed()
    {
        // SIGTERM goes to the process group with that id and to umockdev-run itself. waitpid then
        // reaps umockdev-run so that no zombie is left behind.
        kill(-m_pid, SIGTERM);
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }

    static std::string DevicePath()
    {
        return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/merlox-usb/dev/" + zav::kInterfaceName;
    }
    // The service itself: umockdev-run's only child.
    pid_t ServicePid() const
    {
        // The main thread's children file lists child pids separated by spaces. The first one is
        // read; 0 comes back when there is none or the file cannot be read.
        std::ifstream children("/proc/" + std::to_string(m_pid) + "/task/" + std::to_string(m_pid) + "/children");
        pid_t child = 0;
        children >> child;
        return child;
    }

private:
    std::string m_folder;
    pid_t m_pid = -1;
};

// One refresh of the Devices, Synchronisation, Settings and Streams pages'
// reads; false when one fails.
bool Refresh(simtest::CWireClient& client)
{
    // The list's first device is the one the per-device reads ask about. An empty list fails the
    // refresh.
    const auto list = simtest::CWireClient::As<_ZAV_USB_DEVICE_LIST>(
        client.Request(IOCTL_ZAV_USB_GET_DEVICE_LIST, sizeof(_ZAV_USB_DEVICE_LIST)));
    if (list.DeviceCount == 0)
        return false;
    const std::uint32_t id = list.DeviceIds[0];
    // Each row pairs a request code with the size of its answer. These requests send the device id
    // as input.
    const std::uint32_t perDevice[][2] = {
        {IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES, sizeof(_ZAV_USB_DEVICE_PROPERTIES)},
        {IOCTL_ZAV_USB_GET_DEVICE_SYNCH_MODE_INFO, sizeof(_ZAV_USB_DEVICE_SYNCH_MODE_INFO)},
        {IOCTL_ZAV_USB_GET_STREAM_INFO, sizeof(_ZAV_USB_STREAM_INFO)},
    };
    for (const auto& [code, size] : perDevice) {
        if (client.Request(code, &id, sizeof id, size).status != ERROR_SUCCESS)
            return false;
    }
    // These requests take no input.
    const std::uint32_t global[][2] = {
        {IOCTL_ZAV_USB_GET_CHANNEL_LIST, sizeof(_ZAV_USB_CHANNEL_LIST)},
        {IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO, sizeof(_ZAV_USB_SAMPLING_RATE_INFO)},
        {IOCTL_ZAV_USB_GET_SAMPLING_RATE_MODE, sizeof(_ZAV_USB_SETTING_VALUE)},
        {IOCTL_ZAV_USB_GET_STREAMING_MODE, sizeof(std::uint32_t)},
        {IOCTL_ZAV_USB_GET_ASIO_BUFFER_SIZE, sizeof(std::uint32_t)},
        {IOCTL_ZAV_USB_GET_ASIO_STATISTICS, sizeof(_ZAV_USB_ASIO_STATISTICS)},
    };
    for (const auto& [code, size] : global) {
        if (client.Request(code, size).status != ERROR_SUCCESS)
            return false;
    }
    return true;
}

void BM_RefreshRoundTrips(benchmark::State& state)
{
    // PipeWire starts first because the service runs in its namespace. Both clients connect before
    // the loop, so connecting stays outside the timed samples.
    pwtest::CPipeWireProcess pipeWire;
    CUsbdUnderTestBed usbd;
    simtest::CWireClient service(CUsbdUnderTestBed::DevicePath());
    simtest::CTempRuntimeDir simRuntime;
    simtest::CSimProcess sim;
    simtest::CWireClient substitute(simtest::CSimProcess::DevicePath());

    std::vector<double> serviceSeconds;
    std::vector<double> floorSeconds;
    // Service and substitute are timed back to back in each iteration, so load from elsewhere hits
    // both alike. ok is shared between the two: after a failure, the remaining loop runs no rounds
    // and the benchmark stops with an error.
    for (auto _ : state) {
        bool ok = true;
        serviceSeconds.push_back(SecondsOf([&] {
            for (int i = 0; i < kRoundsPerIteration && ok; ++i)
                ok = Refresh(service);
        }));
        floorSeconds.push_back(SecondsOf([&] {
            for (int i = 0; i < kRoundsPerIteration && ok; ++i)
                ok = Refresh(substitute);
        }));
        if (!ok) {
            state.SkipWithError("a request failed");
            return;
        }
    }
    const double serviceMedian = bench::Median(serviceSeconds);
    const double floorMedian = bench::Median(floorSeconds);
    state.counters["usbd_us_per_refresh"] = serviceMedian / kRoundsPerIteration * 1e6;
    state.counters["sim_us_per_refresh"] = floorMedian / kRoundsPerIteration * 1e6;
    // A zero floor median gives a ratio of 0 rather than a division by zero.
    state.counters["ratio"] = floorMedian > 0 ? serviceMedian / floorMedian : 0;
}
BENCHMARK(BM_RefreshRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuantumNotification(benchmark::State& state)
{
    pwtest::CPipeWireProcess pipeWire;
    CUsbdUnderTestBed usbd;
    simtest::CWireClient panel(CUsbdUnderTestBed::DevicePath());
    const plat::CUniqueFd event = simtest::RegisterNewEvent(panel);
    std::vector<double> notified;
    std::vector<double> tool;
    std::uint32_t quantum = 256;
    for (auto _ : state) {
        // The quantum alternates 512, 256, 512, and so on, so every setting is a change from the
        // previous one.
        quantum = quantum == 256 ? 512 : 256;
        const auto start = Clock::now();
        double eventSeconds = -1;
        // The watcher is already waiting before the setting is made, with a 5000 ms limit, and
        // eventSeconds stays -1 if that runs out. The join below makes its write visible to this
        // thread.
        std::thread watcher([&] {
            if (simtest::WaitEvent(event.Get(), 5000))
                eventSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        });
        pipeWire.SetMetadata("settings", "clock.force-quantum", std::to_string(quantum));
        // The tool's own run, timed from the same start, is the floor.
        tool.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        watcher.join();
        if (eventSeconds < 0) {
            state.SkipWithError("no notification");
            return;
        }
        notified.push_back(eventSeconds);
        // Empty the queue so the next change sets the event again.
        while (panel.Request(IOCTL_ZAV_USB_GET_NOTIFICATION, sizeof(_ZAV_USB_NOTIFICATION)).status == ERROR_SUCCESS) {
        }
    }
    const double notifiedMedian = bench::Median(notified);
    const double toolMedian = bench::Median(tool);
    state.counters["notified_ms"] = notifiedMedian * 1e3;
    state.counters["pw_metadata_ms"] = toolMedian * 1e3;
    state.counters["ratio"] = toolMedian > 0 ? notifiedMedian / toolMedian : 0;
}
BENCHMARK(BM_QuantumNotification)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Context switches of a process so far: each is a wake-up or a preemption.
long Switches(pid_t pid)
{
    // Both counts are summed. strtol skips the blanks after the colon, and a file that cannot be
    // read gives 0.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long total = 0;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            total += std::strtol(line.substr(line.find(':') + 1).c_str(), nullptr, 10);
    }
    return total;
}

void BM_Idle(benchmark::State& state)
{
    pwtest::CPipeWireProcess pipeWire;
    CUsbdUnderTestBed usbd;
    simtest::CWireClient panel(CUsbdUnderTestBed::DevicePath());
    const plat::CUniqueFd event = simtest::RegisterNewEvent(panel);
    // Whatever start-up left behind settles first.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Read after the settling pause; umockdev-run's first child is taken as the service.
    const pid_t service = usbd.ServicePid();
    for (auto _ : state) {
        // Only switches during the idle sleep count. With a single iteration the counter holds one
        // interval, for example 45 switches over 30 s.
        const long before = Switches(service);
        std::this_thread::sleep_for(std::chrono::seconds(g_idleSeconds));
        state.counters["service_wakeups"] = static_cast<double>(Switches(service) - before);
    }
    state.counters["idle_seconds"] = g_idleSeconds;
}
BENCHMARK(BM_Idle)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Runs before benchmark::Initialize, which parses what remains of argv. The value is kept
    // within 1 to 600 and defaults to 30.
    g_idleSeconds = bench::TakeCountFlag(&argc, argv, "--idle-seconds=", g_idleSeconds, 1, 600);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
