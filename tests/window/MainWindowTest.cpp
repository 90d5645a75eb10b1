// SPDX-License-Identifier: GPL-2.0-or-later
// The frame and the view without a driver: navigation, pages, status bar,
// hiding instead of closing, the notification-area menu and the records of
// another instance.
#include "tests/common/PanelWindow.h"

#include "res/resource.h"
#include "tests/common/SimProcess.h"
#include "ui/DialogPage.h"
#include "ui/TreeCtrlEx.h"
#include "window/WindowMessage.h"

#include "pages/DlgPgChannels.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <vector>

namespace {

using apptest::CPanelWindow;

// The expected attributes of one navigation item: its text, its index into ImageList, its
// Qt::UserRole data and the template of the page it shows.
struct NavItem {
    const char* text;
    int image;
    std::uint32_t data;
    unsigned pageTemplate;
    // Both channel items share IDD_PG_CHANNELS; this flag tells them apart.
    bool outputs; // only for the channel pages
};

// Order, images and data of the navigation tree, and the page each item shows.
const NavItem kNavItems[] = {
    {"Devices", 1, 0x12000000, IDD_PG_DEVICES, false},
    {"Input Channels", 3, 0x13000000, IDD_PG_CHANNELS, false},
    {"Output Channels", 3, 0x14000000, IDD_PG_CHANNELS, true},
    {"Synchronisation", 5, 0x18000000, IDD_PG_SYNC, false},
    {"Settings", 2, 0x11000000, IDD_PG_ASIO_SETTINGS, false},
    {"Streams", 4, 0x16000000, IDD_PG_STREAMS, false},
};

// The template must match. A channel page must also match the item's output flag, while every
// other page is judged by its template alone. Example: an input-channel page fails for Output
// Channels, because IsOutputPage differs.
bool IsPageOf(const CDialogPage* page, const NavItem& item)
{
    if (page->TemplateId() != item.pageTemplate)
        return false;
    const auto* channels = dynamic_cast<const CDlgPgChannels*>(page);
    return channels == nullptr || channels->IsOutputPage() == item.outputs;
}

// Compares the full text, ampersand included, and returns the first match, or nullptr when no
// action has that text.
QAction* FindAction(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* action : actions)
        if (action->text() == text)
            return action;
    return nullptr;
}

class MainWindowTest : public testing::Test {
protected:
    // Set up before the window that each test constructs, and kept for the whole test.
    simtest::CTempRuntimeDir m_runtime;
};

TEST_F(MainWindowTest, TreeHoldsSixItemsInOrderWithTheirDataAndImages)
{
    CPanelWindow window;
    CTreeCtrlEx* tree = window.View()->Tree();
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 6);
    const QList<QIcon>& images = window.View()->ImageList();
    // Six icons, each looked up through an item's image index; index 0 is used by no item.
    ASSERT_EQ(images.size(), 6);
    for (const QIcon& image : images)
        EXPECT_FALSE(image.isNull());
    for (int i = 0; i < 6; ++i) {
        const QTreeWidgetItem* item = tree->topLevelItem(i);
        const NavItem& expected = kNavItems[i];
        EXPECT_EQ(item->text(0), QString::fromUtf8(expected.text));
        EXPECT_EQ(item->data(0, Qt::UserRole).toUInt(), expected.data) << expected.text;
        EXPECT_EQ(item->data(0, CZAV_USB_CPLView::kImageRole).toInt(), expected.image) << expected.text;
        // Equal cache keys mean the item carries the image list's own icon, not merely a picture
        // that looks alike.
        EXPECT_EQ(item->icon(0).cacheKey(), images[expected.image].cacheKey()) << expected.text;
        EXPECT_EQ(item->childCount(), 0);
    }
    // One page per item, six in all, even though two items share a template.
    EXPECT_EQ(window.Pages().size(), 6u);
}

TEST_F(MainWindowTest, StartsOnDevicesOrWithTheAsioFlagOnSettings)
{
    for (const bool asio : {false, true}) {
        CPanelWindow window(asio);
        // The flag given to the window decides the starting item: Settings when it is set, Devices
        // otherwise.
        const NavItem& expected = asio ? kNavItems[4] : kNavItems[0];
        ASSERT_NE(window.View()->SelectedItem(), nullptr);
        EXPECT_EQ(window.View()->SelectedItem()->text(0), QString::fromUtf8(expected.text));
        const std::vector<CDialogPage*> visible = window.VisiblePages();
        ASSERT_EQ(visible.size(), 1u) << "asio " << asio;
        EXPECT_TRUE(IsPageOf(visible[0], expected));
        EXPECT_EQ(window.Frame()->PaneText(0), QString::fromUtf8(expected.text));
        EXPECT_FALSE(window.Frame()->isVisible()) << "the frame stays hidden until start-up shows it";
    }
}

