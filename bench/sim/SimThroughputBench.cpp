// SPDX-License-Identifier: GPL-2.0-or-later
// Throughput of the substitute driver's service with 1, 2 and 8 clients, each
// on its own connection and thread, sending requests back to back, against
// the floor: one client's round trips on the same service, timed in
// alternation with the clients so that load from elsewhere hits both alike.
// The `ratio` counter is the service's throughput over the floor's: 1.0 means
// the clients together get no more done than one client alone.
#include "driver/control_interface.h"
#include "bench/common/Median.h"
#include "tests/common/SimProcess.h"
#include "tests/common/WireClient.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Requests per client in one timed round.
constexpr int kRequestsPerClient = 200;

// False when a request fails or goes unanswered.
bool Requests(simtest::CWireClient& client, int count) noexcept
{
    try {
        for (int i = 0; i < count; ++i) {
            if (client.Request(IOCTL_ZAV_USB_GET_DEVICE_LIST, sizeof(_ZAV_USB_DEVICE_LIST)).status != ERROR_SUCCESS)
                return false;
        }
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

double SecondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ServiceThroughput(benchmark::State& state)
{
    const auto clientCount = static_cast<std::size_t>(state.range(0));
    simtest::CTempRuntimeDir runtime;
    simtest::CSimProcess sim;
    std::vector<std::unique_ptr<simtest::CWireClient>> clients;
    for (std::size_t i = 0; i < clientCount; ++i)
        clients.push_back(std::make_unique<simtest::CWireClient>());
    simtest::CWireClient single;

    std::vector<double> servedPerSecond;
    std::vector<double> floorPerSecond;
    std::atomic<bool> failed{false};
    for (auto _ : state) {
        const double together = SecondsOf([&] {
            std::vector<std::thread> threads;
            for (const auto& client : clients)
                threads.emplace_back([&client, &failed] {
                    if (!Requests(*client, kRequestsPerClient))
                        failed = true;
                });
            for (std::thread& thread : threads)
                thread.join();
        });
        servedPerSecond.push_back(static_cast<double>(clientCount * kRequestsPerClient) / together);
        // On a thread of its own too, like each of the clients: where a
        // request runs changes how fast the service is woken.
        const double alone = SecondsOf([&] {
            std::thread thread([&single, &failed] {
                if (!Requests(single, kRequestsPerClient))
                    failed = true;
            });
            thread.join();
        });
        floorPerSecond.push_back(kRequestsPerClient / alone);
        if (failed) {
            state.SkipWithError("a request to the service failed");
            return;
        }
    }
    const double served = bench::Median(servedPerSecond);
    const double floor = bench::Median(floorPerSecond);
    state.counters["clients"] = static_cast<double>(clientCount);
    state.counters["requests_per_s"] = served;
    state.counters["floor_requests_per_s"] = floor;
    state.counters["ratio"] = served / floor;
}

BENCHMARK(BM_ServiceThroughput)->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
