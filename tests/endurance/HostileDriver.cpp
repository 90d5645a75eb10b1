// SPDX-License-Identifier: GPL-2.0-or-later
// A control device that breaks every promise of the wire format, for tests
// that the panel survives it: `merlox-hostile-driver MODE SEED` serves the
// control device of the current namespace until SIGTERM, then prints the
// number of requests it answered (or refused to answer).
//
// The version check and the event registration are answered honestly, so the
// panel gets past its open and starts its listener; the registered event is
// then set every few milliseconds, so the panel keeps fetching notifications
// from a service that answers them with:
//   garbage    random bytes of random length
//   short      a header promising the whole buffer, half of it, then a hang-up
//   oversized  more bytes than the request allowed, all of them sent
//   hugecount  a byte count near 4 GiB with a few bytes behind it
//   hangup     three bytes of a header, then a hang-up
//   silent     nothing at all, the connection left open
//   mixed      one of the above but silent, chosen anew for every answer
//   flood      a well-formed record of type 2 for every notification read, so
//              the queue never runs dry, and a well-formed failure for every
//              other request except the drop-out statistics, which it
//              answers and announces with a line "statistics" the first time
//              (only the Settings page, once shown, asks for them)
#include "driver/control_interface.h"
#include "platform/Namespace.h"
#include "platform/UniqueFd.h"
#include "platform/WireFrame.h"
#include "platform/WriteAll.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kEventPeriodMs = 5;
constexpr std::size_t kMaxClients = 64;

enum class EMode { Garbage, Short, Oversized, HugeCount, Hangup, Silent, Mixed, Flood };

volatile sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

bool ParseMode(const std::string& word, EMode& mode)
{
    static const std::map<std::string, EMode> kModes = {
        {"garbage", EMode::Garbage}, {"short", EMode::Short},   {"oversized", EMode::Oversized},
        {"hugecount", EMode::HugeCount}, {"hangup", EMode::Hangup}, {"silent", EMode::Silent},
        {"mixed", EMode::Mixed}, {"flood", EMode::Flood}};
    const auto found = kModes.find(word);
    if (found == kModes.end())
        return false;
    mode = found->second;
    return true;
}

// An answer header that announces `announced` bytes, whether or not they follow.
std::vector<std::uint8_t> AnswerHeader(std::uint32_t status, std::uint32_t announced)
{
    const plat::AnswerHeaderBytes header = plat::EncodeAnswerHeader({status, announced});
    return {header.begin(), header.end()};
}

struct SClient {
    plat::CUniqueFd fd;
    plat::CUniqueFd eventFd;
    bool silent = false;
    std::vector<std::uint8_t> input;
};

class CHostileService {
public:
    CHostileService(EMode mode, std::uint32_t seed) : m_mode(mode), m_random(seed) {}
    ~CHostileService()
    {
        if (m_listener.Valid())
            unlink(m_path.c_str());
    }

    bool Listen()
    {
        std::string folder;
        if (plat::PrepareNamespaceFolder("dev", folder) != 0)
            return false;
        m_path = folder + "/" + zav::kInterfaceName;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_path.size() >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
        unlink(m_path.c_str());
        m_listener.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        return m_listener.Valid()
            && bind(m_listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && listen(m_listener.Get(), 16) == 0;
    }

    void Run()
    {
        while (g_stop == 0) {
            std::vector<pollfd> fds{{m_listener.Get(), POLLIN, 0}};
            for (const SClient& client : m_clients)
                fds.push_back({client.fd.Get(), POLLIN, 0});
            if (poll(fds.data(), fds.size(), kEventPeriodMs) < 0 && errno != EINTR)
                return;
            if ((fds[0].revents & POLLIN) != 0)
                Accept();
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents != 0)
                    Serve(m_clients[i - 1]);
            }
            m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(),
                                           [](const SClient& client) { return !client.fd.Valid(); }),
                            m_clients.end());
            SetEvents();
        }
    }

    unsigned long Requests() const { return m_requests; }

