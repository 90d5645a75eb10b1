// SPDX-License-Identifier: GPL-2.0-or-later
// The panel on a real X display with a notification-area host and the
// substitute driver: it starts, its icon lands in the tray, and a screenshot
// of the screen is kept for people to look at.
#include "tests/common/DesktopSession.h"
#include "tests/common/SimProcess.h"
#include "tests/common/WaitUntil.h"

#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using e2e::WaitUntil;

const QString kTitle = QStringLiteral("Merlox USB Control Panel");

TEST(PanelOnDesktopTest, StartsWithItsTrayIconAndLooksRight)
{
    simtest::CTempRuntimeDir runtime;
    simtest::CSimProcess sim;
    e2e::CDesktopSession desktop(QStringLiteral(MERLOX_ARTIFACTS_DIR));

    auto panel = desktop.StartPanel({}, QStringLiteral("panel-on-desktop"));
    EXPECT_FALSE(desktop.WaitForWindow(kTitle, 15000).isEmpty()) << "the main window did not show";
    EXPECT_TRUE(WaitUntil([&] { return desktop.IconInTray(); }, 15000)) << "the icon did not reach the tray";
    // The pages have read the driver by now.
    QThread::msleep(1000);

    const QString shot = desktop.Screenshot(QStringLiteral("panel-on-desktop"));
    EXPECT_GT(QFileInfo(shot).size(), 0) << shot.toStdString();

    // "-exit" from a second start ends it, and with it the icon.
    EXPECT_TRUE(desktop.RunSecondInstance({QStringLiteral("-exit")}));
    EXPECT_TRUE(panel->WaitFinished(10000));
    EXPECT_EQ(panel->ExitCode(), 0) << panel->ErrorTail().toStdString();
    EXPECT_FALSE(desktop.IconInTray());
}

} // namespace
