// SPDX-License-Identifier: GPL-2.0-or-later
// Clients that break the protocol, hold on, flood or stall: the service keeps
// running and keeps serving everyone else.
#include "driver/control_interface.h"
#include "platform/WireFrame.h"
#include "tests/common/SimProcess.h"
#include "tests/common/WireClient.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace {

using simtest::CSimProcess;
using simtest::CTempRuntimeDir;
using simtest::CWireClient;
using simtest::SReply;

// Encodes the header that begins every request frame; the random test below takes its length to be
// 12 bytes.
std::vector<std::uint8_t> Header(std::uint32_t code, std::uint32_t inSize, std::uint32_t outSize)
{
    const plat::RequestHeaderBytes header = plat::EncodeRequestHeader({code, inSize, outSize});
    return {header.begin(), header.end()};
}

// Counts the entries in /proc/<pid>/fd, so this works only on Linux and counts the service's open
// descriptors, not the test's.
std::size_t OpenDescriptors(pid_t pid)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++count;
    return count;
}

// A fresh client is served correctly.
void ExpectServed()
{
    // m_sim runs without a scenario, so a working service lists the three demonstration devices.
    CWireClient client;
    const SReply reply = client.Request(IOCTL_ZAV_USB_GET_DEVICE_LIST, sizeof(_ZAV_USB_DEVICE_LIST));
    ASSERT_EQ(reply.status, ERROR_SUCCESS);
    EXPECT_EQ(CWireClient::As<_ZAV_USB_DEVICE_LIST>(reply).DeviceCount, 3u);
}

// What another user's client reads after connecting to `path` and sending
// `request`: "closed" when the service shut it out unserved.
std::string AnswerToAnotherUser(const std::string& path, const std::string& requestHex)
{
    // Runs a small Python client as nobody:nogroup with no extra groups; it prints "served" if any
    // answer arrives and "closed" on an empty read or a broken connection. 2>&1 mixes any error
    // into the output, which then no longer matches "closed".
    const std::string command = "setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 -c '"
                                "import socket, sys\n"
                                "s = socket.socket(socket.AF_UNIX)\n"
                                "s.settimeout(20)\n"
                                "s.connect(sys.argv[1])\n"
                                "try:\n"
                                "    s.sendall(bytes.fromhex(sys.argv[2]))\n"
                                "    print(\"served\" if s.recv(65536) else \"closed\")\n"
                                "except (BrokenPipeError, ConnectionResetError):\n"
                                "    print(\"closed\")\n"
                                "' '"
        + path + "' " + requestHex + " 2>&1";
    std::string output;
    // If popen fails the result is empty, which also fails the comparison.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    return output;
}

// Two lowercase hex digits per byte, for example {0x0a, 0xff} gives "0aff"; digits holds the two
// characters plus snprintf's NUL.
std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    std::string hex;
    char digits[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

class SimRobustnessTest : public ::testing::Test {
protected:
    CTempRuntimeDir m_runtime;
    // Declared after m_runtime, the service starts inside the runtime folder and is stopped before
    // that folder is removed.
    CSimProcess m_sim;
};

TEST_F(SimRobustnessTest, ProtocolViolationsCloseOnlyThatConnection)
{
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // Headers announcing sizes over 4096 are refused at once, while frames that are only
        // incomplete keep the connection open waiting for more bytes.
        bool closes; // the service drops the connection by itself
    } cases[] = {
        {"input size over 4096", Header(IOCTL_ZAV_USB_GET_DEVICE_LIST, 4097, 260), true},
        {"output size over 4096", Header(IOCTL_ZAV_USB_GET_DEVICE_LIST, 0, 4097), true},
        {"both sizes huge", Header(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF), true},
        {"short frame", {0x04, 0x28, 0x89}, false},
        {"frame cut off", [] {
             // The header announces 512 input bytes but only 100 follow.
             auto bytes = Header(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES, 512, 0);
             bytes.resize(bytes.size() + 100, 'x');
             return bytes;
         }(), false},
    };
    // The bystander stays connected through every case and must be answered after each one.
    CWireClient bystander;
    for (const auto& c : cases) {
        {
            // The inner scope closes the offending connection before the checks that the service
            // still runs and serves.
            CWireClient client;
            ASSERT_TRUE(client.SendRaw(c.bytes.data(), c.bytes.size())) << c.what;
            if (c.closes)
                EXPECT_TRUE(client.WaitClosed()) << c.what;
            else
                EXPECT_FALSE(client.WaitClosed(100)) << c.what << ": the service waits for the rest";
        }
        EXPECT_TRUE(m_sim.Running()) << c.what;
        ExpectServed();
        EXPECT_EQ(bystander.Request(IOCTL_ZAV_USB_GET_STREAMING_MODE, 4).status, ERROR_SUCCESS) << c.what;
    }
}

