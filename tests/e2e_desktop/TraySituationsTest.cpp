// SPDX-License-Identifier: GPL-2.0-or-later
// Every tray situation on a desktop with a window manager: the window goes to
// the notification area where one exists, to the task bar where none does,
// and moves between them as hosts come and go. States are the X server's
// own (WM_STATE, map state), not Qt's.
#include "tests/common/DesktopSession.h"
#include "tests/common/SimProcess.h"
#include "tests/common/WaitUntil.h"

#include <gtest/gtest.h>

#include <QThread>

#include <memory>

namespace {

using e2e::WaitUntil;
using ETray = e2e::CDesktopSession::ETray;
using EWindow = e2e::CDesktopSession::EWindow;

const QString kTitle = QStringLiteral("Merlox USB Control Panel");
const QString kDesktopId = QStringLiteral("com.merlox.UsbControlPanel");
constexpr int kTimeoutMs = 15000;

const char* Name(ETray tray)
{
    switch (tray) {
    case ETray::None:
        return "none";
    case ETray::XEmbed:
        return "xembed";
    case ETray::StatusNotifier:
        return "sni";
    case ETray::StatusNotifierWatcher:
        return "sni-watcher";
    }
    return "";
}

const char* Name(EWindow state)
{
    switch (state) {
    case EWindow::Hidden:
        return "hidden";
    case EWindow::Iconic:
        return "iconic";
    case EWindow::Normal:
        return "normal";
    }
    return "";
}

class TraySituationsTest : public testing::Test {
protected:
    void SetUp() override { m_sim = std::make_unique<simtest::CSimProcess>(); }

    void StartDesktop(ETray tray)
    {
        m_panel.reset();
        m_desktop = std::make_unique<e2e::CDesktopSession>(QStringLiteral(MERLOX_ARTIFACTS_DIR), tray, true);
    }

    void StartPanel(const QStringList& arguments, const QString& logName)
    {
        m_panel = m_desktop->StartPanel(arguments, logName);
        ASSERT_TRUE(m_panel->Started());
    }

    // The icon of the panel is in the tray host of kind `tray`.
    bool IconShown(ETray tray) const
    {
        switch (tray) {
        case ETray::None:
            return false;
        case ETray::XEmbed:
            return m_desktop->IconInTray();
        case ETray::StatusNotifier:
        case ETray::StatusNotifierWatcher:
            return !m_desktop->RegisteredItems().isEmpty();
        }
        return false;
    }

    // What the icon's left click (or a StatusNotifierItem host's Activate) does.
    void ClickIcon(ETray tray) const
    {
        if (tray == ETray::XEmbed)
            m_desktop->Click(m_desktop->TrayIconWindow(), 8, 8);
        else
            m_desktop->ItemCall({QStringLiteral("activate"), m_desktop->RegisteredItems().value(0)});
    }

    // The window manager's Close on the main window.
    void CloseWindow() const
    {
        const QString window = m_desktop->WaitForWindow(kTitle, kTimeoutMs);
        m_desktop->Activate(window);
        m_desktop->Focus(window);
        m_desktop->Keys({QStringLiteral("alt+F4")});
    }

