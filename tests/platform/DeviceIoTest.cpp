// SPDX-License-Identifier: GPL-2.0-or-later
// The device I/O layer against a peer played by the test: wire faults that
// the real service never produces.
#include "driver/ZavuUsbDriver.h"
#include "platform/DeviceIo.h"
#include "platform/Event.h"
#include "platform/Namespace.h"
#include "tests/common/DescriptorLimit.h"
#include "tests/common/SimProcess.h"
#include "tests/driver/FakeDevicePeer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using drvtest::Answer;
using drvtest::CFakeDevicePeer;
using drvtest::AnswerBytes;
using drvtest::PeerReply;
using drvtest::PeerRequest;

constexpr const char* kName = "test-device";
// Peers in these tests do not branch on the code; the first test checks only that it arrives
// unchanged.
constexpr std::uint32_t kCode = IOCTL_ZAV_USB_GET_ASIO_STATISTICS;

// m_runtime gives each test its own runtime folder and namespace root; m_handle is reused by Open
// and Request and can be closed and reopened within a test.
class DeviceIoTest : public ::testing::Test {
protected:
    std::uint32_t Open(CFakeDevicePeer& peer) { return plat::OpenDevice(peer.DevicePath(), m_handle); }

    // Sends no input and a 16-byte output buffer; `returned` may be null.
    std::uint32_t Request(std::array<unsigned char, 16>& out, std::uint32_t* returned = nullptr)
    {
        return plat::DeviceIoControl(m_handle, kCode, nullptr, 0, out.data(), out.size(), returned);
    }

    simtest::CTempRuntimeDir m_runtime;
    plat::CDeviceHandle m_handle;
};

