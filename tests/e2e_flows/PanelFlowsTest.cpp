// SPDX-License-Identifier: GPL-2.0-or-later
// The panel as a user meets it: a real X display with a tray host, the
// substitute driver with a known scenario, the panel program driven by key
// presses, and after every step the driver's own state or request log
// showing exactly what the panel wrote. Each step leaves a screenshot.
#include "tests/common/SimProcess.h"
#include "tests/common/DesktopSession.h"
#include "tests/e2e_flows/DriverLog.h"
#include "tests/e2e_flows/PanelRun.h"
#include "tests/common/WaitUntil.h"

#include "driver/control_interface.h"

#include <gtest/gtest.h>

#include <QThread>

#include <memory>

namespace {

using e2e::CDriverLog;
using e2e::WaitUntil;

const QString kDeviceNameDialog = QStringLiteral("Edit Device Name");
const QString kBufferWarning = QStringLiteral("ASIO Buffer Size Too Small");

constexpr int kWindowTimeoutMs = 15000;
constexpr int kDriverTimeoutMs = 10000;

constexpr std::uint32_t kStudioId = 4096;
constexpr std::uint32_t kMobileId = 4097;
constexpr std::uint32_t kSpareId = 4098;

// Two devices connected and a third to plug in; manual rate selection so the
// rate list is enabled; the Studio's audio-in plug pinned as failed.
const char* const kScenario = R"({
  "samplingRateMode": 0,
  "currentSamplingRate": 48000,
  "streamingMode": 4,
  "asioBufferSize": 512,
  "devices": [
    {"id": 4096, "name": "Studio", "serial": "MX-0001", "samplingRates": [44100, 48000, 96000],
     "plugs": {"audioIn": {"state": 4, "status": 3758096499}}},
    {"id": 4097, "name": "Mobile", "serial": "MX-0002", "samplingRates": [44100, 48000, 96000]},
    {"id": 4098, "name": "Spare", "serial": "MX-0003", "connected": false, "samplingRates": [44100, 48000, 96000]}
  ]
})";

const nlohmann::json* FindDevice(const nlohmann::json& state, std::uint32_t id)
{
    for (const nlohmann::json& device : state.at("devices")) {
        if (device.value("id", 0u) == id)
            return &device;
    }
    return nullptr;
}

using EPage = e2e::CPanelRun::EPage;

class PanelFlowsTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_sim = std::make_unique<simtest::CSimProcess>(kScenario);
        m_desktop = std::make_unique<e2e::CDesktopSession>(QStringLiteral(MERLOX_ARTIFACTS_DIR));
        m_panel = std::make_unique<e2e::CPanelRun>(*m_desktop, TestName());
        ASSERT_FALSE(m_panel->Window().isEmpty())
            << "the main window did not show\n" << m_panel->Process().ErrorTail().toStdString();
        // The Devices page has read the list once the panel is up.
        ASSERT_TRUE(WaitUntil([&] { return Log().Count(IOCTL_ZAV_USB_GET_DEVICE_LIST) > 0; }, kDriverTimeoutMs));
        m_panel->ShowPage(EPage::Devices);
    }

    void TearDown() override
    {
        if (m_panel) {
            EXPECT_TRUE(m_panel->Process().Running())
                << "the panel ended\n" << m_panel->Process().ErrorTail().toStdString();
        }
    }

    static QString TestName()
    {
        return QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    CDriverLog Log() const { return CDriverLog(m_sim->Log()); }
    nlohmann::json Device(std::uint32_t id) const
    {
        const nlohmann::json state = m_sim->State();
        const nlohmann::json* device = FindDevice(state, id);
        return device != nullptr ? *device : nlohmann::json();
    }

    void Shot(const QString& step) const
    {
        // The panel repaints after its last request; give it a moment.
        QThread::msleep(400);
        EXPECT_FALSE(m_desktop->Screenshot(TestName() + QLatin1Char('-') + step).isEmpty());
    }

    void Keys(const QStringList& keys) const { m_desktop->Keys(keys); }

    std::unique_ptr<simtest::CTempRuntimeDir> m_runtime = std::make_unique<simtest::CTempRuntimeDir>();
    std::unique_ptr<simtest::CSimProcess> m_sim;
    std::unique_ptr<e2e::CDesktopSession> m_desktop;
    std::unique_ptr<e2e::CPanelRun> m_panel;
};

