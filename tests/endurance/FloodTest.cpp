// SPDX-License-Identifier: GPL-2.0-or-later
// The panel program under a flood of driver notifications: a driver whose
// queue never runs dry and that sets its event without pause, and the
// substitute driver with two clients changing the ASIO buffer size as fast
// as they can. The panel's memory stays flat, it uses a fraction of a core,
// and second starts are still handled.
#include "tests/common/SimProcess.h"
#include "tests/common/WireClient.h"
#include "tests/common/DesktopSession.h"
#include "tests/e2e_flows/DriverLog.h"
#include "tests/e2e_flows/PanelRun.h"
#include "tests/common/WaitUntil.h"
#include "tests/common/ProcessResources.h"
#include "tests/endurance/SanitizerQuarantine.h"

#include "driver/control_interface.h"

#include <QElapsedTimer>
#include <QThread>

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using e2e::SProcessResources;
using e2e::WaitUntil;

constexpr int kDriverTimeoutMs = 10000;
constexpr int kHandOverTimeoutMs = 30000;
// The flood runs this long before the first sample, then this long between
// the two samples.
constexpr int kWarmUpMs = 2000;
constexpr int kFloodMs = 10000;
// Allocator caches, Qt's pools and the sanitizer's small quarantine; a queue
// of waiting messages grows by far more.
constexpr long kRssToleranceKiB = 8 * 1024 + e2e::kQuarantineRoomKiB;
// Share of one core the panel may use while flooded: it must leave time for
// everything else, where it used to take all it could get.
constexpr double kMaxCoreShare = 0.5;

QString TestName()
{
    return QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
}

struct SFloodFigures {
    SProcessResources first;
    SProcessResources last;
    double coreShare = 0;

    std::string ToString() const
    {
        return "resident " + std::to_string(first.rssKiB) + " KiB after " + std::to_string(kWarmUpMs / 1000)
            + " s, " + std::to_string(last.rssKiB) + " KiB " + std::to_string(kFloodMs / 1000)
            + " s later; processor share " + std::to_string(coreShare) + " of one core";
    }
};

// Two samples of the panel kFloodMs apart, the flood running throughout.
SFloodFigures Sample(pid_t pid)
{
    QThread::msleep(kWarmUpMs);
    SFloodFigures figures;
    figures.first = SProcessResources::Of(pid);
    QElapsedTimer between;
    between.start();
    QThread::msleep(kFloodMs);
    figures.last = SProcessResources::Of(pid);
    const double ticks = static_cast<double>(figures.last.cpuTicks - figures.first.cpuTicks);
    figures.coreShare = ticks / static_cast<double>(sysconf(_SC_CLK_TCK)) / (between.elapsed() / 1000.0);
    return figures;
}

void ExpectBounded(const SFloodFigures& figures)
{
    EXPECT_LE(figures.last.rssKiB, figures.first.rssKiB + kRssToleranceKiB) << figures.ToString();
    EXPECT_LT(figures.coreShare, kMaxCoreShare) << figures.ToString();
}

class FloodTest : public testing::Test {
protected:
    void SetUp() override { e2e::UseSmallQuarantine(); }

    void StartDesktopAndPanel()
    {
        m_desktop = std::make_unique<e2e::CDesktopSession>(QStringLiteral(MERLOX_ARTIFACTS_DIR));
        m_panel = std::make_unique<e2e::CPanelRun>(*m_desktop, TestName());
        ASSERT_FALSE(m_panel->Window().isEmpty()) << "the main window did not show\n" << ErrorTail();
    }

    pid_t PanelPid() { return static_cast<pid_t>(m_panel->Process().Pid()); }
    std::string ErrorTail() { return m_panel->Process().ErrorTail().toStdString(); }

    // A "-exit" start during the flood; how long until the panel has ended,
    // or -1 when it did not.
    qint64 ExitHandledMs()
    {
        QElapsedTimer handled;
        handled.start();
        EXPECT_TRUE(m_desktop->RunSecondInstance({QStringLiteral("-exit")}));
        if (!m_panel->Process().WaitFinished(kHandOverTimeoutMs))
            return -1;
        EXPECT_EQ(m_panel->Process().ExitCode(), 0) << ErrorTail();
        return handled.elapsed();
    }

