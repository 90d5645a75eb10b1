// SPDX-License-Identifier: GPL-2.0-or-later
#include "WindowWayBack.h"

#include "app/ZAV_USB_CPLApp.h"
#include "res/Icons.h"
#include "res/resource.h"
#include "window/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace traytest {
namespace {

// Looks for the action by its exact text, ampersand included, in the first menu of the menu bar,
// and returns nullptr if it is absent. The menu bar must hold at least one menu.
QAction* CloseMenuItem(CMainFrame* frame)
{
    for (QAction* action : frame->menuBar()->actions().at(0)->menu()->actions())
        if (action->text() == QStringLiteral("&Close"))
            return action;
    return nullptr;
}

// Hidden only needs the window to be invisible. Minimised needs it still visible and minimised, so
// a minimised window that also vanished fails.
void ExpectStands(CMainFrame* frame, Away expected, const std::string& how)
{
    if (expected == Away::Hidden) {
        EXPECT_FALSE(frame->isVisible()) << how;
        return;
    }
    EXPECT_TRUE(frame->isVisible()) << how;
    EXPECT_TRUE(frame->isMinimized()) << how;
}

} // namespace

void CheckEveryCloseLeaves(Away expected)
{
    // The window manager's close goes through the QWindow, not the widget.
    const std::pair<const char*, std::function<void(CMainFrame*)>> closers[] = {
        {"caption close", [](CMainFrame* frame) { frame->close(); }},
        {"Alt+F4", [](CMainFrame* frame) { QTest::keyClick(frame, Qt::Key_F4, Qt::AltModifier); }},
        {"Close item", [](CMainFrame* frame) { CloseMenuItem(frame)->trigger(); }},
        // What a window manager's Close (system menu, WM_DELETE_WINDOW) delivers.
        {"window manager Close", [](CMainFrame* frame) { frame->windowHandle()->close(); }},
    };
    for (const auto& [how, closeIt] : closers) {
        // A fresh window each time: without a window manager an X server
        // gives the focus back to a window shown again only unreliably.
        std::unique_ptr<CMainFrame> frame(CMainFrame::CreateWithView(LoadResIcon(IDR_MAINFRAME), false));
        ASSERT_NE(frame, nullptr) << how;
        // Checked here so that the Close item closer can call trigger with no null check.
        ASSERT_NE(CloseMenuItem(frame.get()), nullptr);
        frame->show();
        // A window can take the focus only once it is on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get())) << how;
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&frame] { return QApplication::activeWindow() == frame.get(); })) << how;
        closeIt(frame.get());
        // Lets the events queued by the close run before the window's state is read.
        QCoreApplication::processEvents();
        ExpectStands(frame.get(), expected, how);
        // Whatever the close did to the window, the tray icon stays added.
        EXPECT_TRUE(frame->TrayIcon().IsAdded()) << how;
    }
}

// A null expected means the window must be shown and not minimised; otherwise it must stand as
// *expected.
void CheckStartLeaves(const std::vector<std::string>& arguments, const Away* expected)
{
    std::string what;
    // Joins the arguments with spaces for failure messages; for example, {"-asio", "-HIDE"} gives
    // "-asio -HIDE".
    for (const std::string& argument : arguments)
        what += (what.empty() ? "" : " ") + argument;
    CZAV_USB_CPLApp app;
    ASSERT_TRUE(app.InitInstance(arguments)) << what;
    CMainFrame* frame = app.MainWindow();
    ASSERT_NE(frame, nullptr);
    // Lets the start's queued show, hide or minimise take effect before checking.
    QCoreApplication::processEvents();
    if (expected != nullptr) {
        ExpectStands(frame, *expected, what);
        return;
    }
    EXPECT_TRUE(frame->isVisible()) << what;
    EXPECT_FALSE(frame->isMinimized()) << what;
}

} // namespace traytest