// The peer answers 5 bytes into a 16-byte buffer: bytes 5 to 15 keep their 0xAA fill, so only the
// returned count is copied and the rest is neither zeroed nor overwritten. The peer also sees the
// input exactly and the output size that was asked for.
TEST_F(DeviceIoTest, WellFormedAnswerFillsOnlyTheBytesReturned)
{
    PeerRequest seen;
    CFakeDevicePeer peer(kName, [&seen](const PeerRequest& request) {
        seen = request;
        return Answer(ZAV_USB_STATUS_STREAMING_ACTIVE, {1, 2, 3, 4, 5});
    });
    ASSERT_EQ(Open(peer), 0u);
    std::array<unsigned char, 16> out;
    out.fill(0xAA);
    const std::array<unsigned char, 3> in = {7, 8, 9};
    std::uint32_t returned = 0;
    EXPECT_EQ(plat::DeviceIoControl(m_handle, kCode, in.data(), in.size(), out.data(), out.size(), &returned),
              ZAV_USB_STATUS_STREAMING_ACTIVE);
    EXPECT_EQ(returned, 5u);
    EXPECT_EQ(seen.code, kCode);
    EXPECT_EQ(seen.outSize, 16u);
    EXPECT_EQ(seen.input, std::vector<unsigned char>(in.begin(), in.end()));
    const std::array<unsigned char, 16> expected = {1, 2, 3, 4, 5, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
                                                    0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(out, expected);
    // A driver status of 1167 is an answer like any other, not a lost peer.
    EXPECT_EQ(m_handle.Failure(), 0u);
}

// `bytes` are written to the stream as they are, in place of a well-formed answer; `closeAfter`
// makes the peer hang up after writing them.
struct FaultCase {
    const char* name;
    std::vector<unsigned char> bytes;
    bool closeAfter;
};

class DeviceIoFaultTest : public DeviceIoTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DeviceIoFaultTest, BrokenAnswerDisconnectsTheHandleUntilReopened)
{
    // Only the first request gets the faulty bytes; once `broken` is false, later requests get a
    // good one-byte answer of 9, which the reopened handle checks.
    bool broken = true;
    CFakeDevicePeer peer(kName, [&broken](const PeerRequest&) {
        if (!broken)
            return Answer(0, {9});
        broken = false;
        PeerReply reply;
        reply.bytes = GetParam().bytes;
        reply.closeAfter = GetParam().closeAfter;
        return reply;
    });
    ASSERT_EQ(Open(peer), 0u);
    std::array<unsigned char, 16> out;
    out.fill(0xAA);
    // `returned` starts at 7, so the check below shows that a failure resets it to 0 rather than
    // leaving it as it was.
    std::uint32_t returned = 7;
    EXPECT_EQ(Request(out, &returned), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(returned, 0u);
    std::array<unsigned char, 16> untouched;
    untouched.fill(0xAA);
    EXPECT_EQ(out, untouched) << "a broken answer must not reach the caller's buffer";
    EXPECT_EQ(m_handle.Failure(), ERROR_DEVICE_NOT_CONNECTED);

    // The stream cannot be trusted any more: the peer sees no further request.
    EXPECT_EQ(Request(out), ERROR_DEVICE_NOT_CONNECTED);
    // A count of 1 shows that the second request was refused locally from the recorded failure and
    // was never sent.
    EXPECT_EQ(peer.RequestCount(), 1);

    // The failure clears only through Close and a fresh Open; the same peer then accepts the new
    // connection and answers normally.
    m_handle.Close();
    ASSERT_EQ(Open(peer), 0u);
    EXPECT_EQ(Request(out), 0u);
    EXPECT_EQ(out[0], 9);
}

// Going by their names, the cases truncate the answer at three points, declare more bytes (17)
// than the 16-byte buffer, declare a count of 0xFFFFFFFF, and follow a two-byte answer with extra
// bytes; each must end as a disconnected handle. The last lambda names each instantiation after
// its case.
INSTANTIATE_TEST_SUITE_P(
    Faults, DeviceIoFaultTest,
    ::testing::Values(
        FaultCase{"ClosedBeforeAnswering", {}, true},
        FaultCase{"ClosedInsideTheHeader", {0, 0, 0}, true},
        FaultCase{"ClosedInsideTheBytes", AnswerBytes(0, 8, {1, 2, 3}), true},
        FaultCase{"MoreBytesThanAskedFor", AnswerBytes(0, 17, std::vector<unsigned char>(17, 1)), false},
        FaultCase{"HugeByteCount", AnswerBytes(0, 0xFFFFFFFF), false},
        FaultCase{"TrailingBytesAfterTheAnswer", AnswerBytes(0, 2, {1, 2, 3, 4}), false}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceIoTest, WritingToAVanishedPeerRaisesNoSignal)
{
    // Without MSG_NOSIGNAL the write to a closed peer would end this process.
    CFakeDevicePeer peer(kName, [](const PeerRequest&) {
        // The first request is answered normally, then the peer closes its end.
        PeerReply reply = Answer(0);
        reply.closeAfter = true;
        return reply;
    });
    ASSERT_EQ(Open(peer), 0u);
    std::array<unsigned char, 16> out{};
    ASSERT_EQ(Request(out), 0u);
    // Polls every 10 ms for up to 500 rounds, about five seconds, until the peer reports the
    // hang-up, so that the next request really writes to a closed socket.
    for (int i = 0; i < 500 && peer.HangUps() == 0; ++i)
        usleep(10000);
    ASSERT_EQ(peer.HangUps(), 1);
    // Reaching this check at all shows the process survived the write; the request fails as not
    // connected and never reaches the peer.
    EXPECT_EQ(Request(out), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(m_handle.Failure(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(peer.RequestCount(), 1);
}

TEST_F(DeviceIoTest, NoAnswerWithinFiveSecondsTimesOut)
{
    CFakeDevicePeer peer(kName, [](const PeerRequest&) {
        PeerReply reply;
        // A silent peer never answers, so the layer's five-second wait runs out.
        reply.silent = true;
        return reply;
    });
    ASSERT_EQ(Open(peer), 0u);
    std::array<unsigned char, 16> out;
    out.fill(0xAA);
    // After the timeout the handle keeps ERROR_SEM_TIMEOUT as its failure: the second request is
    // refused without being sent, and `out` keeps its fill.
    EXPECT_EQ(Request(out), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(m_handle.Failure(), ERROR_SEM_TIMEOUT);
    // A late answer must never be taken for the next request's.
    EXPECT_EQ(Request(out), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(peer.RequestCount(), 1);
    EXPECT_EQ(out[0], 0xAA);
}

TEST_F(DeviceIoTest, RequestsThatCannotBeSentAreRefusedLocally)
{
    CFakeDevicePeer peer(kName, [](const PeerRequest&) { return Answer(0); });
    ASSERT_EQ(Open(peer), 0u);
    // One byte over the limit; the buffer serves as both input and output in the cases below.
    std::vector<unsigned char> big(plat::kMaxRequestBuffer + 1);
    struct Case {
        const char* name;
        const void* in;
        std::uint32_t inSize;
        void* out;
        std::uint32_t outSize;
    } cases[] = {
        {"input too large", big.data(), plat::kMaxRequestBuffer + 1, nullptr, 0},
        {"output too large", nullptr, 0, big.data(), plat::kMaxRequestBuffer + 1},
        {"null input with a size", nullptr, 4, nullptr, 0},
        {"null output with a size", nullptr, 0, nullptr, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::DeviceIoControl(m_handle, kCode, c.in, c.inSize, c.out, c.outSize, nullptr),
                  ERROR_INVALID_PARAMETER)
            << c.name;
    // The last argument is a descriptor to pass with the request; 1000000 and -1 are both refused
    // before anything is sent.
    for (const int notOpen : {1000000, -1})
        EXPECT_EQ(plat::DeviceIoControl(m_handle, kCode, &notOpen, sizeof notOpen, nullptr, 0, nullptr, notOpen),
                  ERROR_INVALID_PARAMETER)
            << "descriptor " << notOpen;
    // None of the refused requests reached the peer or marked the handle as failed, so the same
    // handle can still make the call below.
    EXPECT_EQ(peer.RequestCount(), 0);
    EXPECT_EQ(m_handle.Failure(), 0u);

    // Largest buffers pass.
    EXPECT_EQ(plat::DeviceIoControl(m_handle, kCode, big.data(), plat::kMaxRequestBuffer, big.data(),
                                    plat::kMaxRequestBuffer, nullptr),
              0u);
}

TEST_F(DeviceIoTest, ClosedHandleIsNotOpen)
{
    std::array<unsigned char, 16> out{};
    // m_handle was never opened, which is reported as an invalid handle rather than as not
    // connected.
    EXPECT_EQ(Request(out), ERROR_INVALID_HANDLE);
}

TEST_F(DeviceIoTest, RegisteredEventTravelsAsTheSameObject)
{
    CFakeDevicePeer peer(kName, [](const PeerRequest& request) {
        // Requests that arrive without a passed descriptor are refused.
        if (request.passedFd < 0)
            return Answer(ERROR_INVALID_PARAMETER);
        const std::uint64_t one = 1;
        // The peer writes an 8-byte count of one through the descriptor it received.
        return Answer(write(request.passedFd, &one, sizeof one) == sizeof one ? ERROR_SUCCESS : ERROR_GEN_FAILURE);
    });
    ASSERT_EQ(Open(peer), 0u);
    plat::CEvent event;
    const std::int32_t handle = event.Fd();
    // The event's descriptor travels both as the input word and as the passed descriptor; the wait
    // below, with a 1000 ms limit, succeeds only if the peer's write reached this process's own
    // event.
    ASSERT_EQ(plat::DeviceIoControl(m_handle, kCode, &handle, sizeof handle, nullptr, 0, nullptr, handle), 0u);
    EXPECT_EQ(plat::WaitForEvents({&event}, 1000), 0) << "the peer set our event through its own descriptor";
}

TEST_F(DeviceIoTest, DevicePathsMapIntoTheNamespace)
{
    std::string path;
    ASSERT_EQ(plat::SocketPathOf("\\\\.\\abc", path), 0u);
    EXPECT_EQ(path, plat::NamespaceRoot() + "/dev/abc");

    struct Case {
        std::string devicePath;
        std::uint32_t status;
    } cases[] = {
        {"abc", ERROR_FILE_NOT_FOUND},
        {"\\\\.\\", ERROR_FILE_NOT_FOUND},
        {"\\\\.\\..", ERROR_FILE_NOT_FOUND},
        {"\\\\.\\.", ERROR_FILE_NOT_FOUND},
        {"\\\\.\\a/../../etc", ERROR_FILE_NOT_FOUND},
        {std::string("\\\\.\\a\0b", 7), ERROR_FILE_NOT_FOUND},
        // Fits the 300-character buffer but not a Unix socket address.
        {"\\\\.\\" + std::string(200, 'x'), ERROR_FILENAME_EXCED_RANGE},
        {"\\\\.\\" + std::string(plat::kMaxDevicePath, 'x'), ERROR_FILENAME_EXCED_RANGE},
    };
    // Every rejected path leaves `out` unchanged and the handle invalid, so a failure never hands
    // back a partial result.
    for (const Case& c : cases) {
        std::string out = "unchanged";
        EXPECT_EQ(plat::SocketPathOf(c.devicePath, out), c.status) << c.devicePath;
        EXPECT_EQ(out, "unchanged");
        plat::CDeviceHandle handle;
        EXPECT_EQ(plat::OpenDevice(c.devicePath, handle), c.status) << c.devicePath;
        EXPECT_FALSE(handle.IsValid());
    }

    // Names of 400 and 150 characters are both refused with the range error, and a failed Open
    // leaves the driver closed.
    CZavuUsbDriver driver;
    EXPECT_EQ(driver.Open(std::string(400, 'x').c_str()), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(driver.Open(std::string(150, 'x').c_str()), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_FALSE(driver.IsOpen());
}

TEST_F(DeviceIoTest, NamespaceRootMustBePrivate)
{
    CFakeDevicePeer peer(kName, [](const PeerRequest&) { return Answer(0); });
    const std::string root = plat::NamespaceRoot();
    // With mode 0755 others can read the root, so Open is refused with access denied; restoring
    // 0700 lets the same peer be opened.
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    EXPECT_EQ(Open(peer), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(m_handle.IsValid());
    ASSERT_EQ(chmod(root.c_str(), 0700), 0);
    EXPECT_EQ(Open(peer), 0u);
}

TEST_F(DeviceIoTest, MissingDeviceIsFileNotFound)
{
    EXPECT_EQ(plat::OpenDevice("\\\\.\\nothing", m_handle), ERROR_FILE_NOT_FOUND) << "no namespace root yet";
    // Creating a different peer makes the namespace root exist, so the second lookup fails only
    // for want of the socket.
    CFakeDevicePeer other("other", [](const PeerRequest&) { return Answer(0); });
    EXPECT_EQ(plat::OpenDevice("\\\\.\\nothing", m_handle), ERROR_FILE_NOT_FOUND) << "root exists, no socket";
    EXPECT_FALSE(m_handle.IsValid());
}

TEST_F(DeviceIoTest, OutOfDescriptorsIsTooManyOpenFiles)
{
    CFakeDevicePeer peer(kName, [](const PeerRequest&) { return Answer(0); });
    const std::string path = peer.DevicePath();
    // The threadsafe style runs the death-test child in a freshly executed copy of the test binary
    // instead of forking the current process as it is.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Descriptors are exhausted only in the child, so the parent keeps its own. The child exits
    // with 2 when exhaustion fails and with 1 on a wrong result, so only the expected outcome
    // exits with 0; _Exit skips destructors and atexit handlers.
    EXPECT_EXIT(
        {
            if (!drvtest::ExhaustDescriptors())
                std::_Exit(2);
            plat::CDeviceHandle handle;
            const bool ok = plat::OpenDevice(path, handle) == ERROR_TOO_MANY_OPEN_FILES && !handle.IsValid();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DeviceIoTest, HandleMovesAndClosesOnce)
{
    CFakeDevicePeer peer(kName, [](const PeerRequest&) { return Answer(0); });
    ASSERT_EQ(Open(peer), 0u);
    // A move leaves the source invalid, and the moved-to handle carries on with the same
    // connection.
    plat::CDeviceHandle moved(std::move(m_handle));
    EXPECT_FALSE(m_handle.IsValid());
    ASSERT_TRUE(moved.IsValid());
    std::array<unsigned char, 16> out{};
    EXPECT_EQ(plat::DeviceIoControl(moved, kCode, nullptr, 0, out.data(), out.size(), nullptr), 0u);
    // Moving back and making a request again shows the connection was not closed by either move.
    m_handle = std::move(moved);
    EXPECT_EQ(Request(out), 0u);
}

} // namespace