TEST_F(MainWindowTest, EverySelectionShowsExactlyItsPageAndTitle)
{
    CPanelWindow window;
    CTreeCtrlEx* tree = window.View()->Tree();
    // Visits every item and returns to item 1 after item 4, so each switch must also hide the page
    // shown before.
    for (const int i : {5, 2, 0, 3, 1, 4, 1}) {
        tree->setCurrentItem(tree->topLevelItem(i));
        const std::vector<CDialogPage*> visible = window.VisiblePages();
        ASSERT_EQ(visible.size(), 1u) << kNavItems[i].text;
        EXPECT_TRUE(IsPageOf(visible[0], kNavItems[i])) << kNavItems[i].text;
        EXPECT_EQ(window.Frame()->PaneText(0), QString::fromUtf8(kNavItems[i].text));
        EXPECT_EQ(window.View()->SelectedItem(), tree->topLevelItem(i));
    }

    // Selecting the selected item again is no change: nothing is redone.
    window.Frame()->SetStatusText(QStringLiteral("marker"));
    // Item 1 is already current after the loop, so the marker staying in the pane shows that the
    // selection handling did not run again.
    tree->setCurrentItem(tree->topLevelItem(1));
    EXPECT_EQ(window.Frame()->PaneText(0), QStringLiteral("marker"));

    // An item whose page code is unknown shows no page at all.
    auto* stray = new QTreeWidgetItem(tree, QStringList(QStringLiteral("Stray")));
    stray->setData(0, Qt::UserRole, 0x15000000u);
    tree->setCurrentItem(stray);
    EXPECT_TRUE(window.VisiblePages().empty());
}

TEST_F(MainWindowTest, LaterInitialUpdateBuildsNothingTwice)
{
    CPanelWindow window;
    const std::vector<CDialogPage*> pages = window.Pages();
    CTreeCtrlEx* tree = window.View()->Tree();
    tree->setCurrentItem(tree->topLevelItem(3));

    // Runs the initial update a second time, after construction has already built the tree, the
    // images and the pages.
    window.View()->OnInitialUpdate(true);

    EXPECT_EQ(window.Pages(), pages);
    EXPECT_EQ(tree->topLevelItemCount(), 6);
    EXPECT_EQ(window.View()->ImageList().size(), 6);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(3)) << "the selection is left alone";
    ASSERT_EQ(window.VisiblePages().size(), 1u);
    EXPECT_TRUE(IsPageOf(window.VisiblePages()[0], kNavItems[3]));
}

TEST_F(MainWindowTest, MenuPromptsAndTheIdleTextShowInTheMessagePane)
{
    CPanelWindow window;
    // The first menu of the menu bar, the one that holds the &Close item.
    QMenu* file = window.Frame()->menuBar()->actions().at(0)->menu();
    QAction* closeItem = FindAction(file->actions(), QStringLiteral("&Close"));
    ASSERT_NE(closeItem, nullptr);
    // Returns true once the status tip was sent to the frame, which shows it in the message pane.
    EXPECT_TRUE(closeItem->showStatusText(window.Frame()));
    EXPECT_EQ(window.Frame()->PaneText(0), QStringLiteral("Hide the application in the task bar."));

    // Once the menu is left, the idle text stands until a page is picked.
    file->popup(window.Frame()->geometry().center());
    file->hide();
    window.Frame()->statusBar()->clearMessage();
    // Clearing the message leaves the idle text in the pane.
    EXPECT_EQ(window.Frame()->PaneText(0), QStringLiteral("Ready"));
    window.View()->Tree()->setCurrentItem(window.View()->Tree()->topLevelItem(1));
    EXPECT_EQ(window.Frame()->PaneText(0), QStringLiteral("Input Channels"));
}

// No notification area on this platform: the icon is asked for and waits.
TEST(TrayIconTest, AskedForButInNoTrayWithoutAHost)
{
    CTrayIcon icon;
    const QString tip = QStringLiteral("tip");
    // Adds the icon with an empty picture and a tooltip passed by pointer.
    icon.AddIcon(QIcon(), &tip);
    EXPECT_TRUE(icon.IsAdded());
    EXPECT_FALSE(icon.IsInTray());
    EXPECT_TRUE(icon.RemoveIcon());
    EXPECT_FALSE(icon.IsAdded());
    // Removing twice fails the second time, once no icon is added.
    EXPECT_FALSE(icon.RemoveIcon());
}