// Random frames, every other one well formed with random contents so that it
// reaches the request decoders; between any two, a bystander's request is
// answered correctly.
TEST_F(SimRobustnessTest, RandomFramesNeverDisturbAnotherClient)
{
    // A fixed seed makes every round, and any failing one, repeat exactly.
    std::mt19937 random(20261212);
    CWireClient bystander;
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> bytes;
        if (round % 2 == 0) {
            // Even rounds take a random table row, so the header's sizes are valid and the input
            // bytes after the 12-byte header are random.
            const zav::RequestShape& row = zav::kRequestTable[random() % std::size(zav::kRequestTable)];
            bytes = Header(row.code, row.inSize, row.outSize);
            bytes.resize(bytes.size() + row.inSize);
            std::generate(bytes.begin() + 12, bytes.end(), [&] { return static_cast<std::uint8_t>(random()); });
        } else {
            // Odd rounds send 0 to 63 random bytes that may not even form a header, so no answer
            // is awaited.
            bytes.resize(random() % 64);
            std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<std::uint8_t>(random()); });
        }
        {
            CWireClient client;
            client.SendRaw(bytes.data(), bytes.size());
            // A well-formed frame is answered, whatever its contents.
            SReply answer;
            if (round % 2 == 0) {
                EXPECT_TRUE(client.ReadReply(answer)) << "round " << round;
            }
        }
        // After every round the bystander must still get the full device list.
        const SReply reply = bystander.Request(IOCTL_ZAV_USB_GET_DEVICE_LIST, sizeof(_ZAV_USB_DEVICE_LIST));
        ASSERT_EQ(reply.status, ERROR_SUCCESS) << "round " << round;
        ASSERT_EQ(CWireClient::As<_ZAV_USB_DEVICE_LIST>(reply).DeviceCount, 3u) << "round " << round;
    }
    EXPECT_TRUE(m_sim.Running());
    ExpectServed();
}

TEST_F(SimRobustnessTest, DescriptorsWhereNoneBelongAreClosed)
{
    CWireClient client;
    // Answered once, the connection is surely accepted and counted in `before`.
    ASSERT_EQ(client.Request(IOCTL_ZAV_USB_GET_STREAMING_MODE, 4).status, ERROR_SUCCESS);
    const std::size_t before = OpenDescriptors(m_sim.Pid());
    const auto header = Header(IOCTL_ZAV_USB_GET_DEVICE_LIST, 0, sizeof(_ZAV_USB_DEVICE_LIST));
    for (int i = 0; i < 200; ++i) {
        // An eventfd sent alongside a request that takes none must be closed by the service; 200
        // such sends would otherwise raise the count checked below.
        const plat::CUniqueFd event(eventfd(0, EFD_CLOEXEC));
        ASSERT_TRUE(client.SendRaw(header.data(), header.size(), event.Get()));
        SReply reply;
        ASSERT_TRUE(client.ReadReply(reply));
        EXPECT_EQ(reply.status, ERROR_SUCCESS);
    }
    // And a registration refused for its sizes keeps no descriptor either.
    const std::uint32_t value = 0;
    for (int i = 0; i < 50; ++i) {
        const plat::CUniqueFd event(eventfd(0, EFD_CLOEXEC));
        // Input and output of 4 bytes each are refused for this registration, and the descriptor
        // sent with it must still be closed.
        EXPECT_EQ(client.Request(IOCTL_ZAV_USB_REGISTER_EVENT, &value, 4, 4, event.Get()).status,
                  ERROR_INVALID_PARAMETER);
    }
    EXPECT_LE(OpenDescriptors(m_sim.Pid()), before);
}

