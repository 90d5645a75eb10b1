// SPDX-License-Identifier: GPL-2.0-or-later
// Faults around the panel program: a name dialog whose device is unplugged
// while it is open, a driver failing every request, and a service that
// answers the control device's requests with garbage or not at all.
#include "tests/common/SimProcess.h"
#include "tests/common/DesktopSession.h"
#include "tests/e2e_flows/DriverLog.h"
#include "tests/e2e_flows/PanelRun.h"
#include "tests/common/WaitUntil.h"

#include "driver/control_interface.h"
#include "platform/Namespace.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

using e2e::CDriverLog;
using e2e::WaitUntil;
using EPage = e2e::CPanelRun::EPage;

constexpr int kDriverTimeoutMs = 10000;
constexpr int kExitTimeoutMs = 30000;

constexpr std::uint32_t kDeskId = 4096;
constexpr std::uint32_t kRoamingId = 4097;

const char* const kScenario = R"({
  "devices": [
    {"id": 4096, "name": "Desk", "serial": "FT-0001"},
    {"id": 4097, "name": "Roaming", "serial": "FT-0002"}
  ]
})";

// Every request the panel sends.
constexpr std::uint32_t kRequestCodes[] = {
    IOCTL_ZAV_USB_GET_DRIVER_INFO,          IOCTL_ZAV_USB_GET_ASIO_NAME_MODE,
    IOCTL_ZAV_USB_SET_ASIO_NAME_MODE,       IOCTL_ZAV_USB_REGISTER_EVENT,
    IOCTL_ZAV_USB_GET_NOTIFICATION,         IOCTL_ZAV_USB_GET_DEVICE_LIST,
    IOCTL_ZAV_USB_GET_CHANNEL_LIST,         IOCTL_ZAV_USB_GET_CLOCK_MASTER,
    IOCTL_ZAV_USB_SET_CLOCK_MASTER,         IOCTL_ZAV_USB_GET_SAMPLING_RATE_MODE,
    IOCTL_ZAV_USB_SET_SAMPLING_RATE_MODE,   IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO,
    IOCTL_ZAV_USB_SET_SAMPLING_RATE,        IOCTL_ZAV_USB_GET_DEVICE_SYNCH_MODE_INFO,
    IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE,    IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES,
    IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES,    IOCTL_ZAV_USB_GET_STREAM_INFO,
    IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES,   IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES,
    IOCTL_ZAV_USB_APPLY_BUFFER_CHANGE,      IOCTL_ZAV_USB_ANNOUNCE_BUFFER_CHANGE,
    IOCTL_ZAV_USB_GET_STREAMING_MODE,       IOCTL_ZAV_USB_SET_STREAMING_MODE,
    IOCTL_ZAV_USB_GET_ASIO_BUFFER_SIZE,     IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE,
    IOCTL_ZAV_USB_GET_ASIO_STATISTICS,
};

QString TestName()
{
    QString name = QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
    return name.replace(QLatin1Char('/'), QLatin1Char('-'));
}

std::string DeviceName(const nlohmann::json& state, std::uint32_t id)
{
    for (const nlohmann::json& device : state.at("devices")) {
        if (device.value("id", 0u) == id)
            return device.value("name", std::string());
    }
    return {};
}

// A "-exit" start ends the panel by itself, with exit code 0.
void ExpectCleanExit(const e2e::CDesktopSession& desktop, e2e::CPanelRun& panel)
{
    EXPECT_TRUE(desktop.RunSecondInstance({QStringLiteral("-exit")}));
    EXPECT_TRUE(panel.Process().WaitFinished(kExitTimeoutMs));
    EXPECT_EQ(panel.Process().ExitCode(), 0) << panel.Process().ErrorTail().toStdString();
}

class FaultTest : public testing::Test {
protected:
    void StartDesktop()
    {
        m_desktop = std::make_unique<e2e::CDesktopSession>(QStringLiteral(MERLOX_ARTIFACTS_DIR));
    }

    void StartPanel()
    {
        m_panel = std::make_unique<e2e::CPanelRun>(*m_desktop, TestName());
        ASSERT_FALSE(m_panel->Window().isEmpty())
            << "the main window did not show\n" << ErrorTail();
    }

    std::string ErrorTail() { return m_panel->Process().ErrorTail().toStdString(); }

    std::unique_ptr<simtest::CTempRuntimeDir> m_runtime = std::make_unique<simtest::CTempRuntimeDir>();
    std::unique_ptr<e2e::CDesktopSession> m_desktop;
    std::unique_ptr<e2e::CPanelRun> m_panel;
};