TEST_F(PanelFlowsTest, StartsWithItsIconInTheTray)
{
    EXPECT_TRUE(WaitUntil([&] { return m_desktop->IconInTray(); }, kWindowTimeoutMs));
    Shot(QStringLiteral("devices"));
}

TEST_F(PanelFlowsTest, PagesFollowTheTreeKeysAndTheAsioStart)
{
    // Only the Settings page polls the drop-out count, and only while shown.
    const auto statisticsRead = [&] {
        m_sim->ClearLog();
        return WaitUntil([&] { return Log().Count(IOCTL_ZAV_USB_GET_ASIO_STATISTICS) > 0; }, 3000);
    };
    m_panel->ShowPage(EPage::Settings);
    EXPECT_TRUE(statisticsRead());
    Shot(QStringLiteral("settings"));

    m_panel->ShowPage(EPage::Streams);
    QThread::msleep(300);
    EXPECT_FALSE(statisticsRead());
    Shot(QStringLiteral("streams"));

    for (const EPage page : {EPage::InputChannels, EPage::OutputChannels, EPage::Synchronisation}) {
        m_panel->ShowPage(page);
        Shot(QStringLiteral("page%1").arg(static_cast<int>(page)));
    }

    // "-asio" from a second start brings the Settings page up.
    m_panel->ShowPage(EPage::Devices);
    QThread::msleep(300);
    EXPECT_FALSE(statisticsRead());
    EXPECT_TRUE(m_desktop->RunSecondInstance({QStringLiteral("-asio")}));
    EXPECT_TRUE(statisticsRead());
    Shot(QStringLiteral("asio"));
    EXPECT_EQ(m_desktop->Windows(e2e::CPanelRun::Title()).size(), 1);
}

TEST_F(PanelFlowsTest, HiddenStartShowsOnlyWithTheAsioStart)
{
    EXPECT_TRUE(m_desktop->RunSecondInstance({QStringLiteral("-exit")}));
    ASSERT_TRUE(m_panel->Process().WaitFinished(kWindowTimeoutMs));
    EXPECT_EQ(m_panel->Process().ExitCode(), 0);

    auto hidden = m_desktop->StartPanel({QStringLiteral("-hide")}, TestName() + QStringLiteral("-hidden"));
    ASSERT_TRUE(WaitUntil([&] { return m_desktop->IconInTray(); }, kWindowTimeoutMs));
    EXPECT_TRUE(m_desktop->Windows(e2e::CPanelRun::Title()).isEmpty());
    Shot(QStringLiteral("hidden"));

    EXPECT_TRUE(m_desktop->RunSecondInstance({QStringLiteral("-asio")}));
    EXPECT_FALSE(m_desktop->WaitForWindow(e2e::CPanelRun::Title(), kWindowTimeoutMs).isEmpty());
    m_sim->ClearLog();
    EXPECT_TRUE(WaitUntil([&] { return Log().Count(IOCTL_ZAV_USB_GET_ASIO_STATISTICS) > 0; }, 3000));
    Shot(QStringLiteral("shown"));

    EXPECT_TRUE(m_desktop->RunSecondInstance({QStringLiteral("-exit")}));
    EXPECT_TRUE(hidden->WaitFinished(kWindowTimeoutMs));
    EXPECT_EQ(hidden->ExitCode(), 0) << hidden->ErrorTail().toStdString();
    m_panel.reset();
}