private:
    void Accept()
    {
        plat::CUniqueFd fd(accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (fd.Valid() && m_clients.size() < kMaxClients)
            m_clients.push_back({std::move(fd), plat::CUniqueFd(), false, {}});
    }

    static void Drop(SClient& client)
    {
        client.eventFd.Reset();
        client.fd.Reset();
    }

    void SetEvents()
    {
        for (const SClient& client : m_clients) {
            const std::uint64_t one = 1;
            if (client.eventFd.Valid() && write(client.eventFd.Get(), &one, sizeof one) < 0)
                continue;
        }
    }

    void Serve(SClient& client)
    {
        std::uint8_t buffer[plat::kRequestHeader + plat::kMaxRequestBuffer];
        char control[CMSG_SPACE(sizeof(int))];
        iovec io{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(client.fd.Get(), &message, MSG_CMSG_CLOEXEC);
        if (n <= 0) {
            Drop(client);
            return;
        }
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
                continue;
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
            client.eventFd.Reset(fd);
        }
        client.input.insert(client.input.end(), buffer, buffer + n);
        while (client.fd.Valid() && client.input.size() >= plat::kRequestHeader) {
            const std::optional<plat::SRequestHeader> request = plat::DecodeRequestHeader(client.input.data());
            if (!request) {
                Drop(client);
                return;
            }
            const std::size_t frameSize = plat::kRequestHeader + request->inSize;
            if (client.input.size() < frameSize)
                return;
            client.input.erase(client.input.begin(), client.input.begin() + frameSize);
            ++m_requests;
            Answer(client, request->code, request->outSize);
        }
    }

    void Answer(SClient& client, std::uint32_t code, std::uint32_t outSize)
    {
        std::vector<std::uint8_t> answer;
        if (code == IOCTL_ZAV_USB_GET_DRIVER_INFO || code == IOCTL_ZAV_USB_REGISTER_EVENT) {
            _ZAV_USB_DRIVER_INFO info{};
            info.InterfaceVersionMajor = static_cast<std::uint8_t>(zav::kInterfaceVersionMajor);
            const std::uint32_t size = code == IOCTL_ZAV_USB_REGISTER_EVENT
                ? 0 : std::min<std::uint32_t>(outSize, sizeof info);
            answer = AnswerHeader(0, size);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&info);
            answer.insert(answer.end(), bytes, bytes + size);
            if (!plat::WriteAll(client.fd.Get(), answer.data(), answer.size()))
                Drop(client);
            return;
        }
        if (client.silent)
            return;
        if (m_mode == EMode::Flood) {
            AnswerFlood(client, code, outSize);
            return;
        }
        EMode mode = m_mode;
        if (mode == EMode::Mixed)
            mode = static_cast<EMode>(std::uniform_int_distribution<int>(0, 4)(m_random));
        std::uniform_int_distribution<int> byte(0, 255);
        switch (mode) {
        case EMode::Garbage:
            for (int i = std::uniform_int_distribution<int>(0, 64)(m_random); i > 0; --i)
                answer.push_back(static_cast<std::uint8_t>(byte(m_random)));
            break;
        case EMode::Short:
            answer = AnswerHeader(0, outSize);
            answer.resize(answer.size() + outSize / 2, 0x5A);
            (void)plat::WriteAll(client.fd.Get(), answer.data(), answer.size()); // dropped either way
            Drop(client);
            return;
        case EMode::Oversized:
            answer = AnswerHeader(0, outSize + 512);
            answer.resize(answer.size() + outSize + 512, 0xA5);
            break;
        case EMode::HugeCount:
            answer = AnswerHeader(0, 0xFFFFFFF0u);
            answer.resize(answer.size() + 64, 0xFF);
            break;
        case EMode::Hangup:
            answer = {0, 0, 0};
            (void)plat::WriteAll(client.fd.Get(), answer.data(), answer.size()); // dropped either way
            Drop(client);
            return;
        case EMode::Silent:
        case EMode::Mixed:
        case EMode::Flood:
            client.silent = true;
            return;
        }
        if (!plat::WriteAll(client.fd.Get(), answer.data(), answer.size()))
            Drop(client);
    }

    void AnswerFlood(SClient& client, std::uint32_t code, std::uint32_t outSize)
    {
        std::vector<std::uint8_t> record;
        std::uint32_t status = ERROR_GEN_FAILURE;
        if (code == IOCTL_ZAV_USB_GET_NOTIFICATION) {
            const _ZAV_USB_NOTIFICATION notification{2, 0, 0};
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&notification);
            record.assign(bytes, bytes + sizeof notification);
            status = 0;
        } else if (code == IOCTL_ZAV_USB_GET_ASIO_STATISTICS) {
            record.assign(sizeof(_ZAV_USB_ASIO_STATISTICS), 0);
            status = 0;
            if (!m_statisticsAnnounced)
                std::cout << "statistics" << std::endl;
            m_statisticsAnnounced = true;
        }
        record.resize(std::min<std::size_t>(record.size(), outSize));
        std::vector<std::uint8_t> answer = AnswerHeader(status, static_cast<std::uint32_t>(record.size()));
        answer.insert(answer.end(), record.begin(), record.end());
        if (!plat::WriteAll(client.fd.Get(), answer.data(), answer.size()))
            Drop(client);
    }

    EMode m_mode;
    bool m_statisticsAnnounced = false;
    std::mt19937 m_random;
    std::string m_path;
    plat::CUniqueFd m_listener;
    std::vector<SClient> m_clients;
    unsigned long m_requests = 0;
};

} // namespace

int main(int argc, char** argv)
{
    EMode mode = EMode::Garbage;
    if (argc != 3 || !ParseMode(argv[1], mode)) {
        std::cerr << "usage: merlox-hostile-driver garbage|short|oversized|hugecount|hangup|silent|mixed|flood SEED\n";
        return 2;
    }
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    CHostileService service(mode, static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)));
    if (!service.Listen()) {
        std::cerr << "merlox-hostile-driver: cannot serve the control device\n";
        return 1;
    }
    std::cout << "ready" << std::endl;
    service.Run();
    std::cout << "requests " << service.Requests() << std::endl;
    return 0;
}