TEST_F(FaultTest, NameDialogWhoseDeviceIsUnpluggedIsRefusedByTheDriver)
{
    simtest::CSimProcess sim(kScenario);
    StartDesktop();
    StartPanel();
    ASSERT_TRUE(WaitUntil([&] { return CDriverLog(sim.Log()).Count(IOCTL_ZAV_USB_GET_DEVICE_LIST) > 0; },
                          kDriverTimeoutMs));

    // The last row is Roaming; Tab moves from the tree to the list and on
    // to the Edit button.
    m_panel->ShowPage(EPage::Devices);
    m_desktop->Keys({QStringLiteral("Tab"), QStringLiteral("Home"), QStringLiteral("End"), QStringLiteral("Tab"),
                     QStringLiteral("space")});
    const QString dialog = m_desktop->WaitForWindow(QStringLiteral("Edit Device Name"), kDriverTimeoutMs);
    ASSERT_FALSE(dialog.isEmpty());

    // The panel refreshes behind the dialog: the list is re-read.
    sim.ClearLog();
    ASSERT_EQ(sim.Run({"unplug", std::to_string(kRoamingId)}), 0);
    ASSERT_TRUE(WaitUntil([&] { return CDriverLog(sim.Log()).Count(IOCTL_ZAV_USB_GET_DEVICE_LIST) > 0; },
                          kDriverTimeoutMs));
    m_desktop->Screenshot(TestName() + QStringLiteral("-dialog"));

    m_desktop->Focus(dialog);
    m_desktop->Keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
    m_desktop->Type(QStringLiteral("Gone"));
    m_desktop->Keys({QStringLiteral("Return")});
    ASSERT_TRUE(m_desktop->WaitForNoWindow(QStringLiteral("Edit Device Name"), kDriverTimeoutMs));

    // The panel sent the rename for the device it had, and the driver
    // refused an identifier it no longer serves.
    std::vector<nlohmann::json> renames;
    ASSERT_TRUE(WaitUntil([&] {
        renames = CDriverLog(sim.Log()).With(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES);
        return !renames.empty();
    }, kDriverTimeoutMs));
    EXPECT_EQ(renames.back().value("status", 0u), ERROR_DEVICE_NOT_CONNECTED);
    const nlohmann::json state = sim.State();
    EXPECT_EQ(DeviceName(state, kRoamingId), "Roaming");
    EXPECT_EQ(DeviceName(state, kDeskId), "Desk");
    m_desktop->Screenshot(TestName() + QStringLiteral("-after"));
    ASSERT_TRUE(m_panel->Process().Running()) << ErrorTail();
    ExpectCleanExit(*m_desktop, *m_panel);
}

TEST_F(FaultTest, DriverFailingEveryRequestThenRecovering)
{
    simtest::CSimProcess sim(kScenario);
    StartDesktop();
    StartPanel();
    ASSERT_TRUE(WaitUntil([&] { return CDriverLog(sim.Log()).Count(IOCTL_ZAV_USB_GET_DEVICE_LIST) > 0; },
                          kDriverTimeoutMs));

    // A status of each kind the panel meets: an OS error, the driver's
    // disconnection, one of the driver's own codes, and "no more items".
    constexpr std::uint32_t kStatuses[] = {ERROR_GEN_FAILURE, ERROR_DEVICE_NOT_CONNECTED, 0xE0000073u,
                                           ERROR_NO_MORE_ITEMS};
    for (const std::uint32_t status : kStatuses) {
        SCOPED_TRACE("status " + std::to_string(status));
        for (const std::uint32_t code : kRequestCodes)
            ASSERT_EQ(sim.Run({"fail", std::to_string(code), std::to_string(status), "1000"}), 0);
        sim.ClearLog();
        // Every page reads while failing: shown in turn, refreshed by a
        // notification, and reopened by a device leaving and coming back.
        for (const EPage page : {EPage::Devices, EPage::InputChannels, EPage::OutputChannels,
                                 EPage::Synchronisation, EPage::Settings, EPage::Streams}) {
            m_panel->ShowPage(page);
            ASSERT_EQ(sim.Run({"notify", "2"}), 0);
        }
        ASSERT_EQ(sim.Run({"unplug", std::to_string(kRoamingId)}), 0);
        ASSERT_EQ(sim.Run({"plug", std::to_string(kRoamingId)}), 0);
        QThread::msleep(1000);
        m_desktop->Screenshot(TestName() + QStringLiteral("-failing-") + QString::number(status, 16));
        ASSERT_TRUE(m_panel->Process().Running()) << ErrorTail();
        EXPECT_GT(CDriverLog(sim.Log()).Size(), 0u) << "the panel sent nothing to fail";

        // Withdrawn (a count of 0), the next arrival brings the driver's data back.
        for (const std::uint32_t code : kRequestCodes)
            ASSERT_EQ(sim.Run({"fail", std::to_string(code), "0", "0"}), 0);
        sim.ClearLog();
        ASSERT_EQ(sim.Run({"unplug", std::to_string(kRoamingId)}), 0);
        ASSERT_EQ(sim.Run({"plug", std::to_string(kRoamingId)}), 0);
        EXPECT_TRUE(WaitUntil([&] {
            for (const nlohmann::json& entry : CDriverLog(sim.Log()).With(IOCTL_ZAV_USB_GET_DEVICE_LIST)) {
                if (entry.value("status", 1u) == 0)
                    return true;
            }
            return false;
        }, kDriverTimeoutMs)) << "the panel did not read the devices again";
    }
    m_panel->ShowPage(EPage::Devices);
    m_desktop->Screenshot(TestName() + QStringLiteral("-recovered"));
    ExpectCleanExit(*m_desktop, *m_panel);
}

