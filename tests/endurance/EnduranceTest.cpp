// SPDX-License-Identifier: GPL-2.0-or-later
// Long runs against the panel program: a thousand plug and unplug cycles and
// ten thousand driver notifications, then its threads, descriptors and
// memory compared with what it held before; and the driver service killed
// and restarted while the panel runs.
#include "tests/common/SimProcess.h"
#include "tests/common/DesktopSession.h"
#include "tests/e2e_flows/DriverLog.h"
#include "tests/e2e_flows/PanelRun.h"
#include "tests/common/WaitUntil.h"
#include "tests/common/ProcessResources.h"
#include "tests/endurance/SanitizerQuarantine.h"
#include "tests/endurance/SimCommandBatch.h"

#include "driver/control_interface.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

using e2e::CDriverLog;
using e2e::SProcessResources;
using e2e::WaitUntil;

using e2e::kSanitized;

constexpr int kDriverTimeoutMs = 10000;
constexpr int kPlugCycles = 1000;
constexpr int kNotifications = 10000;
constexpr int kWarmUpCycles = 20;
constexpr int kRestarts = 20;
// Resident memory may grow this much over the whole run: allocator caches
// and Qt's own pools, not a leak per cycle (a leak of even 4 KiB per cycle
// would pass 8 MiB), and the sanitizer's small quarantine.
constexpr long kRssToleranceKiB = 8 * 1024 + e2e::kQuarantineRoomKiB;
// A restarted driver must show in the panel within a second; the sanitizers
// slow every request of the panel's refresh, so their runs get three.
constexpr int kReconnectLimitMs = kSanitized ? 3000 : 1000;
constexpr int kSettleTimeoutMs = 30000;

constexpr std::uint32_t kToggledId = 4097;

const char* const kScenario = R"({
  "devices": [
    {"id": 4096, "name": "Desk", "serial": "EN-0001"},
    {"id": 4097, "name": "Roaming", "serial": "EN-0002"}
  ]
})";

