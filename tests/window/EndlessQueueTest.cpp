// SPDX-License-Identifier: GPL-2.0-or-later
// A driver whose notification queue never runs dry must not hang the window:
// one message fetches a bounded number of records and leaves the rest to a
// fresh message from the listener, so the event loop keeps turning.
#include "tests/common/PanelWindow.h"

#include "driver/control_interface.h"
#include "platform/Namespace.h"
#include "platform/UniqueFd.h"
#include "platform/WireFrame.h"
#include "tests/common/SimProcess.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using apptest::CPanelWindow;

// Serves the control device with every connection on its own thread: the
// version check passes, events register, and every notification request
// returns a record of `notificationType`.
class CEndlessQueueDriver {
public:
    explicit CEndlessQueueDriver(std::uint32_t notificationType) : m_notificationType(notificationType)
    {
        std::string folder;
        if (plat::PrepareNamespaceFolder("dev", folder) != 0)
            return;
        m_path = folder + "/" + zav::kInterfaceName;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof(address.sun_path) - 1);
        m_listenFd.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (bind(m_listenFd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || listen(m_listenFd.Get(), 8) != 0)
            return;
        m_acceptor = std::thread([this] { Accept(); });
    }

    ~CEndlessQueueDriver()
    {
        shutdown(m_listenFd.Get(), SHUT_RDWR);
        if (m_acceptor.joinable())
            m_acceptor.join();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (const plat::CUniqueFd& client : m_clients)
                shutdown(client.Get(), SHUT_RDWR);
        }
        for (std::thread& server : m_servers)
            server.join();
        unlink(m_path.c_str());
    }

    int NotificationsServed() const { return m_notifications.load(); }

private:
    void Accept()
    {
        for (;;) {
            plat::CUniqueFd client(accept4(m_listenFd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client.Valid())
                return;
            const int fd = client.Get();
            std::lock_guard<std::mutex> guard(m_lock);
            m_clients.push_back(std::move(client));
            m_servers.emplace_back([this, fd] { Serve(fd); });
        }
    }

    static bool ReadAll(int fd, void* data, std::size_t size)
    {
        auto* bytes = static_cast<unsigned char*>(data);
        while (size > 0) {
            // Room for a descriptor riding along with the event registration;
            // it is closed at once.
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
            iovec io{bytes, size};
            msghdr message{};
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof(control);
            const ssize_t got = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
            if (got <= 0)
                return false;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
                if (c->cmsg_type == SCM_RIGHTS) {
                    int passed;
                    std::memcpy(&passed, CMSG_DATA(c), sizeof(passed));
                    const plat::CUniqueFd received(passed);
                }
            bytes += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }

    void Serve(int fd)
    {
        for (;;) {
            std::uint8_t bytes[plat::kRequestHeader];
            if (!ReadAll(fd, bytes, sizeof(bytes)))
                return;
            const std::optional<plat::SRequestHeader> header = plat::DecodeRequestHeader(bytes);
            if (!header)
                return;
            std::vector<unsigned char> input(header->inSize);
            if (!input.empty() && !ReadAll(fd, input.data(), input.size()))
                return;
            std::vector<unsigned char> data;
            std::uint32_t status = ERROR_INVALID_FUNCTION;
            if (header->code == IOCTL_ZAV_USB_GET_DRIVER_INFO) {
                _ZAV_USB_DRIVER_INFO info{3, 1, 1, 0, 1, 0};
                data.resize(sizeof(info));
                std::memcpy(data.data(), &info, sizeof(info));
                status = 0;
            } else if (header->code == IOCTL_ZAV_USB_REGISTER_EVENT) {
                status = 0;
            } else if (header->code == IOCTL_ZAV_USB_GET_NOTIFICATION) {
                _ZAV_USB_NOTIFICATION notification{m_notificationType, 0, 0};
                data.resize(sizeof(notification));
                std::memcpy(data.data(), &notification, sizeof(notification));
                status = 0;
                ++m_notifications;
            }
            const plat::AnswerHeaderBytes answer =
                plat::EncodeAnswerHeader({status, static_cast<std::uint32_t>(data.size())});
            data.insert(data.begin(), answer.begin(), answer.end());
            if (send(fd, data.data(), data.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(data.size()))
                return;
        }
    }

    const std::uint32_t m_notificationType;
    std::string m_path;
    plat::CUniqueFd m_listenFd;
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<plat::CUniqueFd> m_clients; // guarded by m_lock
    std::vector<std::thread> m_servers; // guarded by m_lock
    std::atomic<int> m_notifications{0};
};

// Records that ask for nothing are fetched up to one limit; records that each
// ask for a full refresh stop at a far smaller one, as every refresh costs a
// round of requests.
TEST(EndlessQueueTest, OneMessageFetchesABoundedDrainAndPostsTheRest)
{
    const struct {
        std::uint32_t type;
        int fetchedPerMessage;
    } cases[] = {
        {1, CZAV_USB_CPLView::kMaxNotificationsPerDrain},
        {2, CZAV_USB_CPLView::kMaxRefreshesPerDrain},
        {3, CZAV_USB_CPLView::kMaxRefreshesPerDrain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        simtest::CTempRuntimeDir runtime;
        CEndlessQueueDriver driver(c.type);
        CPanelWindow window;
        ASSERT_TRUE(window.View()->Notificator().IsRunning());
        CZAV_USB_CPLView* view = window.View();

        const int before = driver.NotificationsServed();
        view->OnDriverNotification();
        EXPECT_EQ(driver.NotificationsServed() - before, c.fetchedPerMessage);

        // The rest comes with a message of its own.
        EXPECT_TRUE(apptest::WaitFor([&] { return driver.NotificationsServed() - before >= 2 * c.fetchedPerMessage; }));
        EXPECT_EQ(driver.NotificationsServed() - before, 2 * c.fetchedPerMessage);
    }
}

} // namespace
