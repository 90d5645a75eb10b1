// SPDX-License-Identifier: GPL-2.0-or-later
// The application's one top-level window: menu, two-pane status bar, the
// control panel view as its client and the notification-area icon. Closing it
// only hides it (minimises it where the desktop has no notification area); it
// goes away only on the application's exit command. Another instance reaches
// it through the instance channel, whose numbered records are turned into
// calls here and nowhere else.
#pragma once

#include "platform/InstanceChannel.h"
#include "window/TrayIcon.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>

class CZAV_USB_CPLView;
class QIcon;
class QLabel;
class QStatusBar;
struct MenuTemplate;

class CMainFrame : public QMainWindow {
public:
    // Commands the frame leaves to the application: exit, about, new, open, save.
    using CommandHandler = std::function<void(int command)>;

    // The main window, the only way to build one: the frame (Create), then
    // its view, whose initial update selects the Settings page when
    // `showAsioSettings` holds, else the Devices page. The frame stays hidden
    // and belongs to the caller; nullptr when it cannot be built.
    static CMainFrame* CreateWithView(const QIcon& appIcon, bool showAsioSettings,
                                      CommandHandler commandHandler = {});
    ~CMainFrame() override;

    CZAV_USB_CPLView* GetActiveView() const { return m_view; }
    void SetCommandHandler(CommandHandler handler) { m_commandHandler = std::move(handler); }

    // Pane 0 of the status bar.
    void SetStatusText(const QString& text);
    void SetPaneText(int pane, const QString& text);
    QString PaneText(int pane) const;

    // One record from another instance: WM_SHOW_ASIO_SETTINGS, or WM_COMMAND
    // with one of the window's commands in the low word, run as its menu item
    // would run it. Anything else is dropped.
    void OnInstanceMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    // The exit path: removes the icon, closes and deletes the frame.
    void DestroyWindow();
    // Sends the window away to the notification area. A desktop without one
    // would leave no way back but a second start, so there it is minimised,
    // and hidden once a notification area comes up.
    void HideToTray();

    CTrayIcon& TrayIcon() { return m_trayIcon; }
    const CTrayIcon& TrayIcon() const { return m_trayIcon; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where HideToTray sent the window, until the user brings it back;
    // Deciding: hidden while the session bus has yet to say whether a
    // notification area is there.
    enum class EAway { No, ToTray, ToTaskBar, Deciding };

    CMainFrame();
    // Builds the menu, accelerators and status bar, sets the title, adds the
    // notification-area icon and starts answering other instances; the frame
    // stays hidden. False when the frame cannot be built.
    bool Create(const QIcon& appIcon);
    // The view becomes the frame's client; the frame keeps the form's size.
    void SetView(CZAV_USB_CPLView* view);
    void BuildMenu(const MenuTemplate& menu);
    void BuildAccelerators();
    void OnCommand(int command);
    void OnShowAsioSettings();
    void OnTrayOpen();
    void OnTrayQuit();
    void OnTrayPresence(bool inTray);
    void OnTrayDecided();
    void MinimiseToTaskBar();
    void OnActivationRequest();
    void OnDestroy();

    QStatusBar* m_wndStatusBar = nullptr;
    QLabel* m_panes[2] = {nullptr, nullptr};
    CTrayIcon m_trayIcon;
    CZAV_USB_CPLView* m_view = nullptr;
    CommandHandler m_commandHandler;
    plat::CInstanceChannel m_instanceChannel;
    EAway m_away = EAway::No;
    bool m_bDestroying = false;
    bool m_bTrayWatched = false;
};
