// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop platform pieces on their own: the single-instance lock, the
// channel between instances, and device-interface notifications.
#include "tests/common/PanelWindow.h"

#include "driver/control_interface.h"
#include "platform/DeviceInterfaceNotifier.h"
#include "platform/InstanceChannel.h"
#include "platform/Namespace.h"
#include "platform/SingleInstance.h"
#include "platform/UniqueFd.h"
#include "tests/common/DescriptorLimit.h"
#include "tests/common/SimProcess.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using apptest::WaitFor;

// This string names the listener's socket file in the "windows" namespace folder (see the stat
// below), and it is also the title that a connecting instance asks for.
constexpr const char* kTitle = "Merlox USB Control Panel";

class PlatformDesktopTest : public testing::Test {
protected:
    // Asks PrepareNamespaceFolder for the folder of sub and records a test failure unless the
    // status is 0. The path is returned either way.
    std::string NamespacePath(const std::string& sub)
    {
        std::string path;
        EXPECT_EQ(plat::PrepareNamespaceFolder(sub, path), 0u);
        return path;
    }

    // m_runtime is a member, so it is built before each test body runs and destroyed after the
    // body ends.
    simtest::CTempRuntimeDir m_runtime;
};

TEST_F(PlatformDesktopTest, OnlyOneHolderOfTheLockAtATime)
{
    // first is held through a pointer so that the lock can be released in the middle of the test
    // with reset.
    auto first = std::make_unique<plat::CSingleInstance>("D987CD53-7FFA-4800-B1E4-ACC4EE7456AD");
    EXPECT_TRUE(first->IsFirst());
    plat::CSingleInstance second("D987CD53-7FFA-4800-B1E4-ACC4EE7456AD");
    EXPECT_FALSE(second.IsFirst());
    // A second holder of the same name is refused with ERROR_ALREADY_EXISTS. A different name has
    // a lock of its own.
    EXPECT_EQ(second.Status(), static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));
    plat::CSingleInstance other("another-name");
    EXPECT_TRUE(other.IsFirst());

    // Destroying the first holder frees the name, so a new holder of the same name is first again.
    first.reset();
    plat::CSingleInstance third("D987CD53-7FFA-4800-B1E4-ACC4EE7456AD");
    EXPECT_TRUE(third.IsFirst());
}

TEST_F(PlatformDesktopTest, LockNamesThatAreNotPlainFileNamesAreRefused)
{
    // Each refused name is empty, is a dot entry or holds a slash. All of them get
    // ERROR_INVALID_PARAMETER, so a lock name stays a single entry inside its folder.
    for (const char* name : {"", ".", "..", "a/b", "../mutex-escape"}) {
        plat::CSingleInstance lock(name);
        EXPECT_FALSE(lock.IsFirst()) << name;
        EXPECT_EQ(lock.Status(), static_cast<std::uint32_t>(ERROR_INVALID_PARAMETER)) << name;
    }
}

