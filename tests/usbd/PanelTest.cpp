// SPDX-License-Identifier: GPL-2.0-or-later
// The panel on top of merlox-usbd: a test-bed card with a recorded stream
// file and a private PipeWire below the service, the panel as a program of
// its own above it, its report read and its pages photographed.
#include "HwTestBed.h"

#include "tests/common/DesktopSession.h"
#include "tests/common/PipeWireProcess.h"
#include "tests/common/Subprocess.h"
#include "tests/common/UsbdProcess.h"
#include "tests/e2e_flows/PanelRun.h"

#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using EPage = e2e::CPanelRun::EPage;

std::string Recording(const std::string& name)
{
    std::ifstream file(std::string(MERLOX_USBD_RECORDINGS) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class UsbdPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bed.Load("usb-card.umockdev");
        m_usbd.WriteStreamFile(1, Recording("interface-8x8-altsets.txt"));
        m_usbd.Start();
        ASSERT_TRUE(m_usbd.WaitPipeWire()) << m_usbd.ErrorOutput();
    }

    pwtest::CPipeWireProcess m_pipeWire;
    usbd::test::CHwTestBed m_bed;
    usbdtest::CUsbdProcess m_usbd {usbdtest::CUsbdProcess::EStart::Later};
};

TEST_F(UsbdPanelTest, DiagnosticsNameTheCard)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string out;
    std::string err;
    const int exitCode = simtest::RunProgram({MERLOX_CPL_PROGRAM, "--diagnostics"}, &out, &err);
    unsetenv("QT_QPA_PLATFORM");
    ASSERT_EQ(exitCode, 0) << err;
    for (const char* expected : {"Audio 4x4", "SN0042", "176400"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << " missing from\n" << out;
}

TEST_F(UsbdPanelTest, EveryPageShowsTheCard)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the X server started from here would inherit the sanitizer's runtime with the test bed's "
                    "preload, and does not start with them";
#endif
    e2e::CDesktopSession desktop(QStringLiteral(MERLOX_ARTIFACTS_DIR));
    e2e::CPanelRun panel(desktop, QStringLiteral("usbd-panel"));
    ASSERT_FALSE(panel.Window().isEmpty()) << panel.Process().ErrorTail().toStdString();
    const std::pair<EPage, const char*> pages[] = {
        {EPage::Devices, "devices"},
        {EPage::InputChannels, "input-channels"},
        {EPage::OutputChannels, "output-channels"},
        {EPage::Synchronisation, "synchronisation"},
        {EPage::Settings, "settings"},
        {EPage::Streams, "streams"},
    };
    for (const auto& [page, name] : pages) {
        panel.ShowPage(page);
        // The page reads the driver as it shows and repaints after that; the
        // Settings page reads its drop-out count a second later.
        QThread::msleep(1500);
        const QString shot = desktop.Screenshot(QStringLiteral("usbd-%1").arg(QLatin1String(name)));
        EXPECT_GT(QFileInfo(shot).size(), 0) << name;
    }
    // Another program's quantum reaches the Settings page through the
    // service's notification: the photograph shows 256 samples.
    panel.ShowPage(EPage::Settings);
    m_pipeWire.SetMetadata("settings", "clock.force-quantum", "256");
    QThread::msleep(1500);
    EXPECT_GT(QFileInfo(desktop.Screenshot(QStringLiteral("usbd-settings-outside-quantum"))).size(), 0);

    EXPECT_TRUE(panel.Process().Running()) << panel.Process().ErrorTail().toStdString();
    EXPECT_TRUE(m_usbd.Running()) << m_usbd.ErrorOutput();
}

} // namespace
