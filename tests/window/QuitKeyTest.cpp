// SPDX-License-Identifier: GPL-2.0-or-later
// Ctrl+Q quits, as on the Linux desktops: the window goes, and with it the
// notification-area icon.
#include "app/ZAV_USB_CPLApp.h"
#include "tests/common/SimProcess.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(QuitKeyTest, CtrlQEndsThePanel)
{
    simtest::CTempRuntimeDir runtime;
    CZAV_USB_CPLApp app;
    ASSERT_TRUE(app.InitInstance({}));
    QPointer<CMainFrame> frame = app.MainWindow();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));

    QTest::keyClick(frame, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(app.MainWindow(), nullptr);
}

} // namespace