TEST_F(SimRobustnessTest, ThousandsOfConnectionsOpenedAndDropped)
{
    const std::size_t before = OpenDescriptors(m_sim.Pid());
    const auto partial = Header(IOCTL_ZAV_USB_GET_DRIVER_INFO, 0, 12);
    // Each third of the connections closes at once, after 7 header bytes, or after a full header
    // whose answer is never read.
    for (int i = 0; i < 3000; ++i) {
        CWireClient client;
        if (i % 3 == 1)
            client.SendRaw(partial.data(), 7);
        if (i % 3 == 2)
            client.SendRaw(partial.data(), partial.size());
    }
    ExpectServed();
    // Every dropped connection has been let go.
    for (int wait = 0; wait < 100 && OpenDescriptors(m_sim.Pid()) > before; ++wait)
        ExpectServed();
    EXPECT_LE(OpenDescriptors(m_sim.Pid()), before);
    EXPECT_GE(m_sim.State()["connectionsAccepted"].get<int>(), 3000);
}

TEST_F(SimRobustnessTest, SilentAndStalledClientsDoNotHoldUpOthers)
{
    // One connects and never sends, one stops in the middle of a header, one
    // sends requests but never reads the answers.
    CWireClient silent;
    CWireClient halfway;
    const auto header = Header(IOCTL_ZAV_USB_GET_CHANNEL_LIST, 0, sizeof(_ZAV_USB_CHANNEL_LIST));
    ASSERT_TRUE(halfway.SendRaw(header.data(), 5));
    CWireClient greedy;
    for (int i = 0; i < 2000; ++i) {
        // Non-blocking sends stop once the socket buffer is full; MSG_NOSIGNAL avoids SIGPIPE if
        // the service has already closed it.
        if (send(greedy.Fd(), header.data(), header.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0)
            break;
    }
    for (int i = 0; i < 20; ++i)
        ExpectServed();
    // The control socket must still act on commands while the three stalled clients are held.
    EXPECT_EQ(m_sim.Run({"unplug", "4096"}), 0);
    EXPECT_EQ(m_sim.Run({"plug", "4096"}), 0);
    EXPECT_TRUE(m_sim.Running());
}

// The folder's mode keeps other users out until an operator opens it; then
// the sockets themselves still serve only their user.
TEST_F(SimRobustnessTest, AnotherUserIsRefusedOnEverySocketOfAnOpenedFolder)
{
    // setpriv can only switch to another user when running as root.
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const std::string root = std::filesystem::path(CSimProcess::DevicePath()).parent_path().parent_path();
    // Opening the runtime folder, the service root and its dev folder, and making both sockets
    // world-writable, leaves only the service's own per-connection refusal to shut the other user
    // out.
    for (const std::string& folder : {m_runtime.Path(), root, root + "/dev"})
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0) << folder;
    for (const std::string& socket : {CSimProcess::DevicePath(), CSimProcess::ControlPath()})
        ASSERT_EQ(chmod(socket.c_str(), 0666), 0) << socket;

    EXPECT_EQ(AnswerToAnotherUser(CSimProcess::DevicePath(),
                                  Hex(Header(IOCTL_ZAV_USB_GET_DEVICE_LIST, 0, sizeof(_ZAV_USB_DEVICE_LIST)))),
              "closed\n");
    // The control request is a one-line JSON array; the check that follows confirms the service
    // still runs after it was refused.
    EXPECT_EQ(AnswerToAnotherUser(CSimProcess::ControlPath(), Hex({'[', '"', 'q', 'u', 'i', 't', '"', ']', '\n'})),
              "closed\n");
    EXPECT_TRUE(m_sim.Running());
    ExpectServed();
}

} // namespace