// Fake device-interface nodes make the panel reopen its connection to the
// hostile service again and again.
void TouchInterfaceNode(int round)
{
    std::string folder;
    ASSERT_EQ(plat::PrepareNamespaceFolder("interfaces", folder), 0u);
    const QString node = QString::fromStdString(folder)
        + QStringLiteral("/USB#VID_1234&PID_5678#HOSTILE%1#{5FE43DEE-7D44-43E9-9756-D2840D0BF172}").arg(round % 2);
    QFile file(node);
    if (file.exists())
        file.remove();
    else
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

struct SHostileCase {
    const char* mode;
    // Reopenings forced while it runs: a silent service costs the panel the
    // five-second answer limit on each, so it gets few.
    int reopenings;
};

// CTest lists each case by this text rather than by its bytes.
void PrintTo(const SHostileCase& c, std::ostream* out)
{
    *out << c.mode << ", reopenings: " << c.reopenings;
}

class HostileDriverTest : public FaultTest, public testing::WithParamInterface<SHostileCase> {};

TEST_P(HostileDriverTest, NeverCrashesThePanel)
{
    StartDesktop();
    e2e::CChildProcess hostile(QStringLiteral(MERLOX_HOSTILE_DRIVER), {QString::fromLatin1(GetParam().mode),
                               QStringLiteral("20261212")}, m_desktop->Environment());
    QProcess& service = hostile.Process();
    ASSERT_TRUE(WaitUntil([&] { return service.canReadLine() || service.waitForReadyRead(100); }, kDriverTimeoutMs));
    ASSERT_EQ(service.readLine().trimmed(), QByteArray("ready"));

    StartPanel();
    for (int round = 0; round < GetParam().reopenings; ++round) {
        TouchInterfaceNode(round);
        QThread::msleep(100);
        ASSERT_TRUE(m_panel->Process().Running()) << ErrorTail();
    }
    m_panel->ShowPage(EPage::Streams);
    m_panel->ShowPage(EPage::Settings);
    QThread::msleep(500);
    m_desktop->Screenshot(TestName());
    ASSERT_TRUE(m_panel->Process().Running()) << ErrorTail();
    ExpectCleanExit(*m_desktop, *m_panel);

    service.terminate();
    ASSERT_TRUE(hostile.WaitFinished(kDriverTimeoutMs));
    const QByteArray summary = service.readAll().trimmed();
    ASSERT_TRUE(summary.startsWith("requests ")) << summary.toStdString();
    EXPECT_GT(summary.mid(9).toULong(), 0u) << "the panel never asked the hostile service anything";
}

INSTANTIATE_TEST_SUITE_P(Answers, HostileDriverTest,
                         testing::Values(SHostileCase{"garbage", 20}, SHostileCase{"short", 20},
                                         SHostileCase{"oversized", 20}, SHostileCase{"hugecount", 20},
                                         SHostileCase{"hangup", 20}, SHostileCase{"silent", 1},
                                         SHostileCase{"mixed", 40}),
                         [](const testing::TestParamInfo<SHostileCase>& info) { return std::string(info.param.mode); });

} // namespace
