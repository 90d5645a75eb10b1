// SPDX-License-Identifier: GPL-2.0-or-later
// The view against the substitute driver: driver notifications, device-interface
// arrivals and removals, the listener's one worker, and a driver service that
// goes away and comes back.
#include "tests/common/PanelWindow.h"

#include "driver/Drv.h"
#include "res/resource.h"
#include "tests/common/SimProcess.h"
#include "ui/ListCtrlEx.h"
#include "window/WindowMessage.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

using apptest::CPanelWindow;
using apptest::CountRequests;
using apptest::WaitFor;

// A device-interface node name that passes the view's name check; the test gives OnDeviceChange
// its address, not a copy.
const std::string kNodeName = "USB#VID_1234&PID_0001#MX22-000123#{5FE43DEE-7D44-43E9-9756-D2840D0BF172}";

// Requests that page refreshes issue: everything but the listener's own.
int CountRefreshRequests(const nlohmann::json& log)
{
    // Counts every logged request except the listener's notification fetches and event
    // registrations. For example, a log of 9 entries with 1 fetch and 1 registration gives 7.
    return static_cast<int>(log.size()) - CountRequests(log, IOCTL_ZAV_USB_GET_NOTIFICATION)
        - CountRequests(log, IOCTL_ZAV_USB_REGISTER_EVENT);
}

int ConnectionsAccepted(const simtest::CSimProcess& sim)
{
    // The simulator's running count of accepted connections. A driver reopen shows up as one more.
    return sim.State().at("connectionsAccepted").get<int>();
}

class ViewDriverTest : public testing::Test {
protected:
    // The requests of one full refresh, measured on this driver and these pages.
    int RequestsPerRefresh(CPanelWindow& window, const simtest::CSimProcess& sim)
    {
        // Settling first keeps wake-ups still pending from start-up out of the measurement.
        Settle();
        sim.ClearLog();
        // The count is read straight after this call without waiting, so the refresh's requests
        // must be issued before it returns.
        window.View()->RefreshAllPages();
        const int requests = CountRefreshRequests(sim.Log());
        EXPECT_GT(requests, 0);
        // Callers get an empty log back, so their later counts are whole multiples of the returned
        // value.
        sim.ClearLog();
        return requests;
    }

    // Lets posted wake-ups and queued notifications run their course.
    static void Settle() { QTest::qWait(300); }

    // As a member it exists before each test body builds its simulator and window.
    simtest::CTempRuntimeDir m_runtime;
};

TEST_F(ViewDriverTest, QueuedNotificationsOfTypes2_1_3GiveTwoRefreshes)
{
    simtest::CSimProcess sim;
    CPanelWindow window;
    const int perRefresh = RequestsPerRefresh(window, sim);

    // Three notifications are queued before the view looks at them. A single OnDriverNotification
    // drains the whole queue, and types 2, 1 and 3 together give two refreshes, not three.
    for (const char* type : {"2", "1", "3"})
        ASSERT_EQ(sim.Run({"notify", type}), 0);
    window.View()->OnDriverNotification();
    EXPECT_EQ(CountRefreshRequests(sim.Log()), 2 * perRefresh);
    // The wake-ups the worker posted meanwhile find the queue empty.
    Settle();
    EXPECT_EQ(CountRefreshRequests(sim.Log()), 2 * perRefresh);

    // With the queue now empty, a call still asks the driver for one notification but refreshes no
    // page.
    sim.ClearLog();
    window.View()->OnDriverNotification();
    EXPECT_EQ(CountRefreshRequests(sim.Log()), 0);
    EXPECT_EQ(CountRequests(sim.Log(), IOCTL_ZAV_USB_GET_NOTIFICATION), 1);
}

TEST_F(ViewDriverTest, WakeUpFromTheDriverRefreshesThroughTheListener)
{
    simtest::CSimProcess sim;
    CPanelWindow window;
    const int perRefresh = RequestsPerRefresh(window, sim);
    // This wake-up reaches the view only through the listener's worker, so the test waits rather
    // than calling the view itself.
    ASSERT_EQ(sim.Run({"notify", "2"}), 0);
    EXPECT_TRUE(WaitFor([&] { return CountRefreshRequests(sim.Log()) >= perRefresh; }));
    Settle();
    // After settling the count is exactly one refresh, so the wake-up was handled once and not
    // repeated.
    EXPECT_EQ(CountRefreshRequests(sim.Log()), perRefresh);
}

TEST_F(ViewDriverTest, ListenerThatRanAtConstructionIsOnlyRetargeted)
{
    simtest::CSimProcess sim;
    CPanelWindow window;
    // The listener is already running after construction, so a later OnInitialUpdate must reuse
    // it. That keeps registrations at one and connections at two.
    EXPECT_TRUE(window.View()->Notificator().IsRunning());
    window.View()->OnInitialUpdate(false);
    const nlohmann::json log = sim.Log();
    EXPECT_EQ(CountRequests(log, IOCTL_ZAV_USB_REGISTER_EVENT), 1) << "one listener, one worker";
    EXPECT_EQ(ConnectionsAccepted(sim), 2) << "the cache and the listener";
}