    ::testing::AssertionResult Stands(EWindow expected) const
    {
        if (m_desktop->WaitForWindowState(kTitle, expected, kTimeoutMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window is " << Name(m_desktop->WindowState(kTitle)) << ", not "
                                             << Name(expected) << "\n" << m_panel->ErrorTail().toStdString();
    }

    void Shot(const QString& name) const
    {
        // The panel repaints after it has been mapped; give it a moment.
        QThread::msleep(500);
        EXPECT_FALSE(m_desktop->Screenshot(name).isEmpty());
    }

    void TearDown() override
    {
        if (m_panel && m_panel->Running()) {
            EXPECT_TRUE(m_desktop->RunSecondInstance({QStringLiteral("-exit")}));
            EXPECT_TRUE(m_panel->WaitFinished(kTimeoutMs));
            EXPECT_EQ(m_panel->ExitCode(), 0) << m_panel->ErrorTail().toStdString();
        }
    }

    simtest::CTempRuntimeDir m_runtime;
    std::unique_ptr<simtest::CSimProcess> m_sim;
    std::unique_ptr<e2e::CDesktopSession> m_desktop;
    std::unique_ptr<e2e::CChildProcess> m_panel;
};

// "-hide" at login and every later close: into the notification area where
// one exists, minimised to the task bar where none does; the icon (or a
// restore from the task bar) brings the window back.
TEST_F(TraySituationsTest, HiddenStartAndCloseGoWhereTheDesktopOffers)
{
    struct Case {
        ETray tray;
        EWindow away;
    };
    for (const Case& c : {Case{ETray::XEmbed, EWindow::Hidden}, Case{ETray::StatusNotifier, EWindow::Hidden},
                          Case{ETray::None, EWindow::Iconic}}) {
        SCOPED_TRACE(Name(c.tray));
        const QString name = QStringLiteral("hide-start-") + QString::fromLatin1(Name(c.tray));
        StartDesktop(c.tray);
        StartPanel({QStringLiteral("-hide")}, name);
        if (c.tray != ETray::None) {
            EXPECT_TRUE(WaitUntil([&] { return IconShown(c.tray); }, kTimeoutMs));
        }
        EXPECT_TRUE(Stands(c.away));
        // Never mapped normal on the way, not even for a moment.
        EXPECT_TRUE(m_desktop->Windows(kTitle).isEmpty());
        Shot(name);

        if (c.tray != ETray::None)
            ClickIcon(c.tray);
        else
            m_desktop->Activate(m_desktop->AnyWindow(kTitle));
        EXPECT_TRUE(Stands(EWindow::Normal));
        Shot(name + QStringLiteral("-back"));

        CloseWindow();
        EXPECT_TRUE(Stands(c.away));
        Shot(name + QStringLiteral("-closed"));
        TearDown();
    }
}

// A StatusNotifierItem host sees the panel by the desktop entry's id, reads
// its menu over D-Bus and drives it: Open brings the window, Quit ends the panel.
TEST_F(TraySituationsTest, StatusNotifierItemNamesThePanelAndExportsItsMenu)
{
    StartDesktop(ETray::StatusNotifier);
    StartPanel({}, QStringLiteral("sni-item"));
    ASSERT_TRUE(WaitUntil([&] { return !m_desktop->RegisteredItems().isEmpty(); }, kTimeoutMs));
    const QString item = m_desktop->RegisteredItems().constFirst();
    EXPECT_EQ(m_desktop->ItemCall({QStringLiteral("property"), item, QStringLiteral("Id")}), kDesktopId);
    EXPECT_EQ(m_desktop->ItemCall({QStringLiteral("property"), item, QStringLiteral("Title")}), kDesktopId);
    EXPECT_NE(m_desktop->ItemCall({QStringLiteral("property"), item, QStringLiteral("Menu")}),
              QStringLiteral("/NO_DBUSMENU"));

    // "<id> <label>" a line, in menu order; the host shows "_" as the mnemonic.
    const QStringList menu = m_desktop->ItemCall({QStringLiteral("menu"), item}).split(QLatin1Char('\n'));
    ASSERT_EQ(menu.size(), 2) << menu.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(menu[0].section(QLatin1Char(' '), 1), QStringLiteral("_Open"));
    EXPECT_EQ(menu[1].section(QLatin1Char(' '), 1), QStringLiteral("_Quit"));
    EXPECT_TRUE(Stands(EWindow::Normal));
    Shot(QStringLiteral("sni-item"));

    CloseWindow();
    EXPECT_TRUE(Stands(EWindow::Hidden));
    m_desktop->ItemCall({QStringLiteral("click"), item, menu[0].section(QLatin1Char(' '), 0, 0)});
    EXPECT_TRUE(Stands(EWindow::Normal));

    m_desktop->ItemCall({QStringLiteral("click"), item, menu[1].section(QLatin1Char(' '), 0, 0)});
    ASSERT_TRUE(m_panel->WaitFinished(kTimeoutMs));
    EXPECT_EQ(m_panel->ExitCode(), 0) << m_panel->ErrorTail().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return m_desktop->RegisteredItems().isEmpty(); }, kTimeoutMs));
}

// The XEmbed tray shows the icon's own menu on a right click; its Quit ends
// the panel.
TEST_F(TraySituationsTest, XEmbedTrayShowsTheMenuAndQuits)
{
    StartDesktop(ETray::XEmbed);
    StartPanel({QStringLiteral("-hide")}, QStringLiteral("xembed-menu"));
    ASSERT_TRUE(WaitUntil([&] { return m_desktop->IconInTray(); }, kTimeoutMs));
    m_desktop->Click(m_desktop->TrayIconWindow(), 8, 8, 1, 3);
    Shot(QStringLiteral("xembed-menu"));
    // The menu has the keyboard: Q is Quit's mnemonic.
    m_desktop->Keys({QStringLiteral("q")});
    ASSERT_TRUE(m_panel->WaitFinished(kTimeoutMs)) << "the menu did not quit the panel";
    EXPECT_EQ(m_panel->ExitCode(), 0) << m_panel->ErrorTail().toStdString();
    EXPECT_FALSE(m_desktop->IconInTray());
}

