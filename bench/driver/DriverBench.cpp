// Cost of the client side of a request: one round trip through the connection
// against a bare socket exchange of the same sizes with the same server, and a
// full refresh at capacity against that many bare exchanges.
#include "driver/Drv.h"
#include "platform/Namespace.h"
#include "tests/common/SimProcess.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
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
    std::vector<unsigned char> answer(8 + sizeof record, 0);
    const std::uint32_t size = sizeof record;
    std::memcpy(answer.data() + 4, &size, 4);
    std::memcpy(answer.data() + 8, &record, sizeof record);
    return answer;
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
        m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
        if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || listen(m_listenFd, 4) != 0)
            throw std::runtime_error("cannot listen on " + m_path);
        m_accepter = std::thread([this] { Accept(); });
    }

    ~CBareServer()
    {
        shutdown(m_listenFd, SHUT_RDWR);
        m_accepter.join();
        for (std::thread& served : m_served)
            served.join();
        close(m_listenFd);
        unlink(m_path.c_str());
    }

    // A client socket connected the bare way.
    int Connect() const
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
        if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to " + m_path);
        return fd;
    }

private:
    void Accept()
    {
        for (;;) {
            const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            m_served.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd) const
    {
        unsigned char request[12 + 4096];
        while (ReadFull(fd, request, 12)) {
            std::uint32_t code = 0;
            std::uint32_t inSize = 0;
            std::memcpy(&code, request, 4);
            std::memcpy(&inSize, request + 4, 4);
            if (inSize > 4096 || !ReadFull(fd, request + 12, inSize))
                break;
            const auto found = m_answers.find(code);
            if (found == m_answers.end() || !WriteFull(fd, found->second.data(), found->second.size()))
                break;
        }
        close(fd);
    }

    std::map<std::uint32_t, std::vector<unsigned char>> m_answers;
    std::string m_path;
    int m_listenFd = -1;
    std::thread m_accepter;
    std::vector<std::thread> m_served;
};

struct Environment {
    simtest::CTempRuntimeDir runtime;
    CBareServer server;
};

Environment* g_environment = nullptr;

// One bare exchange: the request a wrapper would send, the answer read back.
void BareExchange(int fd, std::uint32_t code, std::uint32_t inSize, std::uint32_t outSize)
{
    unsigned char request[12 + 4] = {};
    std::memcpy(request, &code, 4);
    std::memcpy(request + 4, &inSize, 4);
    std::memcpy(request + 8, &outSize, 4);
    unsigned char answer[8 + 4096];
    if (!WriteFull(fd, request, 12 + inSize) || !ReadFull(fd, answer, 8 + outSize))
        throw std::runtime_error("bare exchange failed");
}

void BM_BareDeviceRecord(benchmark::State& state)
{
    const int fd = g_environment->server.Connect();
    for (auto _ : state)
        BareExchange(fd, IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES, 4, sizeof(_ZAV_USB_DEVICE_PROPERTIES));
    close(fd);
}

void BM_BareChannelRecord(benchmark::State& state)
{
    const int fd = g_environment->server.Connect();
    for (auto _ : state)
        BareExchange(fd, IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES, 4, sizeof(_ZAV_USB_CHANNEL_PROPERTIES));
    close(fd);
}

void BM_BareDeviceList(benchmark::State& state)
{
    const int fd = g_environment->server.Connect();
    for (auto _ : state)
        BareExchange(fd, IOCTL_ZAV_USB_GET_DEVICE_LIST, 0, sizeof(_ZAV_USB_DEVICE_LIST));
    close(fd);
}

void BM_BareChannelList(benchmark::State& state)
{
    const int fd = g_environment->server.Connect();
    for (auto _ : state)
        BareExchange(fd, IOCTL_ZAV_USB_GET_CHANNEL_LIST, 0, sizeof(_ZAV_USB_CHANNEL_LIST));
    close(fd);
}

void BM_DeviceRecordRequest(benchmark::State& state)
{
    CZavuUsbDriver driver;
    if (driver.Open(kDeviceName) != 0) {
        state.SkipWithError("cannot open the bench device");
        return;
    }
    const std::uint32_t id = 0x1000;
    _ZAV_USB_DEVICE_PROPERTIES device{};
    for (auto _ : state) {
        if (driver.GetDeviceProperties(&id, &device) != 0) {
            state.SkipWithError("request failed");
            break;
        }
    }
}

void BM_RefreshAtCapacity(benchmark::State& state)
{
    CDrv drv;
    if (drv.Open(kDeviceName) != 0) {
        state.SkipWithError("cannot open the bench device");
        return;
    }
    for (auto _ : state) {
        if (drv.RefreshDevices() != 0 || drv.RefreshChannels(drv.m_InputChannels, false) != 0
            || drv.RefreshChannels(drv.m_OutputChannels, true) != 0) {
            state.SkipWithError("refresh failed");
            break;
        }
    }
}

// The server thread does half the work, so wall-clock time is what counts.
// Repetitions let the ratios use each side's best run, which shields them
// from other load on the machine.
constexpr int kRepetitions = 5;
BENCHMARK(BM_BareDeviceRecord)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_BareChannelRecord)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_BareDeviceList)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_BareChannelList)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_DeviceRecordRequest)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_RefreshAtCapacity)->UseRealTime()->Repetitions(kRepetitions);

// Keeps each benchmark's best time per iteration so the ratios can be printed
// at the end.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            const double ns = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond)
                / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto found = m_nsPerIteration.find(run.run_name.function_name);
            if (found == m_nsPerIteration.end() || ns < found->second)
                m_nsPerIteration[run.run_name.function_name] = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double Ns(const std::string& name) const
    {
        const auto found = m_nsPerIteration.find(name);
        return found == m_nsPerIteration.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> m_nsPerIteration;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Environment environment;
    g_environment = &environment;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_environment = nullptr;

    const double request = reporter.Ns("BM_DeviceRecordRequest");
    const double requestFloor = reporter.Ns("BM_BareDeviceRecord");
    // One device list, 64 device records, two channel lists, 512 channel records.
    const double refresh = reporter.Ns("BM_RefreshAtCapacity");
    const double refreshFloor = reporter.Ns("BM_BareDeviceList") + zav::kMaxDevices * requestFloor
        + 2 * reporter.Ns("BM_BareChannelList") + 2 * zav::kMaxChannels * reporter.Ns("BM_BareChannelRecord");
    if (request > 0 && requestFloor > 0)
        std::printf("request round trip: %.0f ns, bare exchange floor %.0f ns, ratio %.2f (goal 1.5)\n", request,
                    requestFloor, request / requestFloor);
    if (refresh > 0 && refreshFloor > 0)
        std::printf("refresh at capacity (579 requests): %.0f ns, floor %.0f ns, ratio %.2f (goal 2.0)\n", refresh,
                    refreshFloor, refresh / refreshFloor);
    return 0;
}