TEST_F(PanelFlowsTest, RenamesADeviceThroughItsDialog)
{
    // Tree, Tab to the list, the first row (End first: Home alone does not
    // select the row that is current already), Tab to "Edit Device Name".
    Keys({QStringLiteral("Tab"), QStringLiteral("End"), QStringLiteral("Home"), QStringLiteral("Tab"),
          QStringLiteral("space")});
    const QString dialog = m_desktop->WaitForWindow(kDeviceNameDialog, kWindowTimeoutMs);
    ASSERT_FALSE(dialog.isEmpty());
    m_desktop->Focus(dialog);
    // OK, Cancel, then the name.
    Keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
    m_desktop->Type(QStringLiteral("Booth A"));
    Shot(QStringLiteral("dialog"));
    Keys({QStringLiteral("Return")});
    ASSERT_TRUE(m_desktop->WaitForNoWindow(kDeviceNameDialog, kWindowTimeoutMs));

    ASSERT_TRUE(WaitUntil([&] { return Device(kStudioId).value("name", std::string()) == "Booth A"; },
                          kDriverTimeoutMs));
    EXPECT_EQ(Device(kMobileId).value("name", std::string()), "Mobile");
    const std::vector<nlohmann::json> renames = Log().With(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES);
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0].value("status", 1u), 0u);
    Shot(QStringLiteral("renamed"));

    // Escape leaves the name as the driver has it.
    m_panel->ShowPage(EPage::Devices);
    Keys({QStringLiteral("Tab"), QStringLiteral("End"), QStringLiteral("Home"), QStringLiteral("Tab"),
          QStringLiteral("space")});
    const QString again = m_desktop->WaitForWindow(kDeviceNameDialog, kWindowTimeoutMs);
    ASSERT_FALSE(again.isEmpty());
    m_desktop->Focus(again);
    Keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
    m_desktop->Type(QStringLiteral("Not this"));
    Keys({QStringLiteral("Escape")});
    ASSERT_TRUE(m_desktop->WaitForNoWindow(kDeviceNameDialog, kWindowTimeoutMs));
    QThread::msleep(300);
    EXPECT_EQ(Device(kStudioId).value("name", std::string()), "Booth A");
    EXPECT_EQ(Log().Count(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES), 1u);
}

TEST_F(PanelFlowsTest, AppliesARanking)
{
    // First row, then past "Edit Device Name" and the still disabled Apply
    // to Down; back to Apply once the move has enabled it.
    Keys({QStringLiteral("Tab"), QStringLiteral("End"), QStringLiteral("Home"), QStringLiteral("Tab"),
          QStringLiteral("Tab"), QStringLiteral("space")});
    Shot(QStringLiteral("moved"));
    EXPECT_EQ(Device(kStudioId).value("ranking", 99u), 0u) << "nothing is written before Apply";
    Keys({QStringLiteral("shift+Tab"), QStringLiteral("space")});

    ASSERT_TRUE(WaitUntil([&] { return Device(kStudioId).value("ranking", 99u) == 1u; }, kDriverTimeoutMs));
    EXPECT_EQ(Device(kMobileId).value("ranking", 99u), 0u);
    for (const nlohmann::json& write : Log().With(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES))
        EXPECT_EQ(write.value("status", 1u), 0u);
    Shot(QStringLiteral("applied"));
}

TEST_F(PanelFlowsTest, ChoosesARateAndIsWarnedOfASmallBuffer)
{
    // Manual mode radio, then (past the disabled Apply) the rate list.
    m_panel->ShowPage(EPage::Synchronisation);
    Keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("End"), QStringLiteral("Tab"),
          QStringLiteral("space")});
    ASSERT_TRUE(WaitUntil([&] { return m_sim->State().value("currentSamplingRate", 0u) == 96000u; },
                          kDriverTimeoutMs));
    Shot(QStringLiteral("rate"));

    // At 96 kHz the standard stream buffer needs 423 samples: 64 is refused
    // with the warning, and nothing reaches the driver.
    m_panel->ShowPage(EPage::Settings);
    m_sim->ClearLog();
    Keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("F4")});
    // The list pops up a moment after the key.
    QThread::msleep(300);
    Keys({QStringLiteral("Home"), QStringLiteral("Return")});
    const QString warning = m_desktop->WaitForWindow(kBufferWarning, kWindowTimeoutMs);
    ASSERT_FALSE(warning.isEmpty());
    Shot(QStringLiteral("warning"));
    m_desktop->Focus(warning);
    Keys({QStringLiteral("Return")});
    ASSERT_TRUE(m_desktop->WaitForNoWindow(kBufferWarning, kWindowTimeoutMs));
    EXPECT_EQ(m_sim->State().value("asioBufferSize", 0u), 512u);
    EXPECT_EQ(Log().Count(IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE), 0u);

    // One step up from the driver's 512 is taken.
    m_panel->ShowPage(EPage::Settings);
    Keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("F4")});
    QThread::msleep(300);
    Keys({QStringLiteral("Down"), QStringLiteral("Return")});
    ASSERT_TRUE(WaitUntil([&] { return m_sim->State().value("asioBufferSize", 0u) == 1024u; }, kDriverTimeoutMs));
    EXPECT_TRUE(m_desktop->Windows(kBufferWarning).isEmpty());
    const CDriverLog log = Log();
    EXPECT_EQ(log.Count(IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE), 1u);
    EXPECT_EQ(log.Count(IOCTL_ZAV_USB_APPLY_BUFFER_CHANGE), 1u);
    Shot(QStringLiteral("buffer"));
}