// A dialog of the frame (the About box, from the Info menu) is the main
// window's transient, so the window manager keeps it over the panel; it
// comes back with the window from the tray.
TEST_F(TraySituationsTest, AboutBoxIsOwnedByTheMainWindow)
{
    StartDesktop(ETray::XEmbed);
    StartPanel({}, QStringLiteral("about-owned"));
    const QString window = m_desktop->WaitForWindow(kTitle, kTimeoutMs);
    ASSERT_FALSE(window.isEmpty());
    m_desktop->Activate(window);
    m_desktop->Focus(window);
    m_desktop->Keys({QStringLiteral("alt+i"), QStringLiteral("Return")});
    const QString about = m_desktop->WaitForWindow(QStringLiteral("About Control Panel"), kTimeoutMs);
    ASSERT_FALSE(about.isEmpty());
    EXPECT_EQ(m_desktop->TransientFor(about), window);
    Shot(QStringLiteral("about-owned"));
    m_desktop->Focus(about);
    m_desktop->Keys({QStringLiteral("Escape")});
    EXPECT_TRUE(m_desktop->WaitForNoWindow(QStringLiteral("About Control Panel"), kTimeoutMs));
}

// The usual race at login: the panel is up before the tray host. Once the
// host comes, the icon appears and a window minimised only for want of a
// tray goes into it; a window the user has restored stays as it is.
TEST_F(TraySituationsTest, HostComingLaterTakesInTheIconAndTheWaitingWindow)
{
    for (const ETray tray : {ETray::XEmbed, ETray::StatusNotifier}) {
        for (const bool restored : {false, true}) {
            SCOPED_TRACE(Name(tray));
            SCOPED_TRACE(restored ? "restored by the user" : "left minimised");
            const QString name = QStringLiteral("late-host-%1%2").arg(QString::fromLatin1(Name(tray)),
                                                                       restored ? QStringLiteral("-restored") : QString());
            StartDesktop(ETray::None);
            StartPanel({QStringLiteral("-hide")}, name);
            ASSERT_TRUE(Stands(EWindow::Iconic));
            if (restored) {
                m_desktop->Activate(m_desktop->AnyWindow(kTitle));
                ASSERT_TRUE(Stands(EWindow::Normal));
            }
            m_desktop->StartTray(tray);
            EXPECT_TRUE(WaitUntil([&] { return IconShown(tray); }, kTimeoutMs));
            if (restored) {
                QThread::msleep(1000);
                EXPECT_EQ(m_desktop->WindowState(kTitle), EWindow::Normal);
            } else {
                EXPECT_TRUE(Stands(EWindow::Hidden));
            }
            Shot(name);
            TearDown();
        }
    }
}

// KDE's watcher runs before the shell that hosts the items registers with
// it: the panel waits for the host, not only for the watcher.
TEST_F(TraySituationsTest, WatcherWhoseHostRegistersLater)
{
    StartDesktop(ETray::StatusNotifierWatcher);
    StartPanel({QStringLiteral("-hide")}, QStringLiteral("late-host-registration"));
    ASSERT_TRUE(Stands(EWindow::Iconic));
    EXPECT_TRUE(m_desktop->RegisteredItems().isEmpty());
    m_desktop->RegisterStatusNotifierHost();
    EXPECT_TRUE(WaitUntil([&] { return IconShown(ETray::StatusNotifier); }, kTimeoutMs));
    EXPECT_TRUE(Stands(EWindow::Hidden));
    Shot(QStringLiteral("late-host-registration"));
}

// A host that goes away while the window sits in it: the window is handed to
// the task bar, so the way back is never lost; a host that returns takes it
// in again.
TEST_F(TraySituationsTest, HostGoingAwayGivesTheWindowToTheTaskBar)
{
    for (const ETray tray : {ETray::XEmbed, ETray::StatusNotifier}) {
        SCOPED_TRACE(Name(tray));
        const QString name = QStringLiteral("host-gone-") + QString::fromLatin1(Name(tray));
        StartDesktop(tray);
        StartPanel({QStringLiteral("-hide")}, name);
        ASSERT_TRUE(WaitUntil([&] { return IconShown(tray); }, kTimeoutMs));
        ASSERT_TRUE(Stands(EWindow::Hidden));

        m_desktop->StopTray();
        EXPECT_TRUE(Stands(EWindow::Iconic));
        Shot(name);

        m_desktop->StartTray(tray);
        EXPECT_TRUE(WaitUntil([&] { return IconShown(tray); }, kTimeoutMs));
        EXPECT_TRUE(Stands(EWindow::Hidden));
        Shot(name + QStringLiteral("-back"));
        TearDown();
    }
}

} // namespace
