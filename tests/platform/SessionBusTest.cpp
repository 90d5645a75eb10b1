// SPDX-License-Identifier: GPL-2.0-or-later
// Telling a session bus that hangs from one that answers, is gone or cannot
// be probed, before anything uses it.
#include "platform/SessionBus.h"
#include "platform/UniqueFd.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using plat::BusSocket;

struct AddressCase {
    const char* what;
    std::string address;
    std::vector<BusSocket> sockets;
};

TEST(SessionBus, AddressesNameTheSocketsAClientTries)
{
    const AddressCase cases[] = {
        {"a path with the daemon's guid", "unix:path=/run/user/1000/bus,guid=0123abcd", {{"/run/user/1000/bus", false}}},
        {"an abstract name", "unix:abstract=/tmp/dbus-XyZ", {{"/tmp/dbus-XyZ", true}}},
        {"escaped bytes", "unix:path=/tmp/a%20b%2c%3Bc", {{"/tmp/a b,;c", false}}},
        {"entries in order, empty ones passed over", ";unix:path=/a;;unix:abstract=b;",
         {{"/a", false}, {"b", true}}},
        {"a unix entry naming no socket, or both kinds, is passed over",
         "unix:runtime=yes;unix:path=/a,abstract=b;unix:path=;unix:path=/c", {{"/c", false}}},
        {"nothing past a transport that cannot be probed", "unix:path=/a;tcp:host=localhost,port=1;unix:path=/b",
         {{"/a", false}}},
        {"autolaunch first", "autolaunch:", {}},
        {"what a program gives to go without a bus", "disabled:", {}},
        {"no colon", "unix", {}},
        {"a broken escape", "unix:path=/a%2", {}},
        {"a bad hexadecimal digit", "unix:path=/a%g0", {}},
        {"a key without a value", "unix:path", {}},
        {"an empty key", "unix:=/a", {}},
        {"a malformed entry after the probed ones spoils the whole address", "unix:path=/a;tcp:host", {}},
        {"an escaped zero byte in an abstract name", "unix:abstract=a%00b", {{std::string("a\0b", 3), true}}},
        {"empty", "", {}},
    };
    for (const AddressCase& c : cases)
        EXPECT_EQ(plat::BusSockets(c.address), c.sockets) << c.what;
}

// A listening socket in the abstract namespace, named after this process.
class Listener {
public:
    explicit Listener(int backlog)
        : m_name("merlox-bus-probe-" + std::to_string(getpid()) + "-" + std::to_string(++s_count))
        , m_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const sockaddr_un address = Address();
        if (bind(m_fd.Get(), reinterpret_cast<const sockaddr*>(&address), Length()) != 0
            || listen(m_fd.Get(), backlog) != 0)
            ADD_FAILURE() << "cannot listen on @" << m_name;
    }

    std::string BusAddress() const { return "unix:abstract=" + m_name; }
    int Fd() const { return m_fd.Get(); }

    // A client connection the listener has not accepted; invalid once its
    // queue is full.
    plat::CUniqueFd Queue() const
    {
        plat::CUniqueFd client(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        const sockaddr_un address = Address();
        if (connect(client.Get(), reinterpret_cast<const sockaddr*>(&address), Length()) != 0)
            client.Reset();
        return client;
    }

private:
    sockaddr_un Address() const
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, m_name.data(), m_name.size());
        return address;
    }
    socklen_t Length() const { return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + m_name.size()); }

    static inline int s_count = 0;
    std::string m_name;
    plat::CUniqueFd m_fd;
};

// DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR as a test sets them, restored
// when it ends.
class SessionBusProbe : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
            const char* value = std::getenv(name);
            m_saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved)
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }

    static void SetAddress(const std::string& address) { setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1); }

    static constexpr std::chrono::milliseconds kBound{300};

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

// A daemon that hangs: the kernel queues the connection, nobody reads it.
TEST_F(SessionBusProbe, ABusThatTakesConnectionsButNeverAnswersIsSilent)
{
    const Listener hung(8);
    SetAddress("unix:abstract=merlox-nobody-listens-" + std::to_string(getpid()) + ";" + hung.BusAddress());
    EXPECT_TRUE(plat::SessionBusSilent(kBound));
}

// A daemon that hangs long enough fills its queue: a client's connect then
// waits, and the probe needs no answer to tell.
TEST_F(SessionBusProbe, ABusWithAFullQueueIsSilent)
{
    const Listener hung(0);
    SetAddress(hung.BusAddress());
    std::vector<plat::CUniqueFd> queued;
    while (queued.size() < 8 && (queued.empty() || queued.back().Valid()))
        queued.push_back(hung.Queue());
    ASSERT_FALSE(queued.back().Valid()) << "the queue never filled";
    EXPECT_TRUE(plat::SessionBusSilent(kBound));
}

// A daemon that answers the authentication line, whatever it says, or that
// closes the connection at once, is alive.
TEST_F(SessionBusProbe, ABusThatAnswersOrClosesIsNotSilent)
{
    for (const std::string answer : {"OK 0123456789abcdef0123456789abcdef\r\n", "REJECTED EXTERNAL\r\n", ""}) {
        SCOPED_TRACE(answer.empty() ? "closes" : answer);
        const Listener bus(8);
        std::string greeting;
        std::thread daemon([&] {
            const plat::CUniqueFd peer(accept4(bus.Fd(), nullptr, nullptr, SOCK_CLOEXEC));
            char bytes[256];
            const ssize_t got = recv(peer.Get(), bytes, sizeof bytes, 0);
            greeting.assign(bytes, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            if (!answer.empty())
                send(peer.Get(), answer.data(), answer.size(), MSG_NOSIGNAL);
        });
        SetAddress(bus.BusAddress());
        EXPECT_FALSE(plat::SessionBusSilent(std::chrono::seconds(10)));
        daemon.join();
        // A zero byte, then an authentication line naming this user.
        ASSERT_FALSE(greeting.empty());
        EXPECT_EQ(greeting[0], '\0');
        EXPECT_EQ(greeting.substr(1, 14), "AUTH EXTERNAL ");
        EXPECT_EQ(greeting.substr(greeting.size() - 2), "\r\n");
    }
}

// Nothing to probe, or nothing listening: a client fails at once there, so
// nothing can hang.
TEST_F(SessionBusProbe, AnAddressThatCannotHangIsNotSilent)
{
    for (const char* address :
         {"", "unix:abstract=merlox-nobody-listens", "unix:path=/nonexistent/bus", "tcp:host=127.0.0.1,port=9",
          "disabled:", "unix:path=/a%zz"}) {
        SetAddress(address);
        EXPECT_FALSE(plat::SessionBusSilent(kBound)) << address;
    }
}

// Without an address the bus is the runtime folder's, as the D-Bus library
// finds it.
TEST_F(SessionBusProbe, WithoutAnAddressTheRuntimeFoldersBusIsProbed)
{
    char folder[] = "/tmp/merlox-bus-probe-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/bus";
    {
        const plat::CUniqueFd hung(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(hung.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(hung.Get(), 8), 0);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("XDG_RUNTIME_DIR", folder, 1);
        EXPECT_TRUE(plat::SessionBusSilent(kBound));
        unsetenv("XDG_RUNTIME_DIR");
        EXPECT_FALSE(plat::SessionBusSilent(kBound));
    }
    unlink(path.c_str());
    rmdir(folder);
}

} // namespace
