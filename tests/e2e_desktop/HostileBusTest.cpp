// SPDX-License-Identifier: GPL-2.0-or-later
// A session bus that works against the panel: a peer that floods the tray
// watcher's registration signal, a watcher that answers late or never, a bus
// daemon that dies or hangs. The panel's window and its instance socket keep
// answering throughout; the figures (slowest answer, memory, time to the
// window) are printed.
#include "platform/InstanceRecord.h"
#include "platform/Namespace.h"
#include "platform/UniqueFd.h"
#include "tests/common/DesktopSession.h"
#include "tests/common/ProcessResources.h"
#include "tests/common/SimProcess.h"
#include "tests/common/WaitUntil.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>

namespace {

using e2e::WaitUntil;
using ETray = e2e::CDesktopSession::ETray;
using EWindow = e2e::CDesktopSession::EWindow;

const QString kTitle = QStringLiteral("Merlox USB Control Panel");
constexpr int kTimeoutMs = 15000;
// The bound on one answer of the instance socket: far above any answer of a
// panel that is not blocked, far below the freezes a blocking bus call makes.
constexpr int kAnswerBoundMs = 10000;

// Milliseconds until the running panel has read a record sent to its
// instance socket and closed the connection; -1 when it did not within the
// bound. The record names no message the panel acts on.
long long InstanceAnswerMs()
{
    const std::string path = plat::NamespaceRoot() + "/windows/" + kTitle.toStdString();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const auto start = std::chrono::steady_clock::now();
    const plat::CUniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return -1;
    const plat::InstanceRecordBytes record = plat::EncodeInstanceRecord({plat::kInstanceMessage, 0, 0, 0});
    if (send(fd.Get(), record.data(), record.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(record.size()))
        return -1;
    shutdown(fd.Get(), SHUT_WR);
    pollfd ready{fd.Get(), POLLIN, 0};
    char byte;
    if (poll(&ready, 1, kAnswerBoundMs) != 1 || recv(fd.Get(), &byte, 1, 0) != 0)
        return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

class HostileBusTest : public testing::Test {
protected:
    void SetUp() override { m_sim = std::make_unique<simtest::CSimProcess>(); }

    void StartDesktop(ETray tray)
    {
        m_desktop = std::make_unique<e2e::CDesktopSession>(QStringLiteral(MERLOX_ARTIFACTS_DIR), tray, true);
    }

    void StartPanel(const QStringList& arguments, const QString& logName)
    {
        m_panel = m_desktop->StartPanel(arguments, logName);
        ASSERT_TRUE(m_panel->Started());
        ASSERT_TRUE(WaitUntil([] { return InstanceAnswerMs() >= 0; }, kTimeoutMs)) << m_panel->ErrorTail().toStdString();
    }

    ::testing::AssertionResult Stands(EWindow expected) const
    {
        if (m_desktop->WaitForWindowState(kTitle, expected, kTimeoutMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window stands otherwise\n" << m_panel->ErrorTail().toStdString();
    }

    // Has the watcher send `count` registration signals and asks the panel's
    // instance socket over and over while they arrive, until the panel has
    // answered once more after the flood; the slowest answer, or -1 when one
    // did not come within the bound.
    long long SlowestAnswerDuringFlood(int count) const
    {
        e2e::CChildProcess flood(QStringLiteral(MERLOX_SYSTEM_PYTHON),
                                 {QStringLiteral(MERLOX_SNI_HOST), QStringLiteral("flood"), QString::number(count)},
                                 m_desktop->Environment());
        long long slowest = 0;
        bool flooding = true;
        while (flooding) {
            flooding = flood.Running();
            const long long answer = InstanceAnswerMs();
            if (answer < 0)
                return -1;
            slowest = std::max(slowest, answer);
        }
        return slowest;
    }

    void TearDown() override
    {
        if (m_panel && m_panel->Running()) {
            EXPECT_TRUE(m_desktop->RunSecondInstance({QStringLiteral("-exit")}));
            EXPECT_TRUE(m_panel->WaitFinished(kTimeoutMs));
        }
    }

    simtest::CTempRuntimeDir m_runtime;
    std::unique_ptr<simtest::CSimProcess> m_sim;
    std::unique_ptr<e2e::CDesktopSession> m_desktop;
    std::unique_ptr<e2e::CChildProcess> m_panel;
};

// The watcher sends its registration signal by the hundred thousand: each one may make the panel ask the watcher, but never wait for
// it, and a burst costs one question more, not one per signal.
TEST_F(HostileBusTest, RegistrationFloodLeavesThePanelAnsweringAndItsMemoryBack)
{
    StartDesktop(ETray::StatusNotifier);
    StartPanel({QStringLiteral("-hide")}, QStringLiteral("bus-flood"));
    ASSERT_TRUE(WaitUntil([&] { return !m_desktop->RegisteredItems().isEmpty(); }, kTimeoutMs));
    ASSERT_TRUE(Stands(EWindow::Hidden));
    const auto pid = static_cast<pid_t>(m_panel->Pid());
    const e2e::SProcessResources before = e2e::SProcessResources::Of(pid);

    const long long slowest = SlowestAnswerDuringFlood(100000);
    EXPECT_GE(slowest, 0) << "the instance socket did not answer within " << kAnswerBoundMs << " ms";
    // The panel has taken in the whole flood once it stops using the processor.
    e2e::SProcessResources after = e2e::SProcessResources::Of(pid);
    WaitUntil(
        [&] {
            const e2e::SProcessResources now = e2e::SProcessResources::Of(pid);
            const bool idle = now.cpuTicks == after.cpuTicks;
            after = now;
            return idle;
        },
        60000, 1000);
    std::cout << "[ figures  ] registration flood of 100000: slowest instance answer " << slowest << " ms; memory "
              << before.rssKiB / 1024 << " MiB before, " << after.rssKiB / 1024 << " MiB after\n";
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer holds freed memory back on purpose: only a plain
    // build shows whether the flood's memory came back.
    EXPECT_LT(after.rssKiB - before.rssKiB, 32 * 1024) << before.ToString() << " -> " << after.ToString();
#endif
    EXPECT_TRUE(Stands(EWindow::Hidden));
    EXPECT_FALSE(m_desktop->RegisteredItems().isEmpty());
}

// A watcher that answers late, or never: the window shows at once and the
// instance socket answers while the questions are open; registration
// signals meanwhile add no waiting of their own.
TEST_F(HostileBusTest, WatcherThatAnswersLateOrNeverDelaysNothing)
{
    for (const QString& answerAfter : {QStringLiteral("3"), QStringLiteral("never")}) {
        SCOPED_TRACE(answerAfter.toStdString());
        StartDesktop(ETray::None);
        m_desktop->StartSlowStatusNotifierHost(answerAfter);
        StartPanel({}, QStringLiteral("slow-watcher-") + answerAfter);
        EXPECT_TRUE(Stands(EWindow::Normal));
        const long long slowest = SlowestAnswerDuringFlood(10);
        EXPECT_GE(slowest, 0) << "the instance socket did not answer within " << kAnswerBoundMs << " ms";
        std::cout << "[ figures  ] watcher answering "
                  << (answerAfter == QStringLiteral("never") ? std::string("never")
                                                             : "after " + answerAfter.toStdString() + " s")
                  << ", 10 registration signals: slowest instance answer " << slowest << " ms\n";
        EXPECT_TRUE(Stands(EWindow::Normal));
        TearDown();
    }
}

// The bus itself dies while the window sits in a StatusNotifierItem host:
// the host has gone with it, and the window goes to the task bar.
TEST_F(HostileBusTest, BusDyingWhileTheWindowIsInTheTrayMinimisesIt)
{
    StartDesktop(ETray::StatusNotifier);
    StartPanel({QStringLiteral("-hide")}, QStringLiteral("bus-dies"));
    ASSERT_TRUE(WaitUntil([&] { return !m_desktop->RegisteredItems().isEmpty(); }, kTimeoutMs));
    ASSERT_TRUE(Stands(EWindow::Hidden));
    // No owner of the watcher's name changes: the bus that held it is gone.
    m_desktop->StopBus();
    EXPECT_TRUE(Stands(EWindow::Iconic));
    EXPECT_GE(InstanceAnswerMs(), 0);
}

// The bus daemon hangs before the panel starts: the kernel takes the
// connection, nothing answers. The panel runs without the bus after a short
// wait, and its window stands as on a desktop without one: open, minimised
// to the task bar, or in an X tray, which needs no bus.
TEST_F(HostileBusTest, BusThatHangsAtStartHoldsNothingBack)
{
    struct HangCase {
        const char* what;
        ETray tray;
        QStringList arguments;
        EWindow stands;
    };
    const HangCase cases[] = {
        {"plain start", ETray::None, {}, EWindow::Normal},
        {"-hide, no tray", ETray::None, {QStringLiteral("-hide")}, EWindow::Iconic},
        {"-hide, an X tray", ETray::XEmbed, {QStringLiteral("-hide")}, EWindow::Hidden},
    };
    int index = 0;
    for (const HangCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartDesktop(c.tray);
        m_desktop->HangBus();
        const auto start = std::chrono::steady_clock::now();
        StartPanel(c.arguments, QStringLiteral("bus-hangs-at-start-%1").arg(++index));
        EXPECT_TRUE(Stands(c.stands));
        const auto stood = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::cout << "[ figures  ] bus hung at start, " << c.what << ": window stands after " << stood.count() << " ms\n";
        EXPECT_EQ(m_desktop->IconInTray(), c.tray == ETray::XEmbed);
        EXPECT_TRUE(m_panel->ErrorTail().contains(QStringLiteral("the session bus did not answer")))
            << m_panel->ErrorTail().toStdString();
        TearDown();
    }
}

// The bus daemon hangs while the window sits in a StatusNotifierItem host:
// the instance socket keeps answering, a second start brings the window and
// -exit still ends the panel.
TEST_F(HostileBusTest, BusThatHangsWhileRunningHoldsNothingBack)
{
    StartDesktop(ETray::StatusNotifier);
    StartPanel({QStringLiteral("-hide")}, QStringLiteral("bus-hangs-later"));
    ASSERT_TRUE(WaitUntil([&] { return !m_desktop->RegisteredItems().isEmpty(); }, kTimeoutMs));
    ASSERT_TRUE(Stands(EWindow::Hidden));
    m_desktop->HangBus();
    EXPECT_GE(InstanceAnswerMs(), 0);
    EXPECT_TRUE(m_desktop->RunSecondInstance({}));
    EXPECT_TRUE(Stands(EWindow::Normal));
    EXPECT_GE(InstanceAnswerMs(), 0);
}

} // namespace