QString TestName()
{
    return QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Waits until the panel has used no processor time for half a second: every
// notification and arrival it was sent has been handled.
bool Settle(pid_t pid)
{
    long long last = -2;
    int quietRounds = 0;
    return WaitUntil([&] {
        const long long now = SProcessResources::Of(pid).cpuTicks;
        quietRounds = now == last ? quietRounds + 1 : 0;
        last = now;
        return quietRounds >= 5;
    }, kSettleTimeoutMs, 100);
}

std::vector<std::vector<std::string>> PlugCycles(int cycles)
{
    std::vector<std::vector<std::string>> commands;
    for (int i = 0; i < cycles; ++i) {
        commands.push_back({"unplug", std::to_string(kToggledId)});
        commands.push_back({"plug", std::to_string(kToggledId)});
    }
    return commands;
}

std::vector<std::vector<std::string>> Notifications(int count)
{
    return std::vector<std::vector<std::string>>(static_cast<std::size_t>(count), {"notify", "2"});
}

class EnduranceTest : public testing::Test {
protected:
    void SetUp() override
    {
        e2e::UseSmallQuarantine();
        m_sim = std::make_unique<simtest::CSimProcess>(kScenario);
        m_desktop = std::make_unique<e2e::CDesktopSession>(QStringLiteral(MERLOX_ARTIFACTS_DIR));
        m_panel = std::make_unique<e2e::CPanelRun>(*m_desktop, TestName());
        ASSERT_FALSE(m_panel->Window().isEmpty())
            << "the main window did not show\n" << ErrorTail();
        ASSERT_TRUE(WaitUntil([&] { return Log().Count(IOCTL_ZAV_USB_GET_DEVICE_LIST) > 0; }, kDriverTimeoutMs));
    }

    void TearDown() override
    {
        if (m_panel) {
            EXPECT_TRUE(m_panel->Process().Running()) << "the panel ended\n" << ErrorTail();
        }
    }

    pid_t PanelPid() { return static_cast<pid_t>(m_panel->Process().Pid()); }
    std::string ErrorTail() { return m_panel->Process().ErrorTail().toStdString(); }
    CDriverLog Log() const { return CDriverLog(m_sim->Log()); }

    // A fresh notification reaches the panel's listener, and the panel
    // re-reads the device list for it.
    bool NotificationsReachThePanel()
    {
        m_sim->ClearLog();
        if (m_sim->Run({"notify", "2"}) != 0)
            return false;
        return WaitUntil([&] {
            const CDriverLog log = Log();
            return log.Count(IOCTL_ZAV_USB_GET_NOTIFICATION) > 0 && log.Count(IOCTL_ZAV_USB_GET_DEVICE_LIST) > 0;
        }, kDriverTimeoutMs);
    }

    std::unique_ptr<simtest::CTempRuntimeDir> m_runtime = std::make_unique<simtest::CTempRuntimeDir>();
    std::unique_ptr<simtest::CSimProcess> m_sim;
    std::unique_ptr<e2e::CDesktopSession> m_desktop;
    std::unique_ptr<e2e::CPanelRun> m_panel;
};

TEST_F(EnduranceTest, PlugCyclesAndNotificationFloodLeaveNothingBehind)
{
    // Qt builds its caches and pools on first use; the baseline is taken once
    // every path of the run has been through once.
    ASSERT_EQ(e2e::CSimCommandBatch::Run(PlugCycles(kWarmUpCycles)), 2u * kWarmUpCycles);
    ASSERT_EQ(e2e::CSimCommandBatch::Run(Notifications(100)), 100u);
    ASSERT_TRUE(Settle(PanelPid()));
    const SProcessResources before = SProcessResources::Of(PanelPid());
    ASSERT_GT(before.threads, 0);

    EXPECT_EQ(e2e::CSimCommandBatch::Run(PlugCycles(kPlugCycles)), 2u * kPlugCycles);
    EXPECT_EQ(e2e::CSimCommandBatch::Run(Notifications(kNotifications)), static_cast<std::size_t>(kNotifications));
    ASSERT_TRUE(Settle(PanelPid()));
    ASSERT_TRUE(m_panel->Process().Running()) << ErrorTail();

    // Threads and descriptors come back exactly: the listener's worker and
    // each reopened connection are released, not merely reused.
    SProcessResources after;
    WaitUntil([&] {
        after = SProcessResources::Of(PanelPid());
        return after.threads == before.threads && after.descriptors == before.descriptors;
    }, kDriverTimeoutMs, 100);
    EXPECT_EQ(after.threads, before.threads) << before.ToString() << " before, " << after.ToString() << " after";
    EXPECT_EQ(after.descriptors, before.descriptors) << before.ToString() << " before, " << after.ToString() << " after";
    EXPECT_LE(after.rssKiB, before.rssKiB + kRssToleranceKiB)
        << before.ToString() << " before, " << after.ToString() << " after";
    std::cout << "[ figures  ] panel before: " << before.ToString() << "; after " << kPlugCycles
              << " plug cycles and " << kNotifications << " notifications: " << after.ToString() << '\n';

    // Still listening, and still showing both devices.
    EXPECT_TRUE(NotificationsReachThePanel());
    EXPECT_FALSE(m_desktop->Screenshot(TestName()).isEmpty());
}

TEST_F(EnduranceTest, FollowsTheDriverThroughRestarts)
{
    for (int round = 0; round < kRestarts; ++round) {
        SCOPED_TRACE("restart " + std::to_string(round + 1));
        // Half the rounds end the service cleanly, half kill it where it stands.
        if (round % 2 == 0) {
            m_sim->Kill();
        } else {
            ASSERT_EQ(m_sim->Run({"quit"}), 0);
            ASSERT_TRUE(WaitUntil([&] { return !m_sim->Running(); }, kDriverTimeoutMs));
        }
        ASSERT_TRUE(m_panel->Process().Running()) << ErrorTail();
        m_sim->Start();
        QElapsedTimer sinceStart;
        sinceStart.start();
        // The panel re-reads the device list and registers its listener's
        // event with the new service.
        ASSERT_TRUE(WaitUntil([&] {
            const CDriverLog log = Log();
            return log.Count(IOCTL_ZAV_USB_GET_DEVICE_LIST) > 0 && log.Count(IOCTL_ZAV_USB_REGISTER_EVENT) > 0;
        }, kDriverTimeoutMs, 20)) << "the panel did not come back to the driver";
        const qint64 elapsed = sinceStart.elapsed();
        EXPECT_LE(elapsed, kReconnectLimitMs) << "the panel took " << elapsed << " ms";
        EXPECT_TRUE(NotificationsReachThePanel());
    }
    ASSERT_TRUE(m_panel->Process().Running()) << ErrorTail();
    EXPECT_FALSE(m_desktop->Screenshot(TestName()).isEmpty());
}

} // namespace
