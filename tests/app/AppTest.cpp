// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up through the application object, in this process: first instance,
// hand-over from a second one, "-exit", quitting, and the About command.
#include "tests/common/PanelWindow.h"

#include "app/AboutDlg.h"
#include "app/ZAV_USB_CPLApp.h"
#include "res/resource.h"
#include "tests/common/SimProcess.h"
#include "ui/MessageBox.h"
#include "ui/TreeCtrlEx.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using apptest::WaitFor;

// In front of the user: visible and not minimised. "-hide" on this platform,
// which has no notification area, minimises the window.
bool IsShown(const CMainFrame* frame)
{
    return frame->isVisible() && !frame->isMinimized();
}

// "About Control Panel..." in the Info menu.
QAction* AboutAction(CMainFrame* frame)
{
    return frame->menuBar()->actions().at(1)->menu()->actions().at(0);
}

QString SelectedText(const CZAV_USB_CPLApp& app)
{
    const QTreeWidgetItem* item = app.MainWindow()->GetActiveView()->SelectedItem();
    return item != nullptr ? item->text(0) : QString();
}

class AppTest : public testing::Test {
protected:
    void TearDown() override { SetModalHandler(nullptr); }

    simtest::CTempRuntimeDir m_runtime;
};

TEST_F(AppTest, FirstInstanceShowsDevicesUnlessHiddenOrAskedForSettings)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool shown;
        const char* page;
    };
    const Case cases[] = {
        {"none", {}, true, "Devices"},
        {"white space", {" \t\r\n"}, true, "Devices"},
        {"-hide", {"-hide"}, false, "Devices"},
        {"-HIDE -Asio", {"-HIDE", "-Asio"}, false, "Settings"},
        {"-asio --hide", {"-asio", "--hide"}, true, "Settings"},
        {"one word with a blank", {"-asio -hide"}, true, "Devices"},
    };
    for (const Case& c : cases) {
        CZAV_USB_CPLApp app;
        ASSERT_TRUE(app.InitInstance(c.arguments)) << c.what;
        EXPECT_TRUE(app.IsFirstInstance());
        ASSERT_NE(app.MainWindow(), nullptr);
        EXPECT_EQ(IsShown(app.MainWindow()), c.shown) << c.what;
        EXPECT_EQ(SelectedText(app), QString::fromUtf8(c.page)) << c.what;
        EXPECT_TRUE(app.MainWindow()->TrayIcon().IsAdded());
    }
}

TEST_F(AppTest, SecondInstanceHandsOverAndEnds)
{
    CZAV_USB_CPLApp first;
    ASSERT_TRUE(first.InitInstance({"-hide"}));
    CMainFrame* frame = first.MainWindow();

    {
        // "-hide" keeps a second instance from doing anything at all.
        CZAV_USB_CPLApp second;
        EXPECT_FALSE(second.InitInstance({"-asio", "-hide"}));
        EXPECT_FALSE(second.IsFirstInstance());
        EXPECT_EQ(second.MainWindow(), nullptr);
    }
    QTest::qWait(200);
    EXPECT_FALSE(IsShown(frame));
    EXPECT_EQ(SelectedText(first), QStringLiteral("Devices"));

    {
        CZAV_USB_CPLApp second;
        EXPECT_FALSE(second.InitInstance({"-asio"}));
    }
    EXPECT_TRUE(WaitFor([&] { return IsShown(frame) && SelectedText(first) == QStringLiteral("Settings"); }));

    {
        // Without options the running one only comes to the front.
        frame->showMinimized();
        frame->GetActiveView()->Tree()->setCurrentItem(frame->GetActiveView()->Tree()->topLevelItem(0));
        CZAV_USB_CPLApp second;
        EXPECT_FALSE(second.InitInstance({"unknown", "words"}));
    }
    EXPECT_TRUE(WaitFor([&] { return IsShown(frame); }));
    EXPECT_EQ(SelectedText(first), QStringLiteral("Devices"));
}

TEST_F(AppTest, ExitEndsTheRunningInstanceAndTakesPrecedence)
{
    CZAV_USB_CPLApp first;
    ASSERT_TRUE(first.InitInstance({}));
    QPointer<CMainFrame> frame = first.MainWindow();
    {
        CZAV_USB_CPLApp second;
        EXPECT_FALSE(second.InitInstance({"-asio", "-EXIT"}));
        EXPECT_FALSE(second.IsFirstInstance()) << "-exit never touches the lock";
    }
    EXPECT_TRUE(WaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return frame.isNull();
    }));
    EXPECT_EQ(first.MainWindow(), nullptr);
}

TEST_F(AppTest, ExitWithNothingRunningEndsQuietly)
{
    CZAV_USB_CPLApp app;
    EXPECT_FALSE(app.InitInstance({"-exit"}));
    EXPECT_EQ(app.MainWindow(), nullptr);
    // The lock was never taken: a normal start still becomes the first instance.
    CZAV_USB_CPLApp next;
    EXPECT_TRUE(next.InitInstance({"-hide"}));
}

