// SPDX-License-Identifier: GPL-2.0-or-later
// Cost of the client side of a request: one round trip through the connection
// against a bare socket exchange of the same sizes with the same server, and a
// full refresh at capacity against that many bare exchanges; and the driver
// fuzz corpus in process against the same inputs over a socket. The `ratio`
// counters are the figures (goals: request 1.5, refresh 2.0, fuzz corpus
// below 0.05).
#include "bench/common/Median.h"
#include "driver/Drv.h"
#include "platform/Event.h"
#include "platform/Namespace.h"
#include "platform/UniqueFd.h"
#include "platform/WireFrame.h"
#include "tests/common/SimProcess.h"
#include "tests/driver/AnswerScript.h"
#include "tests/driver/FakeDevicePeer.h"
#include "tests/driver/InProcessDrv.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kDeviceName = "bench-device";

bool ReadFull(int fd, void* data, std::size_t size)
{
    auto* at = static_cast<unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, at, size);
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteFull(int fd, const void* data, std::size_t size)
{
    return send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

template <typename Record>
std::vector<unsigned char> AnswerOf(const Record& record)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    return drvtest::AnswerBytes(0, sizeof record, {bytes, bytes + sizeof record});
}

// Answers every request with a prepared answer for its code, full lists at
// capacity, using nothing but blocking reads and writes: the same work for
// the bare exchange and for the connection under test.
class CBareServer {
public:
    CBareServer()
    {
        _ZAV_USB_DRIVER_INFO info{};
        info.InterfaceVersionMajor = 3;
        _ZAV_USB_DEVICE_LIST devices{};
        devices.DeviceCount = zav::kMaxDevices;
        for (std::uint32_t i = 0; i < zav::kMaxDevices; ++i)
            devices.DeviceIds[i] = 0x1000 + i;
        _ZAV_USB_CHANNEL_LIST channels{};
        channels.InputChannelCount = zav::kMaxChannels;
        channels.OutputChannelCount = zav::kMaxChannels;
        for (std::uint32_t i = 0; i < zav::kMaxChannels; ++i) {
            channels.InputChannelIds[i] = 0x10000 + i;
            channels.OutputChannelIds[i] = 0x20000 + i;
        }
        m_answers[IOCTL_ZAV_USB_GET_DRIVER_INFO] = AnswerOf(info);
        m_answers[IOCTL_ZAV_USB_GET_DEVICE_LIST] = AnswerOf(devices);
        m_answers[IOCTL_ZAV_USB_GET_CHANNEL_LIST] = AnswerOf(channels);
        m_answers[IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES] = AnswerOf(_ZAV_USB_DEVICE_PROPERTIES{});
        m_answers[IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES] = AnswerOf(_ZAV_USB_CHANNEL_PROPERTIES{});

        std::string folder;
        if (plat::PrepareNamespaceFolder("dev", folder) != 0)
            throw std::runtime_error("cannot prepare the namespace");
        m_path = folder + "/" + kDeviceName;
        m_listenFd.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
        if (!m_listenFd.Valid()
            || bind(m_listenFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || listen(m_listenFd.Get(), 4) != 0)
            throw std::runtime_error("cannot listen on " + m_path);
        m_thread = std::thread([this] { Serve(); });
    }

    ~CBareServer()
    {
        m_stop.Set();
        m_thread.join();
        unlink(m_path.c_str());
    }

    // A client socket connected the bare way.
    plat::CUniqueFd Connect() const
    {
        plat::CUniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
        if (!fd.Valid() || connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to " + m_path);
        return fd;
    }

private:
    // One thread serves every connection, so the bare client and the
    // connection under test meet the very same server.
    void Serve()
    {
        for (;;) {
            std::vector<pollfd> fds = {{m_stop.Fd(), POLLIN, 0}, {m_listenFd.Get(), POLLIN, 0}};
            for (const plat::CUniqueFd& fd : m_clients)
                fds.push_back({fd.Get(), POLLIN, 0});
            if (poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents != 0)
                return;
            if (fds[1].revents != 0) {
                plat::CUniqueFd fd(accept4(m_listenFd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
                if (fd.Valid())
                    m_clients.push_back(std::move(fd));
            }
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents != 0 && !Answer(fds[i].fd))
                    m_clients.erase(std::find_if(m_clients.begin(), m_clients.end(),
                                                 [&](const plat::CUniqueFd& fd) { return fd.Get() == fds[i].fd; }));
            }
        }
    }

    bool Answer(int fd) const
    {
        unsigned char request[plat::kRequestHeader + plat::kMaxRequestBuffer];
        if (!ReadFull(fd, request, plat::kRequestHeader))
            return false;
        const std::optional<plat::SRequestHeader> header = plat::DecodeRequestHeader(request);
        if (!header || !ReadFull(fd, request + plat::kRequestHeader, header->inSize))
            return false;
        const auto found = m_answers.find(header->code);
        return found != m_answers.end() && WriteFull(fd, found->second.data(), found->second.size());
    }

    std::map<std::uint32_t, std::vector<unsigned char>> m_answers;
    std::string m_path;
    plat::CUniqueFd m_listenFd;
    plat::CEvent m_stop;
    std::vector<plat::CUniqueFd> m_clients; // server thread only
    std::thread m_thread;
};

struct Environment {
    simtest::CTempRuntimeDir runtime;
    CBareServer server;
};

Environment* g_environment = nullptr;

using Clock = std::chrono::steady_clock;

// One bare exchange: the request a wrapper would send, the answer read back.
void BareExchange(int fd, std::uint32_t code, std::uint32_t inSize, std::uint32_t outSize)
{
    unsigned char request[plat::kRequestHeader + 4] = {};
    const plat::RequestHeaderBytes header = plat::EncodeRequestHeader({code, inSize, outSize});
    std::memcpy(request, header.data(), header.size());
    unsigned char answer[plat::kAnswerHeader + plat::kMaxRequestBuffer];
    if (!WriteFull(fd, request, plat::kRequestHeader + inSize) || !ReadFull(fd, answer, plat::kAnswerHeader + outSize))
        throw std::runtime_error("bare exchange failed");
}

// The exchanges of one full refresh, done the bare way.
void BareRefresh(int fd)
{
    BareExchange(fd, IOCTL_ZAV_USB_GET_DEVICE_LIST, 0, sizeof(_ZAV_USB_DEVICE_LIST));
    for (std::uint32_t i = 0; i < zav::kMaxDevices; ++i)
        BareExchange(fd, IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES, 4, sizeof(_ZAV_USB_DEVICE_PROPERTIES));
    for (int half = 0; half < 2; ++half) {
        BareExchange(fd, IOCTL_ZAV_USB_GET_CHANNEL_LIST, 0, sizeof(_ZAV_USB_CHANNEL_LIST));
        for (std::uint32_t i = 0; i < zav::kMaxChannels; ++i)
            BareExchange(fd, IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES, 4, sizeof(_ZAV_USB_CHANNEL_PROPERTIES));
    }
}

// Times `measured` and `floor` in alternation, so that load from elsewhere on
// the machine hits both alike, and reports the medians and their ratio.
template <typename Measured, typename Floor>
void Compare(benchmark::State& state, Measured measured, Floor floor)
{
    std::vector<double> measuredNs;
    std::vector<double> floorNs;
    bool floorFirst = false;
    const auto timed = [](auto&& work) {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    };
    for (auto _ : state) {
        if (floorFirst)
            floorNs.push_back(timed(floor));
        measuredNs.push_back(timed(measured));
        if (!floorFirst)
            floorNs.push_back(timed(floor));
        floorFirst = !floorFirst;
    }
    const double measuredMedian = bench::Median(measuredNs);
    const double floorMedian = bench::Median(floorNs);
    state.counters["measured_ns"] = measuredMedian;
    state.counters["floor_ns"] = floorMedian;
    state.counters["ratio"] = floorMedian > 0 ? measuredMedian / floorMedian : 0.0;
}

// One GetDeviceProperties through the connection against one bare exchange
// of the same sizes.
void BM_RequestRoundTrip(benchmark::State& state)
{
    CZavuUsbDriver driver;
    if (driver.Open(kDeviceName) != 0) {
        state.SkipWithError("cannot open the bench device");
        return;
    }
    const plat::CUniqueFd fd = g_environment->server.Connect();
    const std::uint32_t id = 0x1000;
    _ZAV_USB_DEVICE_PROPERTIES device{};
    Compare(
        state,
        [&] {
            if (driver.GetDeviceProperties(&id, &device) != 0)
                throw std::runtime_error("request failed");
        },
        [&fd] { BareExchange(fd.Get(), IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES, 4, sizeof(_ZAV_USB_DEVICE_PROPERTIES)); });
}

// RefreshDevices and both RefreshChannels at capacity (579 requests) against
// the same 579 bare exchanges.
void BM_RefreshAtCapacity(benchmark::State& state)
{
    CDrv drv;
    if (drv.Open(kDeviceName) != 0) {
        state.SkipWithError("cannot open the bench device");
        return;
    }
    const plat::CUniqueFd fd = g_environment->server.Connect();
    Compare(
        state,
        [&] {
            if (drv.RefreshDevices() != 0 || drv.RefreshChannels(drv.m_InputChannels, false) != 0
                || drv.RefreshChannels(drv.m_OutputChannels, true) != 0)
                throw std::runtime_error("refresh failed");
        },
        [&fd] { BareRefresh(fd.Get()); });
}

std::vector<std::vector<unsigned char>> FuzzCorpus()
{
    std::vector<std::vector<unsigned char>> inputs;
    for (const char* folder : {"corpus", "regressions"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(MERLOX_DRIVER_FUZZ_DIR) / folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return inputs;
}

// The driver fuzz target's corpus played through the cache in process, as the
// target plays it, against the same inputs over a socket to a peer: what the
// in-process seam saves per fuzz input.
void BM_FuzzCorpusInProcess(benchmark::State& state)
{
    const std::vector<std::vector<unsigned char>> inputs = FuzzCorpus();
    drvtest::CAnswerScript script;
    drvtest::CFakeDevicePeer peer("fuzz-bench", [&script](const drvtest::PeerRequest& request) {
        return script.Next(request);
    });
    Compare(
        state,
        [&] {
            for (const auto& input : inputs) {
                script.Reset(input.data(), input.size());
                drvtest::CInProcessDrv drv([&script](const drvtest::PeerRequest& request, drvtest::PeerReply& reply) {
                    script.Next(request, reply);
                });
                drvtest::ExerciseCache(drv, nullptr);
            }
        },
        [&] {
            for (const auto& input : inputs) {
                script.Reset(input.data(), input.size());
                CDrv drv;
                if (drv.Open("fuzz-bench") != 0)
                    throw std::runtime_error("cannot open the peer");
                drvtest::ExerciseCache(drv, nullptr);
            }
        });
}

BENCHMARK(BM_RequestRoundTrip)->UseRealTime();
BENCHMARK(BM_RefreshAtCapacity)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FuzzCorpusInProcess)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Environment environment;
    g_environment = &environment;
    benchmark::RunSpecifiedBenchmarks();
    g_environment = nullptr;
    benchmark::Shutdown();
    return 0;
}