// The menu the icon carries; its commands reach the frame at once, with no
// message queued on the way.
TEST_F(MainWindowTest, TrayMenuOpensAndQuits)
{
    CPanelWindow window;
    CMainFrame* frame = window.Frame();
    std::vector<int> commands;
    // Records each command instead of carrying it out, so the exit command does not end the test
    // process.
    frame->SetCommandHandler([&commands](int command) { commands.push_back(command); });

    QMenu* menu = frame->TrayIcon().Menu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("&Open"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("&Quit"));
    menu->actions()[0]->trigger();
    // Open both shows the frame and takes it out of the minimized state.
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());

    menu->actions()[1]->trigger();
    EXPECT_EQ(commands, std::vector<int>{ID_APP_EXIT});
}

// Another instance's records are the only numbered messages left; the frame
// takes the two commands a start can send and drops every other.
TEST_F(MainWindowTest, RecordsFromAnotherInstanceBecomeCalls)
{
    struct Case {
        const char* what;
        std::uint32_t message;
        std::uintptr_t wParam;
        bool opens;
        std::vector<int> commands;
    };
    // Only the low word of wParam counts: quit with a high word set still exits. Open shows the
    // frame and passes on no command. A message other than WM_COMMAND does nothing.
    const Case cases[] = {
        {"quit", WM_COMMAND, ID_TRAY_QUIT, false, {ID_APP_EXIT}},
        {"quit, high word set", WM_COMMAND, 0x00010000u | ID_TRAY_QUIT, false, {ID_APP_EXIT}},
        {"open", WM_COMMAND, ID_TRAY_OPEN, true, {}},
        {"about", WM_COMMAND, ID_APP_ABOUT, false, {ID_APP_ABOUT}},
        {"exit", WM_COMMAND, ID_APP_EXIT, false, {ID_APP_EXIT}},
        {"unknown message", 0x0400, ID_TRAY_QUIT, false, {}},
    };
    CPanelWindow window;
    CMainFrame* frame = window.Frame();
    std::vector<int> commands;
    frame->SetCommandHandler([&commands](int command) { commands.push_back(command); });
    for (const Case& c : cases) {
        // Hidden again before each case, so isVisible reflects only that case's message.
        frame->hide();
        commands.clear();
        frame->OnInstanceMessage(c.message, c.wParam, 0);
        EXPECT_EQ(frame->isVisible(), c.opens) << c.what;
        EXPECT_EQ(commands, c.commands) << c.what;
    }
}

TEST_F(MainWindowTest, ShowAsioSettingsSelectsSettingsWithoutShowingTheWindow)
{
    CPanelWindow window;
    CMainFrame* frame = window.Frame();
    // Selects Settings and shows its page and title, yet leaves the frame hidden.
    frame->OnInstanceMessage(WM_SHOW_ASIO_SETTINGS, 0, 0);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(window.View()->SelectedItem()->text(0), QStringLiteral("Settings"));
    ASSERT_EQ(window.VisiblePages().size(), 1u);
    EXPECT_TRUE(IsPageOf(window.VisiblePages()[0], kNavItems[4]));
    EXPECT_EQ(frame->PaneText(0), QStringLiteral("Settings"));
}

TEST_F(MainWindowTest, FrameKeepsTheFormsSizeAndCannotBeMaximised)
{
    CPanelWindow window;
    CMainFrame* frame = window.Frame();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    // Equal minimum and maximum sizes fix the frame's size.
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
    EXPECT_FALSE(frame->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(frame->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    const QRect view = window.View()->geometry();
    EXPECT_GE(frame->centralWidget()->width(), view.width());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Merlox USB Control Panel"));
    // Every page fits in the form, right of the navigation tree.
    const QRect tree = window.View()->Tree()->geometry();
    for (const CDialogPage* page : window.Pages()) {
        // Checked for every page, hidden ones included: each starts right of the tree's right edge
        // and ends within the view's width.
        EXPECT_GT(page->x(), tree.right()) << page->TemplateId();
        EXPECT_LE(page->geometry().right(), window.View()->width()) << page->TemplateId();
    }
    frame->hide();
}

} // namespace