TEST_F(PlatformDesktopTest, LockFolderOpenToOthersIsRefused)
{
    const std::string folder = NamespacePath("mutex");
    // Opening the mutex folder to every user makes the next lock refuse with ERROR_ACCESS_DENIED
    // instead of locking there.
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    plat::CSingleInstance lock("name");
    EXPECT_FALSE(lock.IsFirst());
    EXPECT_EQ(lock.Status(), static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
}

// Starts listening on kTitle when it is constructed, and its callbacks add to messages and
// activations. The lambdas capture this, so the object must stay where it was built while channel
// lives. status starts at 1, which lets a test tell a 0 from Listen apart from an untouched field.
class CChannelListener {
public:
    CChannelListener()
    {
        status = channel.Listen(
            kTitle,
            [this](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
                messages.emplace_back(message, wParam, lParam);
            },
            [this] { ++activations; });
    }

    plat::CInstanceChannel channel;
    std::uint32_t status = 1;
    std::vector<std::tuple<std::uint32_t, std::uintptr_t, std::intptr_t>> messages;
    int activations = 0;
};

// Opens a plain Unix stream connection to path without going through CInstanceChannel, so tests
// can write any bytes they like. A path longer than sun_path minus one byte is cut short by
// strncpy. If connect fails, the returned descriptor is invalid.
plat::CUniqueFd ConnectRaw(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    plat::CUniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        fd.Reset();
    return fd;
}

// A well-formed message record, to be cut or spoiled by the tests.
std::vector<unsigned char> MessageRecord(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    // The record is 32 bytes in native byte order: two header words at 0 and 4, the message at 8,
    // zeros at 12 to 15, wParam at 16 and lParam at 24.
    std::vector<unsigned char> record(32, 0);
    // The second word is the record kind, 1 for a message. The malformed-input test puts kind 2 in
    // an activation record and uses 3 as an unknown kind.
    const std::uint32_t head[2] = {0x314C584D, 1};
    std::memcpy(record.data(), head, sizeof(head));
    std::memcpy(record.data() + 8, &message, 4);
    std::memcpy(record.data() + 16, &wParam, 8);
    std::memcpy(record.data() + 24, &lParam, 8);
    return record;
}

TEST_F(PlatformDesktopTest, MessagesAndActivationReachTheWindowInOrder)
{
    CChannelListener window;
    ASSERT_EQ(window.status, 0u);
    struct stat info {};
    // The socket file is the title inside the "windows" namespace folder, and its mode must be
    // 0600, owner only.
    ASSERT_EQ(stat((NamespacePath("windows") + "/" + kTitle).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    plat::CInstanceChannel other;
    ASSERT_TRUE(other.Connect(kTitle));
    EXPECT_TRUE(other.PostMessage(0x8001, 0, 0));
    EXPECT_TRUE(other.PostMessage(0x0111, 32773, -1));
    EXPECT_TRUE(other.RequestActivation());
    // Waiting for the activation is enough for the messages as well, because both were posted
    // before it and must arrive first, in posting order.
    ASSERT_TRUE(WaitFor([&] { return window.activations == 1; }));
    using M = std::tuple<std::uint32_t, std::uintptr_t, std::intptr_t>;
    EXPECT_EQ(window.messages, (std::vector<M>{M{0x8001, 0, 0}, M{0x0111, 32773, -1}}));
    // Only a connecting side sends.
    EXPECT_FALSE(window.channel.PostMessage(1, 2, 3));
}

TEST_F(PlatformDesktopTest, RecordsSplitAcrossWritesStillArriveWhole)
{
    CChannelListener window;
    const plat::CUniqueFd fd = ConnectRaw(NamespacePath("windows") + "/" + kTitle);
    ASSERT_TRUE(fd.Valid());
    const std::vector<unsigned char> record = MessageRecord(0x8001, 7, 9);
    // The 32-byte record goes out in seven writes, six of 5 bytes and one of 2. An event-loop turn
    // between writes lets the listener see each partial record, and still only one message may
    // come out.
    for (std::size_t i = 0; i < record.size(); i += 5) {
        ASSERT_GT(write(fd.Get(), record.data() + i, std::min<std::size_t>(5, record.size() - i)), 0);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(WaitFor([&] { return window.messages.size() == 1; }));
}

// The 200 records take 6400 bytes and are written in a single call. The first turn of the loop
// must deliver fewer than all of them, and later turns deliver the rest, with wParam counting 0 to
// 199 in order.
TEST_F(PlatformDesktopTest, FloodOfRecordsIsTakenInTurnsAndInOrder)
{
    CChannelListener window;
    const plat::CUniqueFd fd = ConnectRaw(NamespacePath("windows") + "/" + kTitle);
    ASSERT_TRUE(fd.Valid());
    constexpr int kRecords = 200;
    std::vector<unsigned char> bytes;
    for (int i = 0; i < kRecords; ++i) {
        const std::vector<unsigned char> record = MessageRecord(0x8001, static_cast<std::uint64_t>(i), 0);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    ASSERT_EQ(write(fd.Get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // One turn of the event loop does not swallow the whole flood.
    QCoreApplication::processEvents();
    EXPECT_LT(window.messages.size(), static_cast<std::size_t>(kRecords));
    ASSERT_TRUE(WaitFor([&] { return window.messages.size() == kRecords; }));
    for (int i = 0; i < kRecords; ++i)
        EXPECT_EQ(std::get<1>(window.messages[static_cast<std::size_t>(i)]), static_cast<std::uintptr_t>(i));
}

// With no descriptor left, the connection waiting to be accepted keeps the
// socket readable. The listener must look away for a while instead of
// trying again at every turn of the event loop, and take the connection once
// a descriptor is free: at once when a quiet sender can give way, else when
// the shortage ends.
TEST_F(PlatformDesktopTest, OutOfDescriptorsTheListenerPausesInsteadOfSpinning)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers need descriptors of their own to check a type they meet for the first "
                    "time, and report a fault where there are none";
#endif
    // The test runs twice: once with no other connections, and once with four accepted senders
    // that never write.
    for (const int quietSenders : {0, 4}) {
        SCOPED_TRACE(std::to_string(quietSenders) + " quiet senders");
        CChannelListener window;
        ASSERT_EQ(window.status, 0u);
        std::vector<std::unique_ptr<plat::CInstanceChannel>> quiet;
        for (int i = 0; i < quietSenders; ++i) {
            quiet.push_back(std::make_unique<plat::CInstanceChannel>());
            ASSERT_TRUE(quiet.back()->Connect(kTitle));
        }
        // This turn of the event loop lets the listener accept the quiet senders before the
        // shortage begins.
        QTest::qWait(100);
        // Connected before the shortage; the event loop has not run since,
        // so the listener has yet to accept it.
        plat::CInstanceChannel late;
        ASSERT_TRUE(late.Connect(kTitle));

        // Every awake signal from the dispatcher is one wake-up of the event loop during the 0.5 s
        // shortage, so this count measures whether the listener spins.
        int wakeUps = 0;
        QEventLoop loop;
        const QMetaObject::Connection counting = QObject::connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &loop, [&wakeUps] { ++wakeUps; });
        {
            // Descriptors are exhausted only inside this block. Leaving it ends the shortage
            // before late posts its message.
            drvtest::CDescriptorShortage shortage;
            ASSERT_TRUE(shortage.Active());
            QTimer::singleShot(500, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Stops counting, so that later event-loop turns in this iteration do not add to wakeUps.
        QObject::disconnect(counting);
        std::cout << "[ figures  ] event-loop wake-ups in 0.5 s without descriptors, " << quietSenders
                  << " quiet senders: " << wakeUps << '\n';
        // Trying again at every turn gives tens of thousands.
        EXPECT_LT(wakeUps, 100);

        // late was accepted either during the shortage, by giving a quiet sender's slot to it, or
        // once the shortage ended. In both cases its message must arrive.
        EXPECT_TRUE(late.PostMessage(0x8001, 5, 6));
        EXPECT_TRUE(WaitFor([&] { return window.messages.size() == 1; }));
    }
}

TEST_F(PlatformDesktopTest, MalformedInputDropsTheConnectionAndNothingElse)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    // Builds a valid message record with a single byte overwritten at offset.
    auto spoiled = [](std::size_t offset, unsigned char value) {
        std::vector<unsigned char> record = MessageRecord(0x8001, 0, 0);
        record[offset] = value;
        return record;
    };
    // Zeroing byte 0 breaks the first header word. Byte 4 set to 3 gives an unknown kind, and byte
    // 12 falls in the bytes that must stay zero.
    cases.push_back({"wrong magic", spoiled(0, 0)});
    cases.push_back({"unknown kind", spoiled(4, 3)});
    cases.push_back({"reserved set", spoiled(12, 1)});
    // This is an activation record (kind 2) whose wParam is nonzero because its first byte is set
    // to 1.
    std::vector<unsigned char> activation = MessageRecord(0, 0, 0);
    activation[4] = 2;
    activation[16] = 1;
    cases.push_back({"activation with a parameter", activation});
    cases.push_back({"text", std::vector<unsigned char>(32, 'x')});

    CChannelListener window;
    const std::string path = NamespacePath("windows") + "/" + kTitle;
    for (const Case& c : cases) {
        const plat::CUniqueFd fd = ConnectRaw(path);
        ASSERT_TRUE(fd.Valid()) << c.what;
        std::vector<unsigned char> bytes = c.bytes;
        // A good record after the bad one must not be taken either.
        const std::vector<unsigned char> good = MessageRecord(0x8001, 1, 1);
        bytes.insert(bytes.end(), good.begin(), good.end());
        ASSERT_EQ(write(fd.Get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Once the listener closes the connection, recv returns 0. While the connection is open
        // and empty, the MSG_DONTWAIT read returns -1 instead of blocking, so WaitFor keeps
        // polling.
        char byte;
        // The window hangs up: a read sees the end of the stream.
        EXPECT_TRUE(WaitFor([&] { return recv(fd.Get(), &byte, 1, MSG_DONTWAIT) == 0; })) << c.what;
    }
    // Across all five cases neither the bad records nor the good ones after them were delivered.
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(window.activations, 0);

    // The window still serves well-behaved senders.
    plat::CInstanceChannel other;
    ASSERT_TRUE(other.Connect(kTitle));
    other.PostMessage(0x8001, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return window.messages.size() == 1; }));
}

// Each of the 40 connections is accepted during its own event-loop turn and then never sends
// anything. A real instance connecting afterwards must still be served.
TEST_F(PlatformDesktopTest, SilentSendersDoNotShutOutTheNextInstance)
{
    CChannelListener window;
    const std::string path = NamespacePath("windows") + "/" + kTitle;
    std::vector<plat::CUniqueFd> silent;
    for (int i = 0; i < 40; ++i) {
        silent.push_back(ConnectRaw(path));
        ASSERT_TRUE(silent.back().Valid());
        QCoreApplication::processEvents();
    }
    plat::CInstanceChannel other;
    ASSERT_TRUE(other.Connect(kTitle));
    EXPECT_TRUE(other.PostMessage(0x8001, 0, 0));
    EXPECT_TRUE(WaitFor([&] { return window.messages.size() == 1; }));
}

// With no listener behind the title, Connect fails. PostMessage on a channel that never connected
// returns false.
TEST_F(PlatformDesktopTest, NoWindowMeansNoListenerBehindTheTitle)
{
    plat::CInstanceChannel other;
    EXPECT_FALSE(other.Connect(kTitle));
    EXPECT_FALSE(other.PostMessage(0x8001, 0, 0));

    // A socket left by an instance that died, and a stray file, are no window.
    const std::string path = NamespacePath("windows") + "/" + kTitle;
    {
        CChannelListener dead;
        ASSERT_EQ(dead.status, 0u);
        // Moving the socket file aside while dead still lives keeps its destructor from removing
        // the file. Renaming it back then leaves a socket file that no process listens on.
        ASSERT_EQ(rename(path.c_str(), (path + ".kept").c_str()), 0);
    }
    ASSERT_EQ(rename((path + ".kept").c_str(), path.c_str()), 0);
    EXPECT_FALSE(other.Connect(kTitle));
    {
        // A new window takes the title over.
        CChannelListener window;
        EXPECT_EQ(window.status, 0u);
        ASSERT_TRUE(other.Connect(kTitle));
        // While it lives nobody else can have the title.
        CChannelListener rival;
        // A second listener is refused with ERROR_ALREADY_EXISTS while the first one is alive.
        EXPECT_EQ(rival.status, static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));
    }
    // Closing the window takes its socket away.
    EXPECT_FALSE(other.Connect(kTitle));
    // A regular file at the socket path is not a listener, so Connect fails.
    std::ofstream(path) << "not a socket";
    EXPECT_FALSE(other.Connect(kTitle));
}

TEST_F(PlatformDesktopTest, TitlesThatCannotNameASocketAreRefused)
{
    plat::CInstanceChannel channel;
    EXPECT_EQ(channel.Listen("a/b", nullptr, nullptr), static_cast<std::uint32_t>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(channel.Listen("", nullptr, nullptr), static_cast<std::uint32_t>(ERROR_INVALID_PARAMETER));
    // 200 characters cannot fit in sun_path together with the folder, so Listen reports
    // ERROR_FILENAME_EXCED_RANGE rather than ERROR_INVALID_PARAMETER. A title that climbs out of
    // the folder is refused by Connect as well.
    EXPECT_EQ(channel.Listen(std::string(200, 'x'), nullptr, nullptr),
              static_cast<std::uint32_t>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_FALSE(channel.Connect("../windows/x"));
}

// The folder is created and watched while the notifier is registered. The folder made alongside
// USB#one produces no report. Moving a node out of the folder counts as a removal, and moving it
// back under a new name counts as an arrival under that name.
TEST_F(PlatformDesktopTest, InterfaceNodesComingAndGoingAreReported)
{
    plat::CDeviceInterfaceNotifier notifier;
    std::vector<std::pair<std::uint32_t, std::string>> events;
    ASSERT_EQ(notifier.Register([&events](std::uint32_t event, const std::string& name) {
        events.emplace_back(event, name);
    }), 0u);
    EXPECT_TRUE(notifier.IsRegistered());
    const std::string folder = NamespacePath("interfaces");
    const std::string outside = NamespacePath("elsewhere");
    constexpr std::uint32_t kArrival = plat::CDeviceInterfaceNotifier::kArrival;
    constexpr std::uint32_t kRemoval = plat::CDeviceInterfaceNotifier::kRemoveComplete;

    // One change at a time: changes close together are reported as one.
    const auto step = [&events](const std::function<void()>& change) {
        const std::size_t before = events.size();
        change();
        EXPECT_TRUE(WaitFor([&] { return events.size() > before; }));
    };
    step([&] {
        std::ofstream(folder + "/USB#one") << "";
        ASSERT_EQ(mkdir((folder + "/a-folder").c_str(), 0700), 0);
    });
    step([&] { ASSERT_EQ(rename((folder + "/USB#one").c_str(), (outside + "/USB#one").c_str()), 0); });
    step([&] { ASSERT_EQ(rename((outside + "/USB#one").c_str(), (folder + "/USB#two").c_str()), 0); });
    step([&] { ASSERT_EQ(unlink((folder + "/USB#two").c_str()), 0); });

    using E = std::pair<std::uint32_t, std::string>;
    const std::vector<E> expected = {E{kArrival, "USB#one"}, E{kRemoval, "USB#one"}, E{kArrival, "USB#two"},
                                     E{kRemoval, "USB#two"}};
    // Waiting two burst periods gives any extra, late report time to show up before the list is
    // compared.
    QTest::qWait(2 * plat::CDeviceInterfaceNotifier::kBurstMs);
    EXPECT_EQ(events, expected);

    // After Unregister, a new node causes no further reports.
    notifier.Unregister();
    std::ofstream(folder + "/USB#three") << "";
    QTest::qWait(50);
    EXPECT_EQ(events.size(), expected.size());
}

// A device service starting or ending publishes or removes all its nodes at
// once; each report costs the panel a reconnection, so a burst gives one:
// an arrival when anything arrived, else a removal.
TEST_F(PlatformDesktopTest, BurstOfInterfaceNodesIsReportedOnce)
{
    plat::CDeviceInterfaceNotifier notifier;
    std::vector<std::pair<std::uint32_t, std::string>> events;
    ASSERT_EQ(notifier.Register([&events](std::uint32_t event, const std::string& name) {
        events.emplace_back(event, name);
    }), 0u);
    const std::string folder = NamespacePath("interfaces");
    constexpr int kNodes = 500;
    // The nodes are named USB#0 to USB#499 in that folder.
    const auto node = [&folder](int i) { return folder + "/USB#" + std::to_string(i); };
    // Returns whether any report arrived, and then waits four burst periods so that any second
    // report from the same burst would also be caught.
    const auto settle = [&events] {
        const bool reported = WaitFor([&] { return !events.empty(); });
        QTest::qWait(4 * plat::CDeviceInterfaceNotifier::kBurstMs);
        return reported;
    };

    // All 500 creations and the first 250 removals fall into one burst. Nodes remain at its end,
    // so the single report is an arrival, named after the last node the burst touched, USB#499.
    for (int i = 0; i < kNodes; ++i)
        std::ofstream(node(i)) << "";
    for (int i = 0; i < kNodes / 2; ++i)
        ASSERT_EQ(unlink(node(i).c_str()), 0);
    ASSERT_TRUE(settle());
    using E = std::pair<std::uint32_t, std::string>;
    EXPECT_EQ(events,
              (std::vector<E>{E{plat::CDeviceInterfaceNotifier::kArrival, "USB#" + std::to_string(kNodes - 1)}}));

    events.clear();
    // This burst only removes nodes, so its single report is a removal, named after USB#499, the
    // last one removed.
    for (int i = kNodes / 2; i < kNodes; ++i)
        ASSERT_EQ(unlink(node(i).c_str()), 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(events, (std::vector<E>{E{plat::CDeviceInterfaceNotifier::kRemoveComplete,
                                        "USB#" + std::to_string(kNodes - 1)}}));

    // A burst still pending when the watch ends is not reported.
    events.clear();
    std::ofstream(node(0)) << "";
    // The node is created 10 ms before Unregister, which is inside the burst window, so the report
    // is still pending when the watch ends.
    QTest::qWait(10);
    notifier.Unregister();
    QTest::qWait(4 * plat::CDeviceInterfaceNotifier::kBurstMs);
    EXPECT_TRUE(events.empty());
}

} // namespace