TEST_F(ViewDriverTest, ArrivalReopensTheDriverAndRefreshes)
{
    simtest::CSimProcess sim;
    CPanelWindow window;
    const int perRefresh = RequestsPerRefresh(window, sim);
    // Read after the measurement, so only the arrival's reopen can add to it.
    const int accepted = ConnectionsAccepted(sim);

    EXPECT_EQ(window.View()->OnDeviceChange(DBT_DEVICEARRIVAL, &kNodeName), 1);
    EXPECT_TRUE(g_Drv.IsOpen());
    EXPECT_EQ(ConnectionsAccepted(sim), accepted + 1);
    EXPECT_EQ(CountRefreshRequests(sim.Log()), 1 + perRefresh) << "the reopen's version check, then the refresh";
}

TEST_F(ViewDriverTest, RemovalRefreshesEvenWhenTheReopenFails)
{
    simtest::CSimProcess sim;
    CPanelWindow window;
    auto* devices = window.Frame()->findChild<CListCtrlEx*>(QStringLiteral("ctl_%1").arg(IDC_DEVICE_LIST));
    ASSERT_NE(devices, nullptr);
    ASSERT_GT(devices->topLevelItemCount(), 0);

    // With the simulator gone the reopen after removal fails. The view must still drop the device
    // properties and empty the device list.
    sim.Kill();
    EXPECT_EQ(window.View()->OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, &kNodeName), 1);
    EXPECT_FALSE(g_Drv.IsOpen());
    EXPECT_TRUE(g_Drv.m_DeviceProperties.empty());
    EXPECT_EQ(devices->topLevelItemCount(), 0);
}

TEST_F(ViewDriverTest, OnlyArrivalsAndRemovalsWithRealNamesCount)
{
    struct Case {
        const char* what;
        std::uint32_t event;
        std::string name;
        bool counts;
    };
    // Only arrivals and completed removals count, and a four-character name is ignored where five
    // characters count. Each counting case costs one connection, the reopen's version check and
    // one refresh.
    const Case cases[] = {
        {"arrival, 4 characters", DBT_DEVICEARRIVAL, "abcd", false},
        {"removal, 4 characters", DBT_DEVICEREMOVECOMPLETE, "abcd", false},
        {"arrival, empty", DBT_DEVICEARRIVAL, "", false},
        {"query remove", DBT_DEVICEQUERYREMOVE, kNodeName, false},
        {"remove pending", DBT_DEVICEREMOVEPENDING, kNodeName, false},
        {"nodes changed", 0x0007, kNodeName, false},
        {"arrival, 5 characters", DBT_DEVICEARRIVAL, "abcde", true},
        {"removal, 5 characters", DBT_DEVICEREMOVECOMPLETE, "abcde", true},
    };
    simtest::CSimProcess sim;
    CPanelWindow window;
    const int perRefresh = RequestsPerRefresh(window, sim);
    for (const Case& c : cases) {
        sim.ClearLog();
        const int accepted = ConnectionsAccepted(sim);
        // OnDeviceChange returns 1 for every event here, counted or not.
        EXPECT_EQ(window.View()->OnDeviceChange(c.event, &c.name), 1) << c.what;
        EXPECT_EQ(ConnectionsAccepted(sim), accepted + (c.counts ? 1 : 0)) << c.what;
        EXPECT_EQ(CountRefreshRequests(sim.Log()), c.counts ? 1 + perRefresh : 0) << c.what;
    }
    sim.ClearLog();
    // With no name record at all, the event is answered without any request to the driver.
    EXPECT_EQ(window.View()->OnDeviceChange(DBT_DEVICEARRIVAL, nullptr), 1) << "no record";
    EXPECT_EQ(sim.Log().size(), 0u);
}

TEST_F(ViewDriverTest, DriverAppearingLaterIsPickedUpFromItsInterfaceNodes)
{
    // No simulator runs yet, so the driver is closed and the listener idle.
    CPanelWindow window;
    EXPECT_FALSE(g_Drv.IsOpen());
    EXPECT_FALSE(window.View()->Notificator().IsRunning());

    // Starting the simulator publishes its interface nodes, and the window picks them up with no
    // call into the view.
    simtest::CSimProcess sim;
    EXPECT_TRUE(WaitFor([&] { return g_Drv.IsOpen() && window.View()->Notificator().IsRunning(); }));
    auto* devices = window.Frame()->findChild<CListCtrlEx*>(QStringLiteral("ctl_%1").arg(IDC_DEVICE_LIST));
    ASSERT_NE(devices, nullptr);
    EXPECT_GT(devices->topLevelItemCount(), 0);
}

TEST_F(ViewDriverTest, NotificationsResumeAfterTheDriverServiceRestarts)
{
    simtest::CSimProcess sim;
    CPanelWindow window;
    const int perRefresh = RequestsPerRefresh(window, sim);

    // RequestsPerRefresh left the log empty, so a registration count of one below means the
    // listener registered again exactly once.
    sim.Kill();
    sim.Start();
    // The restarted service republishes its interface nodes; the arrival
    // finds the listener's connection dead and starts it again.
    EXPECT_TRUE(WaitFor([&] { return CountRequests(sim.Log(), IOCTL_ZAV_USB_REGISTER_EVENT) == 1; }));
    Settle();
    EXPECT_TRUE(window.View()->Notificator().IsRunning());
    // Running is not enough: the listener must also hold a live connection.
    EXPECT_FALSE(window.View()->Notificator().IsDisconnected());

    sim.ClearLog();
    // A new notification after the restart must again reach the pages as a full refresh.
    ASSERT_EQ(sim.Run({"notify", "2"}), 0);
    EXPECT_TRUE(WaitFor([&] { return CountRefreshRequests(sim.Log()) >= perRefresh; }));
}

} // namespace
