// SPDX-License-Identifier: GPL-2.0-or-later
// A page counts as shown only when the view shows it: hiding, minimising and
// restoring the main window leave the pages as they are, except that the
// Settings page pauses its drop-out polling while the window is away.
#include "tests/common/PanelWindow.h"

#include "res/resource.h"
#include "tests/common/SimProcess.h"
#include "ui/DialogPage.h"
#include "ui/ListCtrlEx.h"
#include "ui/TreeCtrlEx.h"

#include <QLabel>
#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace {

using apptest::CPanelWindow;
using apptest::CountRequests;

CDialogPage* PageOf(const CPanelWindow& window, unsigned templateId)
{
    for (CDialogPage* page : window.Pages())
        if (page->TemplateId() == templateId)
            return page;
    return nullptr;
}

void SelectNavigationItem(const CPanelWindow& window, const QString& text)
{
    CTreeCtrlEx* tree = window.View()->Tree();
    for (int row = 0; row < tree->topLevelItemCount(); ++row)
        if (tree->topLevelItem(row)->text(0) == text)
            tree->setCurrentItem(tree->topLevelItem(row));
}

// The ways a user sends the main window away and brings it back.
struct SAway {
    const char* what;
    void (QWidget::*leave)();
    void (QWidget::*back)();
};

const SAway kAways[] = {
    {"hidden to the notification area", &QWidget::hide, &QWidget::show},
    {"minimised", &QWidget::showMinimized, &QWidget::showNormal},
    {"minimised, then hidden", &QWidget::showMinimized, &QWidget::hide},
};

class PageShownStateTest : public testing::Test {
protected:
    simtest::CTempRuntimeDir m_runtime;
};

TEST_F(PageShownStateTest, WindowAwayAndBackLeavesTheStreamsPageAsItWas)
{
    simtest::CSimProcess sim;
    CPanelWindow window;
    CMainFrame* frame = window.Frame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    SelectNavigationItem(window, QStringLiteral("Streams"));
    CDialogPage* streams = PageOf(window, IDD_PG_STREAMS);
    ASSERT_NE(streams, nullptr);
    auto* list = dynamic_cast<CListCtrlEx*>(streams->GetDlgItem(IDC_STREAM_LIST));
    auto* details = streams->DlgItem<QLabel>(IDC_STREAM_DETAILS);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(details, nullptr);
    ASSERT_GE(list->GetItemCount(), 2);
    list->SelectItem(1);
    const QString shownDetails = details->text();
    ASSERT_FALSE(shownDetails.isEmpty());
    QTest::qWait(300);

    for (const SAway& away : kAways) {
        sim.ClearLog();
        (frame->*away.leave)();
        QTest::qWait(50);
        (frame->*away.back)();
        frame->showNormal();
        QTest::qWait(50);
        EXPECT_TRUE(frame->isVisible() && !frame->isMinimized()) << away.what;
        EXPECT_TRUE(sim.Log().empty()) << away.what << ": " << sim.Log().dump();
        EXPECT_EQ(list->GetFirstSelectedItem(), 1) << away.what;
        EXPECT_EQ(details->text(), shownDetails) << away.what;
        EXPECT_EQ(window.VisiblePages(), std::vector<CDialogPage*>{streams}) << away.what;
    }
}

// Started hidden with the Settings page current: nothing polls until the
// window shows, then the count is read at once; away again, it pauses.
TEST_F(PageShownStateTest, SettingsPagePollsOnlyWhileTheWindowCanBeSeen)
{
    simtest::CSimProcess sim;
    CPanelWindow window(true);
    CMainFrame* frame = window.Frame();
    QTest::qWait(300);
    sim.ClearLog();
    QTest::qWait(1300);
    EXPECT_EQ(CountRequests(sim.Log(), IOCTL_ZAV_USB_GET_ASIO_STATISTICS), 0);

    frame->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(CountRequests(sim.Log(), IOCTL_ZAV_USB_GET_ASIO_STATISTICS), 1) << "read at once";
    EXPECT_TRUE(QTest::qWaitFor([&sim] { return CountRequests(sim.Log(), IOCTL_ZAV_USB_GET_ASIO_STATISTICS) >= 2; },
                                3000))
        << "then once a second";

    for (const SAway& away : kAways) {
        (frame->*away.leave)();
        QCoreApplication::processEvents();
        sim.ClearLog();
        QTest::qWait(1300);
        EXPECT_EQ(CountRequests(sim.Log(), IOCTL_ZAV_USB_GET_ASIO_STATISTICS), 0) << away.what;
        (frame->*away.back)();
        frame->showNormal();
        QCoreApplication::processEvents();
        EXPECT_EQ(CountRequests(sim.Log(), IOCTL_ZAV_USB_GET_ASIO_STATISTICS), 1) << away.what;
    }
}

} // namespace
