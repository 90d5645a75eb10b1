// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/AboutDlg.h"

#include "driver/Drv.h"
#include "res/Strings.h"
#include "res/resource.h"
#include "tests/common/SimProcess.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Every expected text starts with this line and a blank line, whether or not a driver is there.
const QString kHead = QStringLiteral("Merlox USB Control Panel: V 1.20\n\n");

QString DriverCopyright()
{
    // Read from the string table at run time, so the expectations follow the resource text.
    return LoadResString(IDS_ABOUT_DRIVER_COPYRIGHT);
}

class AboutDlgTest : public testing::Test {
protected:
    // Closes the driver even when a test stopped early, so the next test starts without it.
    void TearDown() override { g_Drv.Close(); }

    // The simulator lives only for this call; the dialog is built while the driver is open, and
    // its text is read after the driver has been closed again.
    QString TextWith(const std::string& scenario)
    {
        simtest::CSimProcess sim(scenario);
        EXPECT_EQ(g_Drv.Open(zav::kInterfaceName), 0u);
        CAboutDlg dialog;
        g_Drv.Close();
        return dialog.AboutText();
    }

    simtest::CTempRuntimeDir m_runtime;
};

TEST_F(AboutDlgTest, ShowsInterfaceAndDriverVersions)
{
    // Versions [3, 2] and [1, 5, 300] must read as 3.2 and 1.5.300.
    EXPECT_EQ(TextWith(R"({"interfaceVersion": [3, 2], "driverVersion": [1, 5, 300]})"),
              kHead + " - Driver Interface Version 3.2\n\n - Driver Version 1.5.300\n\n" + DriverCopyright());
}

TEST_F(AboutDlgTest, VersionBytesAreUnsigned)
{
    // Bytes of 200 and 255 must print as 200 and 255, not as negative numbers.
    EXPECT_EQ(TextWith(R"({"interfaceVersion": [3, 200], "driverVersion": [200, 255, 7]})"),
              kHead + " - Driver Interface Version 3.200\n\n - Driver Version 200.255.7\n\n" + DriverCopyright());
}

TEST_F(AboutDlgTest, WithoutDriverEndsWithThePanelsCopyright)
{
    const QString expected = kHead + DriverCopyright() + "\n" + LoadResString(IDS_ABOUT_PANEL_COPYRIGHT);
    {
        CAboutDlg dialog;
        EXPECT_EQ(dialog.AboutText(), expected);
        const auto* label = dialog.findChild<QLabel*>(QStringLiteral("ctl_%1").arg(IDC_ABOUT_TEXT));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), expected);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Control Panel"));
    }
    {
        // A driver that is there but refuses the request reads the same.
        simtest::CSimProcess sim;
        ASSERT_EQ(g_Drv.Open(zav::kInterfaceName), 0u);
        // The simulator is told to fail the driver-info request with status 31.
        ASSERT_EQ(sim.Run({"fail", std::to_string(IOCTL_ZAV_USB_GET_DRIVER_INFO), "31"}), 0);
        CAboutDlg dialog;
        EXPECT_EQ(dialog.AboutText(), expected);
    }
}

} // namespace
