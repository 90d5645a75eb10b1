// The application's one top-level window: menu, two-pane status bar, the
// control panel view as its client and the notification-area icon. Closing it
// only hides it (minimises it where the desktop has no notification area); it
// goes away only on the application's exit command.
#pragma once

#include "platform/InstanceChannel.h"
#include "ui/TrayIcon.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>

class CZAV_USB_CPLView;
class QIcon;
class QLabel;
class QMenu;
class QStatusBar;
struct MenuTemplate;

class CMainFrame : public QMainWindow {
public:
    // Commands the frame leaves to the application: exit, about, new, open, save.
    using CommandHandler = std::function<void(int command)>;

    static constexpr std::uint32_t kTrayIconId = 0x42424242;

    CMainFrame();
    ~CMainFrame() override;

    // Builds the menu, accelerators and status bar, sets the title, adds the
    // notification-area icon and starts answering other instances; the frame
    // stays hidden. False when the frame cannot be built.
    bool Create(const QIcon& appIcon);
    // The view becomes the frame's client; the frame keeps the form's size.
    void SetView(CZAV_USB_CPLView* view);
    CZAV_USB_CPLView* GetActiveView() const { return m_view; }
    void SetCommandHandler(CommandHandler handler) { m_commandHandler = std::move(handler); }

    // Pane 0 of the status bar.
    void SetStatusText(const QString& text);
    void SetPaneText(int pane, const QString& text);
    QString PaneText(int pane) const;

    // Runs one window message now, as a posted CWindowMessageEvent would.
    void WindowProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    // The exit path: removes the icon, closes and deletes the frame.
    void DestroyWindow();
    // Sends the window away to the notification area. A desktop without one
    // would leave no way back but a second start, so there it is minimised.
    void HideToTray();

    const CTrayIcon& TrayIcon() const { return m_trayIcon; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu(const MenuTemplate& menu);
    void BuildAccelerators();
    void OnCommand(int command);
    void OnShowAsioSettings();
    void OnTrayNotify(std::uintptr_t wParam, std::intptr_t lParam);
    void OnTrayOpen();
    void OnTrayQuit();
    void OnFileHide();
    void OnSysCommand(std::uintptr_t command);
    void OnActivationRequest();
    void OnDestroy();

    QStatusBar* m_wndStatusBar = nullptr;
    QLabel* m_panes[2] = {nullptr, nullptr};
    CTrayIcon m_trayIcon;
    QMenu* m_trayMenu = nullptr; // while the notification-area menu is up
    CZAV_USB_CPLView* m_view = nullptr;
    CommandHandler m_commandHandler;
    plat::CInstanceChannel m_instanceChannel;
    bool m_bDestroying = false;
};