TEST_F(PanelFlowsTest, FollowsPlugAndUnplug)
{
    const auto listReadAfter = [&](const std::vector<std::string>& command) {
        m_sim->ClearLog();
        EXPECT_EQ(m_sim->Run(command), 0);
        return WaitUntil([&] { return Log().Count(IOCTL_ZAV_USB_GET_DEVICE_LIST) > 0; }, kDriverTimeoutMs);
    };
    EXPECT_TRUE(listReadAfter({"plug", std::to_string(kSpareId)}));
    EXPECT_TRUE(Device(kSpareId).value("connected", false));
    Shot(QStringLiteral("plugged"));
    EXPECT_TRUE(listReadAfter({"unplug", std::to_string(kStudioId)}));
    EXPECT_FALSE(Device(kStudioId).value("connected", true));
    Shot(QStringLiteral("unplugged"));
}

TEST_F(PanelFlowsTest, StreamingWithAFailedPlug)
{
    m_panel->ShowPage(EPage::Streams);
    m_sim->ClearLog();
    ASSERT_EQ(m_sim->Run({"stream", "start"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return Log().Count(IOCTL_ZAV_USB_GET_STREAM_INFO) > 0; }, kDriverTimeoutMs));
    EXPECT_TRUE(m_sim->State().value("streaming", false));
    // The list's first row shows its details below it.
    Keys({QStringLiteral("Tab"), QStringLiteral("End"), QStringLiteral("Home")});
    Shot(QStringLiteral("streams"));

    // A rate change while streaming is refused by the driver, and said so.
    m_panel->ShowPage(EPage::Synchronisation);
    m_sim->ClearLog();
    Keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Home"), QStringLiteral("Tab"),
          QStringLiteral("space")});
    const QString error = m_desktop->WaitForWindow(QStringLiteral("Error"), kWindowTimeoutMs);
    ASSERT_FALSE(error.isEmpty());
    Shot(QStringLiteral("refused"));
    m_desktop->Focus(error);
    Keys({QStringLiteral("Return")});
    ASSERT_TRUE(m_desktop->WaitForNoWindow(QStringLiteral("Error"), kWindowTimeoutMs));
    const std::vector<nlohmann::json> writes = Log().With(IOCTL_ZAV_USB_SET_SAMPLING_RATE);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].value("status", 0u), ZAV_USB_STATUS_STREAMING_ACTIVE);
    EXPECT_EQ(m_sim->State().value("currentSamplingRate", 0u), 48000u);
}

TEST_F(PanelFlowsTest, QuitsFromASecondStart)
{
    ASSERT_TRUE(WaitUntil([&] { return m_desktop->IconInTray(); }, kWindowTimeoutMs));
    EXPECT_TRUE(m_desktop->RunSecondInstance({QStringLiteral("-exit")}));
    ASSERT_TRUE(m_panel->Process().WaitFinished(kWindowTimeoutMs));
    EXPECT_EQ(m_panel->Process().ExitCode(), 0) << m_panel->Process().ErrorTail().toStdString();
    EXPECT_TRUE(m_desktop->Windows(e2e::CPanelRun::Title()).isEmpty());
    EXPECT_FALSE(m_desktop->IconInTray());
    Shot(QStringLiteral("gone"));
    m_panel.reset();
}

} // namespace