    std::unique_ptr<simtest::CTempRuntimeDir> m_runtime = std::make_unique<simtest::CTempRuntimeDir>();
    std::unique_ptr<e2e::CDesktopSession> m_desktop;
    std::unique_ptr<e2e::CPanelRun> m_panel;
};

TEST_F(FloodTest, DriverThatNeverRunsDry)
{
    m_desktop = std::make_unique<e2e::CDesktopSession>(QStringLiteral(MERLOX_ARTIFACTS_DIR));
    e2e::CChildProcess hostile(QStringLiteral(MERLOX_HOSTILE_DRIVER), {QStringLiteral("flood"), QStringLiteral("1")},
                               m_desktop->Environment());
    QProcess& service = hostile.Process();
    ASSERT_TRUE(WaitUntil([&] { return service.canReadLine() || service.waitForReadyRead(100); }, kDriverTimeoutMs));
    ASSERT_EQ(service.readLine().trimmed(), QByteArray("ready"));
    m_panel = std::make_unique<e2e::CPanelRun>(*m_desktop, TestName());
    ASSERT_FALSE(m_panel->Window().isEmpty()) << "the main window did not show\n" << ErrorTail();

    const SFloodFigures figures = Sample(PanelPid());
    ASSERT_TRUE(m_panel->Process().Running()) << ErrorTail();

    // Only the Settings page, once shown, reads the drop-out statistics, a
    // second after it shows.
    QElapsedTimer asio;
    asio.start();
    EXPECT_TRUE(m_desktop->RunSecondInstance({QStringLiteral("-asio")}));
    const bool shown = WaitUntil([&] {
        return service.canReadLine() || service.waitForReadyRead(20);
    }, kHandOverTimeoutMs, 0);
    const qint64 asioMs = asio.elapsed();
    const qint64 exitMs = ExitHandledMs();
    std::cout << "[ figures  ] driver that never runs dry: " << figures.ToString() << "; second start -asio: "
              << "statistics read " << asioMs << " ms after it (the page reads them about a second after it shows); "
              << "-exit handled in " << exitMs << " ms\n";
    EXPECT_TRUE(shown) << "the -asio start was not handled";
    EXPECT_EQ(service.readLine().trimmed(), QByteArray("statistics"));
    EXPECT_GE(exitMs, 0) << "the -exit start was not handled";
    ExpectBounded(figures);
}

TEST_F(FloodTest, TwoClientsChangingTheBufferSize)
{
    simtest::CSimProcess sim;
    StartDesktopAndPanel();
    ASSERT_TRUE(WaitUntil([&] {
        return e2e::CDriverLog(sim.Log()).Count(IOCTL_ZAV_USB_GET_DEVICE_LIST) > 0;
    }, kDriverTimeoutMs));

    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::vector<std::thread> clients;
    for (const std::uint32_t base : {256u, 1024u}) {
        clients.emplace_back([&stop, &changes, base] {
            try {
                simtest::CWireClient client;
                for (std::uint32_t i = 0; !stop; ++i) {
                    if (client.RequestU32(IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, base << (i % 2), 0).status == 0)
                        ++changes;
                }
            } catch (const std::runtime_error&) {
                // The service went away: the count says how far it got.
            }
        });
    }
    const SFloodFigures figures = Sample(PanelPid());
    ASSERT_TRUE(m_panel->Process().Running()) << ErrorTail();
    const qint64 exitMs = ExitHandledMs();
    stop = true;
    for (std::thread& client : clients)
        client.join();
    std::cout << "[ figures  ] two clients changing the ASIO buffer size (" << changes.load() << " changes): "
              << figures.ToString() << "; second start -exit handled in " << exitMs << " ms\n";
    EXPECT_GT(changes.load(), 0);
    EXPECT_GE(exitMs, 0) << "the -exit start was not handled";
    ExpectBounded(figures);
}

} // namespace
