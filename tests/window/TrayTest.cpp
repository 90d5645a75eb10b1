// SPDX-License-Identifier: GPL-2.0-or-later
// A desktop with a notification area (Xvfb with trayer): the window behaves
// as it always has, closing and "-hide" hide it and the icon stays.
#include "WindowWayBack.h"

#include "app/ZAV_USB_CPLApp.h"
#include "tests/common/DesktopSession.h"
#include "tests/common/SimProcess.h"
#include "tests/common/TestMain.h"
#include "ui/TreeCtrlEx.h"
#include "window/MainFrame.h"
#include "window/View.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace traytest {
namespace {

class TrayTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The tray host announces itself a moment after it starts.
        ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 15000));
    }

    simtest::CTempRuntimeDir m_runtime;
};

TEST_F(TrayTest, EveryCloseHides)
{
    CheckEveryCloseLeaves(Away::Hidden);
}

// The icon is the way back: a left click shows the window on the page it left.
TEST_F(TrayTest, LeftClickOnTheIconBringsTheWindowBackAsItWas)
{
    CZAV_USB_CPLApp app;
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.MainWindow();
    CTreeCtrlEx* tree = frame->GetActiveView()->Tree();
    tree->setCurrentItem(tree->topLevelItem(5));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));

    frame->close();
    QCoreApplication::processEvents();
    ASSERT_FALSE(frame->isVisible());

    auto* icon = frame->TrayIcon().findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());
    ASSERT_NE(frame->GetActiveView()->SelectedItem(), nullptr);
    EXPECT_EQ(frame->GetActiveView()->SelectedItem()->text(0), QStringLiteral("Streams"));
}

TEST_F(TrayTest, HideStartsHiddenAndAPlainStartShowsTheWindow)
{
    const Away hidden = Away::Hidden;
    CheckStartLeaves({"-hide"}, &hidden);
    CheckStartLeaves({}, nullptr);
}

// The notification area is looked for only once the window has painted, so
// a plain start shows the window first and the icon follows; a start that
// goes straight to the tray needs the area at once.
TEST_F(TrayTest, IconComesIntoTheTrayAfterTheFirstPaintOrAtOnceWhenHidden)
{
    {
        CZAV_USB_CPLApp hidden;
        ASSERT_TRUE(hidden.InitInstance({"-hide"}));
        EXPECT_TRUE(hidden.MainWindow()->TrayIcon().IsInTray());
    }
    CZAV_USB_CPLApp app;
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.MainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    EXPECT_TRUE(QTest::qWaitFor([frame] { return frame->TrayIcon().IsInTray(); }, 5000));
}

// The X server and the tray host for the whole run, up before the
// application object so that it connects to them.
const testmain::CBeforeApplication kDesktopFirst([]() -> std::shared_ptr<void> {
    try {
        auto desktop = std::make_shared<e2e::CDesktopSession>(QStringLiteral(MERLOX_ARTIFACTS_DIR));
        desktop->ExportToThisProcess();
        return desktop;
    } catch (const std::runtime_error& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return nullptr;
    }
});

} // namespace
} // namespace traytest
