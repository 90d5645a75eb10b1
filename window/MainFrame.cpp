// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/MainFrame.h"

#include "res/Menus.h"
#include "res/Strings.h"
#include "res/resource.h"
#include "window/MenuBarStyle.h"
#include "window/View.h"
#include "window/WindowMessage.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>

#include <cstdio>
#include <utility>

namespace {

constexpr int kMessagePaneMinWidth = 200;
constexpr int kFreePaneWidth = 150;

} // namespace

CMainFrame::CMainFrame()
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                               | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
}

CMainFrame::~CMainFrame()
{
    OnDestroy();
}

bool CMainFrame::Create(const QIcon& appIcon)
{
    const MenuTemplate* menu = FindMenu(IDR_MAINFRAME);
    if (menu == nullptr)
        return false;
    CMenuBarStyle::Install();
    BuildMenu(*menu);
    BuildAccelerators();

    m_wndStatusBar = new QStatusBar(this);
    m_wndStatusBar->setObjectName(QStringLiteral("ctl_%1").arg(AFX_IDW_STATUS_BAR));
    m_wndStatusBar->setSizeGripEnabled(false);
    for (QLabel*& pane : m_panes) {
        pane = new QLabel(m_wndStatusBar);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    m_panes[0]->setMinimumWidth(kMessagePaneMinWidth);
    m_panes[0]->setText(LoadResString(IDS_READY));
    // At least its usual width, wider where a language needs more room.
    m_panes[1]->setMinimumWidth(kFreePaneWidth);
    m_wndStatusBar->addWidget(m_panes[0], 1);
    m_wndStatusBar->addPermanentWidget(m_panes[1]);
    setStatusBar(m_wndStatusBar);

    const QString title = LoadResString(IDS_APP_TITLE);
    setWindowTitle(title);
    setWindowIcon(appIcon);
    // Another instance finds this one by its title; without the channel the
    // frame still works, it just cannot be reached, which is worth a line. The
    // records arrive from a socket notifier and are carried out from the
    // event loop.
    const std::uint32_t listening = m_instanceChannel.Listen(
        title.toStdString(),
        [this](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
            QMetaObject::invokeMethod(
                this, [this, message, wParam, lParam] { OnInstanceMessage(message, wParam, lParam); },
                Qt::QueuedConnection);
        },
        [this] { QMetaObject::invokeMethod(this, &CMainFrame::OnActivationRequest, Qt::QueuedConnection); });
    if (listening != ERROR_SUCCESS)
        std::fprintf(stderr, "merlox-usb-cpl: %s\n", plat::CInstanceChannel::DescribeListenFailure(listening).c_str());

    connect(&m_trayIcon, &CTrayIcon::OpenRequested, this, &CMainFrame::OnTrayOpen);
    connect(&m_trayIcon, &CTrayIcon::QuitRequested, this, &CMainFrame::OnTrayQuit);
    connect(&m_trayIcon, &CTrayIcon::InTrayChanged, this, &CMainFrame::OnTrayPresence);
    connect(&m_trayIcon, &CTrayIcon::HostDecided, this, &CMainFrame::OnTrayDecided);
    m_trayIcon.AddIcon(appIcon, &title);
    hide();
    return true;
}

CMainFrame* CMainFrame::CreateWithView(const QIcon& appIcon, bool showAsioSettings, CommandHandler commandHandler)
{
    auto* frame = new CMainFrame;
    if (!frame->Create(appIcon)) {
        delete frame;
        return nullptr;
    }
    frame->SetCommandHandler(std::move(commandHandler));
    auto* view = new CZAV_USB_CPLView;
    frame->SetView(view);
    view->OnInitialUpdate(showAsioSettings);
    return frame;
}

void CMainFrame::BuildMenu(const MenuTemplate& menu)
{
    for (std::size_t p = 0; p < menu.popupCount; ++p) {
        const MenuPopup& popup = menu.popups[p];
        QMenu* qmenu = menuBar()->addMenu(LoadMenuText(popup.text));
        // Leaving a menu puts the idle text in the message pane, over the
        // page title, until the next page is picked.
        connect(qmenu, &QMenu::aboutToHide, this, [this] { SetStatusText(LoadResString(IDS_READY)); });
        for (std::size_t i = 0; i < popup.itemCount; ++i) {
            const int command = popup.items[i].command;
            QAction* action = qmenu->addAction(LoadMenuText(popup.items[i].text));
            action->setStatusTip(LoadResString(static_cast<unsigned>(command)));
            connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        }
    }
}

void CMainFrame::BuildAccelerators()
{
    if (const AcceleratorTable* table = FindAccelerators(IDR_MAINFRAME)) {
        for (std::size_t i = 0; i < table->entryCount; ++i) {
            const int command = table->entries[i].command;
            auto* shortcut = new QShortcut(QKeySequence(table->entries[i].key), this);
            connect(shortcut, &QShortcut::activated, this, [this, command] { OnCommand(command); });
        }
    }
    // The system menu's Close key; with no window manager in between it would
    // otherwise never reach the frame.
    auto* close = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    connect(close, &QShortcut::activated, this, &CMainFrame::HideToTray);
}

void CMainFrame::SetView(CZAV_USB_CPLView* view)
{
    m_view = view;
    setCentralWidget(view);
    connect(view, &CZAV_USB_CPLView::StatusPaneTextChanged, this, &CMainFrame::SetPaneText);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void CMainFrame::SetStatusText(const QString& text)
{
    SetPaneText(0, text);
}

void CMainFrame::SetPaneText(int pane, const QString& text)
{
    if (pane >= 0 && pane < 2 && m_panes[pane] != nullptr) {
        m_panes[pane]->setText(text);
        // Drawn now, not on the next turn of the event loop: a page may go on
        // with a long refresh right after.
        m_panes[pane]->repaint();
    }
}

QString CMainFrame::PaneText(int pane) const
{
    if (pane < 0 || pane >= 2 || m_panes[pane] == nullptr)
        return {};
    if (pane == 0 && !m_wndStatusBar->currentMessage().isEmpty())
        return m_wndStatusBar->currentMessage();
    return m_panes[pane]->text();
}

void CMainFrame::OnInstanceMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t)
{
    if (message == WM_SHOW_ASIO_SETTINGS) {
        OnShowAsioSettings();
    } else if (message == WM_COMMAND) {
        const int command = static_cast<int>(wParam & 0xFFFF);
        if (command == ID_TRAY_OPEN)
            OnTrayOpen();
        else if (command == ID_TRAY_QUIT)
            OnTrayQuit();
        else
            OnCommand(command);
    }
}

void CMainFrame::OnCommand(int command)
{
    switch (command) {
    case ID_FILE_HIDE:
        HideToTray();
        break;
    default:
        if (m_commandHandler)
            m_commandHandler(command);
        break;
    }
}

void CMainFrame::OnShowAsioSettings()
{
    if (m_view != nullptr)
        m_view->SelectSettingsItem();
}

void CMainFrame::OnTrayOpen()
{
    m_away = EAway::No;
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void CMainFrame::OnTrayQuit()
{
    if (m_commandHandler)
        m_commandHandler(ID_APP_EXIT);
}

void CMainFrame::HideToTray()
{
    m_trayIcon.WatchHost();
    if (m_trayIcon.IsInTray()) {
        hide();
        m_away = EAway::ToTray;
    } else if (m_trayIcon.HostDeciding()) {
        // Hidden until the session bus says whether a host is there.
        hide();
        m_away = EAway::Deciding;
    } else {
        MinimiseToTaskBar();
        m_away = EAway::ToTaskBar;
    }
}

void CMainFrame::MinimiseToTaskBar()
{
    // Qt's X11 window restores a minimised window whose size changes as it is
    // mapped; a frame never shown yet has its size still to settle, so it
    // settles first and is mapped iconic.
    ensurePolished();
    adjustSize();
    showMinimized();
}

// A notification area that comes up takes in a window that was minimised
// only for want of one; one that goes away gives a hidden window back to the
// task bar. A window the user has brought back is left as it is.
void CMainFrame::OnTrayPresence(bool inTray)
{
    if (m_bDestroying)
        return;
    if (inTray && m_away == EAway::Deciding) {
        m_away = EAway::ToTray;
    } else if (inTray && m_away == EAway::ToTaskBar && isMinimized()) {
        hide();
        m_away = EAway::ToTray;
    } else if (!inTray && m_away == EAway::ToTray && isHidden()) {
        MinimiseToTaskBar();
        m_away = EAway::ToTaskBar;
    }
}

// The session bus answered without a host for a window waiting hidden: it
// goes to the task bar, as without a notification area.
void CMainFrame::OnTrayDecided()
{
    if (m_bDestroying || m_away != EAway::Deciding || !isHidden())
        return;
    MinimiseToTaskBar();
    m_away = EAway::ToTaskBar;
}

void CMainFrame::changeEvent(QEvent* event)
{
    // Restored by the user, from the task bar or the window manager.
    if (event->type() == QEvent::WindowStateChange && isVisible() && !isMinimized())
        m_away = EAway::No;
    QMainWindow::changeEvent(event);
}

// The notification area is looked for once the window is on the screen: the
// session bus and the X display answer after the first paint instead of
// holding it up. A window that starts hidden looks at once, in HideToTray.
void CMainFrame::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    if (m_bTrayWatched)
        return;
    m_bTrayWatched = true;
    // Queued: the whole window is painted and flushed first.
    QMetaObject::invokeMethod(this, [this] { m_trayIcon.WatchHost(); }, Qt::QueuedConnection);
}

void CMainFrame::OnActivationRequest()
{
    m_away = EAway::No;
    if (isMinimized())
        showNormal();
    QWidget* popup = QApplication::activeModalWidget();
    if (popup == nullptr)
        popup = this;
    popup->show();
    popup->raise();
    popup->activateWindow();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!m_bDestroying) {
        // The caption's close button and the window manager's close both
        // arrive here: the panel stays resident.
        event->ignore();
        HideToTray();
        return;
    }
    event->accept();
}

void CMainFrame::DestroyWindow()
{
    if (m_bDestroying)
        return;
    m_bDestroying = true;
    OnDestroy();
    close();
    deleteLater();
}

void CMainFrame::OnDestroy()
{
    // The window is going: the icon's going must not send it anywhere.
    disconnect(&m_trayIcon, nullptr, this, nullptr);
    m_trayIcon.RemoveIcon();
    m_instanceChannel.Close();
}