TEST_F(AppTest, QuitRemovesTheIconAndDestroysTheWindow)
{
    CZAV_USB_CPLApp app;
    ASSERT_TRUE(app.InitInstance({}));
    QPointer<CMainFrame> frame = app.MainWindow();
    ASSERT_TRUE(frame->TrayIcon().IsAdded());

    // Quit from the icon's menu: the icon is gone at once, the window on the
    // next turn of the loop.
    frame->TrayIcon().Menu()->actions().at(1)->trigger();
    ASSERT_FALSE(frame.isNull());
    EXPECT_FALSE(frame->TrayIcon().IsAdded());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(app.MainWindow(), nullptr);

    // The lock goes with the application object only.
    CZAV_USB_CPLApp second;
    EXPECT_FALSE(second.InitInstance({"-hide"}));
}

TEST_F(AppTest, NewDocumentKeyOnlyRepeatsTheInitialUpdate)
{
    CZAV_USB_CPLApp app;
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.MainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    CZAV_USB_CPLView* view = frame->GetActiveView();
    CTreeCtrlEx* tree = view->Tree();
    tree->setCurrentItem(tree->topLevelItem(3));
    const QList<QWidget*> children = view->findChildren<QWidget*>();

    QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
    QCoreApplication::processEvents();

    EXPECT_EQ(view->findChildren<QWidget*>(), children) << "no second set of pages or controls";
    EXPECT_EQ(tree->topLevelItemCount(), 6);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(3));
    EXPECT_EQ(frame->GetActiveView(), view);
}

// The document holds nothing: Save asks where each time and leaves an empty
// file there; a cancelled dialog writes nothing. The window is left as it was.
TEST_F(AppTest, SaveKeyAsksWhereAndLeavesAnEmptyFile)
{
    CZAV_USB_CPLApp app;
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.MainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    const QString path = QDir(QString::fromStdString(m_runtime.Path())).filePath(QStringLiteral("saved.doc"));
    bool accept = false;
    int asked = 0;
    SetModalHandler([&](QDialog& dialog) {
        auto* files = dynamic_cast<QFileDialog*>(&dialog);
        if (files == nullptr || files->acceptMode() != QFileDialog::AcceptSave)
            return IDCANCEL;
        ++asked;
        files->selectFile(path);
        return accept ? IDOK : IDCANCEL;
    });

    QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFileInfo::exists(path)) << "cancelled";

    accept = true;
    QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(SelectedText(app), QStringLiteral("Devices"));
}

TEST_F(AppTest, QuitWhileTheAboutBoxIsOpenEndsCleanly)
{
    CZAV_USB_CPLApp app;
    ASSERT_TRUE(app.InitInstance({}));
    QPointer<CMainFrame> frame = app.MainWindow();
    bool quitSent = false;
    // The real modal loop runs; Quit arrives from the tray while it is up.
    QTimer::singleShot(200, frame, [&] {
        quitSent = true;
        frame->TrayIcon().Menu()->actions().at(1)->trigger();
    });
    AboutAction(frame)->trigger();
    EXPECT_TRUE(quitSent);
    EXPECT_TRUE(WaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return frame.isNull();
    }));
    EXPECT_EQ(app.MainWindow(), nullptr);
}

TEST_F(AppTest, AboutCommandShowsTheAboutBox)
{
    CZAV_USB_CPLApp app;
    ASSERT_TRUE(app.InitInstance({"-hide"}));
    QString shown;
    SetModalHandler([&shown](QDialog& dialog) {
        if (auto* about = dynamic_cast<CAboutDlg*>(&dialog))
            shown = about->AboutText();
        dialog.accept();
        return IDOK;
    });
    AboutAction(app.MainWindow())->trigger();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Merlox USB Control Panel: V 1.20"))) << shown.toStdString();
}

// Commands keep arriving while a dialog runs its own loop; one that would
// open a dialog already up is dropped, and the dialog opens again once closed.
TEST_F(AppTest, CommandForADialogAlreadyUpOpensNoOther)
{
    CZAV_USB_CPLApp app;
    ASSERT_TRUE(app.InitInstance({"-hide"}));
    CMainFrame* frame = app.MainWindow();
    for (const int command : {ID_APP_ABOUT, ID_FILE_OPEN, ID_FILE_SAVE}) {
        SCOPED_TRACE(command);
        int opened = 0;
        SetModalHandler([&](QDialog& dialog) {
            if (++opened == 1) {
                frame->OnInstanceMessage(WM_COMMAND, static_cast<std::uintptr_t>(command), 0);
                frame->OnInstanceMessage(WM_COMMAND, static_cast<std::uintptr_t>(command), 0);
            }
            dialog.reject();
            return IDCANCEL;
        });
        frame->OnInstanceMessage(WM_COMMAND, static_cast<std::uintptr_t>(command), 0);
        EXPECT_EQ(opened, 1);
        frame->OnInstanceMessage(WM_COMMAND, static_cast<std::uintptr_t>(command), 0);
        EXPECT_EQ(opened, 2);
    }
}

} // namespace
