// SPDX-License-Identifier: GPL-2.0-or-later
// The latency beside the ASIO buffer size follows a sampling-rate change that
// another program makes: the driver's notification refreshes the Settings
// page, hidden or shown.
#include "tests/common/PanelWindow.h"

#include "driver/control_interface.h"
#include "res/resource.h"
#include "tests/common/SimProcess.h"
#include "tests/common/WireClient.h"
#include "ui/DialogPage.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

using apptest::CPanelWindow;
using apptest::WaitFor;

TEST(SettingsLatencyTest, FollowsARateChangeNotifiedByTheDriver)
{
    simtest::CTempRuntimeDir runtime;
    simtest::CSimProcess sim;
    CPanelWindow window;
    QLabel* latency = nullptr;
    for (CDialogPage* page : window.Pages())
        if (page->TemplateId() == IDD_PG_ASIO_SETTINGS)
            latency = page->DlgItem<QLabel>(IDC_ASIO_LATENCY);
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->text(), QStringLiteral("10.7 ms"));

    simtest::CWireClient other;
    for (const auto& [rate, text] : {std::pair{96000u, "5.3 ms"}, std::pair{44100u, "11.6 ms"}}) {
        const _ZAV_USB_SETTING_VALUE value{0, rate};
        ASSERT_EQ(other.Request(IOCTL_ZAV_USB_SET_SAMPLING_RATE, &value, sizeof value, 0).status, 0u);
        EXPECT_TRUE(WaitFor([&] { return latency->text() == QString::fromLatin1(text); }))
            << rate << " Hz shows " << latency->text().toStdString();
    }
}

} // namespace
