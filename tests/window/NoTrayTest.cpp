// SPDX-License-Identifier: GPL-2.0-or-later
// A desktop without a notification area (the offscreen platform has none):
// hiding the window would leave no way back but a second start, so closing
// and "-hide" minimise it instead.
#include "WindowWayBack.h"

#include "app/ZAV_USB_CPLApp.h"
#include "platform/InstanceChannel.h"
#include "tests/common/SimProcess.h"
#include "window/MainFrame.h"

#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>


namespace traytest {
namespace {

class NoTrayTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); }

    simtest::CTempRuntimeDir m_runtime;
};

TEST_F(NoTrayTest, EveryCloseMinimisesInsteadOfHiding)
{
    CheckEveryCloseLeaves(Away::Minimised);
}

TEST_F(NoTrayTest, HideStartsMinimisedAndAPlainStartShowsTheWindow)
{
    const Away minimised = Away::Minimised;
    CheckStartLeaves({"-hide"}, &minimised);
    CheckStartLeaves({"-asio", "-HIDE"}, &minimised);
    CheckStartLeaves({}, nullptr);
}

// A second start is the other way back; it restores the minimised window.
TEST_F(NoTrayTest, SecondStartRestoresTheMinimisedWindow)
{
    CZAV_USB_CPLApp first;
    ASSERT_TRUE(first.InitInstance({"-hide"}));
    CMainFrame* frame = first.MainWindow();
    ASSERT_TRUE(QTest::qWaitFor([frame] { return frame->isMinimized(); }));
    plat::CInstanceChannel second;
    ASSERT_TRUE(second.Connect("Merlox USB Control Panel"));
    second.RequestActivation();
    EXPECT_TRUE(QTest::qWaitFor([frame] { return frame->isVisible() && !frame->isMinimized(); }));
}

} // namespace
} // namespace traytest
