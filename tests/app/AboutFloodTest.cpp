// SPDX-License-Identifier: GPL-2.0-or-later
// Another process sends two thousand About commands while the first About
// box runs its own loop: one box stays up, memory stays flat, and the window
// still handles what comes after them.
#include "tests/common/PanelWindow.h"

#include "app/AboutDlg.h"
#include "app/ZAV_USB_CPLApp.h"
#include "platform/InstanceChannel.h"
#include "res/resource.h"
#include "tests/common/SimProcess.h"
#include "tests/common/ProcessResources.h"
#include "ui/TreeCtrlEx.h"
#include "window/WindowMessage.h"

#include <QTimer>
#include <QTreeWidgetItem>

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

namespace {

using apptest::WaitFor;
using e2e::SProcessResources;

constexpr const char* kTitle = "Merlox USB Control Panel";
constexpr int kAboutRecords = 2000;
constexpr int kFloodTimeoutMs = 60000;
// Qt's pools and the allocator's caches, not one About box per record
// (each costs hundreds of KiB).
constexpr long kRssToleranceKiB = 16 * 1024;

int AboutBoxesUp(const CMainFrame* frame)
{
    const QList<CAboutDlg*> boxes = frame->findChildren<CAboutDlg*>();
    return static_cast<int>(std::count_if(boxes.begin(), boxes.end(), [](const CAboutDlg* box) {
        return box->isVisible();
    }));
}

void CloseAboutBoxes(const CMainFrame* frame)
{
    for (CAboutDlg* box : frame->findChildren<CAboutDlg*>())
        box->reject();
}

bool SettingsSelected(const CMainFrame* frame)
{
    const QTreeWidgetItem* item = frame->GetActiveView()->SelectedItem();
    return item != nullptr && item->text(0) == QStringLiteral("Settings");
}

long ResidentKiB()
{
    return SProcessResources::Of(getpid()).rssKiB;
}

TEST(AboutFloodTest, AboutRecordsWhileTheBoxIsUpOpenNoOther)
{
    simtest::CTempRuntimeDir runtime;
    CZAV_USB_CPLApp app;
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.MainWindow();

    // One About box opened and closed first, so that the baseline holds what
    // the first one builds for good.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, frame, [frame] { CloseAboutBoxes(frame); });
    closer.start(50);
    frame->OnInstanceMessage(WM_COMMAND, ID_APP_ABOUT, 0);
    closer.stop();
    const long before = ResidentKiB();

    // Sampled from inside the About box's own loop, where the records arrive.
    int mostBoxesUp = 0;
    long after = -1;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, frame, [&] {
        mostBoxesUp = std::max(mostBoxesUp, AboutBoxesUp(frame));
        if (SettingsSelected(frame) && after < 0) {
            after = ResidentKiB();
            CloseAboutBoxes(frame);
        }
    });
    sampler.start(20);

    std::atomic<int> sent{0};
    std::thread sender([&sent] {
        plat::CInstanceChannel other;
        if (!other.Connect(kTitle))
            return;
        for (int i = 0; i < kAboutRecords && other.PostMessage(WM_COMMAND, ID_APP_ABOUT, 0); ++i)
            ++sent;
        // Handled only once every record before it has been.
        if (other.PostMessage(WM_SHOW_ASIO_SETTINGS, 0, 0))
            ++sent;
    });
    const bool handled = WaitFor([&] { return after >= 0 && AboutBoxesUp(frame) == 0; }, kFloodTimeoutMs);
    sender.join();
    sampler.stop();
    CloseAboutBoxes(frame);

    ASSERT_EQ(sent.load(), kAboutRecords + 1);
    ASSERT_TRUE(handled) << "the records were not all handled";
    std::cout << "[ figures  ] " << kAboutRecords << " About records: at most " << mostBoxesUp
              << " About box(es) up; resident " << before << " KiB before, " << after << " KiB after\n";
    EXPECT_EQ(mostBoxesUp, 1);
    EXPECT_LE(after, before + kRssToleranceKiB);

    // Still reachable by the next instance.
    plat::CInstanceChannel next;
    EXPECT_TRUE(next.Connect(kTitle));
}

} // namespace
