/*
 * Runs the application's single top-level window. Create builds the menu bar from the
 * IDR_MAINFRAME template, the accelerators and a two-pane status bar, starts listening for other
 * instances, adds the notification-area icon and leaves the window hidden. Menu actions, shortcuts
 * and posted WM_COMMAND messages all meet in OnCommand. OnCommand handles the tray and hide
 * commands itself and passes every other command to the installed handler. Tray clicks and
 * messages from other instances arrive as posted CWindowMessageEvents, which event() hands to
 * WindowProc on the frame's own event loop. A close is turned into hiding until DestroyWindow sets
 * m_bDestroying, so only that path really closes and deletes the frame.
 */
#include "ui/MainFrame.h"

#include "res/Menus.h"
#include "res/Strings.h"
#include "res/resource.h"
#include "ui/View.h"
#include "ui/WindowMessage.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QSystemTrayIcon>

#include <cstdio>

namespace {

// The message pane stretches with the status bar but never gets narrower than this.
constexpr int kMessagePaneMinWidth = 200;
// The second pane keeps this fixed width, whatever text it holds.
constexpr int kFreePaneWidth = 150;

} // namespace

// CustomizeWindowHint turns off Qt's default decorations, so the title bar has only a system menu,
// minimise and close, with no maximise. That fits the fixed-size layout that SetView applies.
CMainFrame::CMainFrame()
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                               | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
}

// Removes the icon and closes the channel even when the frame is deleted without going through
// DestroyWindow.
CMainFrame::~CMainFrame()
{
    // After DestroyWindow this runs a second time; RemoveIcon then finds no icon and does nothing.
    OnDestroy();
}

bool CMainFrame::Create(const QIcon& appIcon)
{
    // Without the main menu template nothing else is built: no status bar, title, channel or tray
    // icon, and the caller gets false.
    const MenuTemplate* menu = FindMenu(IDR_MAINFRAME);
    if (menu == nullptr)
        return false;
    BuildMenu(*menu);
    BuildAccelerators();

    m_wndStatusBar = new QStatusBar(this);
    // The name is ctl_ followed by the status-bar control id, so findChild can locate the bar by
    // that name.
    m_wndStatusBar->setObjectName(QStringLiteral("ctl_%1").arg(AFX_IDW_STATUS_BAR));
    m_wndStatusBar->setSizeGripEnabled(false);
    // Pane 0 carries messages and pane 1 is the fixed-width pane; both labels exist before either
    // one is configured.
    for (QLabel*& pane : m_panes) {
        pane = new QLabel(m_wndStatusBar);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    m_panes[0]->setMinimumWidth(kMessagePaneMinWidth);
    m_panes[0]->setText(LoadResString(IDS_READY));
    m_panes[1]->setFixedWidth(kFreePaneWidth);
    // Stretch 1 gives pane 0 the spare width. Pane 1 is permanent, so it stays on the right and is
    // not hidden while a temporary status message is shown.
    m_wndStatusBar->addWidget(m_panes[0], 1);
    m_wndStatusBar->addPermanentWidget(m_panes[1]);
    setStatusBar(m_wndStatusBar);

    const QString title = LoadResString(IDS_APP_TITLE);
    setWindowTitle(title);
    setWindowIcon(appIcon);
    // Another instance finds this one by its title; without the channel the
    // frame still works, it just cannot be reached, which is worth a line.
    const std::uint32_t listening = m_instanceChannel.Listen(
        title.toStdString(),
        [this](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
            // Messages from another instance are posted rather than handled inside the callback,
            // so they go through event() and WindowProc on the frame's event loop.
            PostWindowMessage(this, message, wParam, lParam);
        },
        [this] { QMetaObject::invokeMethod(this, &CMainFrame::OnActivationRequest, Qt::QueuedConnection); });
    // Only the failure is reported, on stderr; Create still returns true and the frame goes on
    // working.
    if (listening != ERROR_SUCCESS)
        std::fprintf(stderr, "merlox-usb-cpl: %s\n", plat::CInstanceChannel::DescribeListenFailure(listening).c_str());

    // The owner must be set before AddIcon, which refuses to work without one. Clicks then come
    // back as WM_TRAY_NOTIFY carrying kTrayIconId, which OnTrayNotify checks.
    m_trayIcon.SetOwner(this, kTrayIconId);
    m_trayIcon.AddIcon(appIcon, &title);
    // The frame starts hidden; the tray icon or an activation request from another instance shows
    // it.
    hide();
    return true;
}

// Adds one menu-bar entry per popup. Each item calls OnCommand directly when triggered.
void CMainFrame::BuildMenu(const MenuTemplate& menu)
{
    for (std::size_t p = 0; p < menu.popupCount; ++p) {
        const MenuPopup& popup = menu.popups[p];
        QMenu* qmenu = menuBar()->addMenu(QString::fromUtf8(popup.text));
        // Leaving a menu puts the idle text in the message pane, over the
        // page title, until the next page is picked.
        connect(qmenu, &QMenu::aboutToHide, this, [this] { SetStatusText(LoadResString(IDS_READY)); });
        for (std::size_t i = 0; i < popup.itemCount; ++i) {
            const int command = popup.items[i].command;
            QAction* action = qmenu->addAction(QString::fromUtf8(popup.items[i].text));
            // The status tip is the resource string whose id equals the command id; it is shown as
            // a temporary status message while the item is hovered.
            action->setStatusTip(LoadResString(static_cast<unsigned>(command)));
            connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        }
    }
}

void CMainFrame::BuildAccelerators()
{
    // A missing accelerator table is not an error: the menus still work, and Alt+F4 is added
    // either way.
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
    // Routed through OnSysCommand like the system menu's Close, so the window hides instead of
    // quitting.
    connect(close, &QShortcut::activated, this, [this] { OnSysCommand(SC_CLOSE); });
}

void CMainFrame::SetView(CZAV_USB_CPLView* view)
{
    m_view = view;
    setCentralWidget(view);
    // SetFixedSize makes the frame take the size hint of its contents and stops the user from
    // resizing it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void CMainFrame::SetStatusText(const QString& text)
{
    SetPaneText(0, text);
}

void CMainFrame::SetPaneText(int pane, const QString& text)
{
    // Only panes 0 and 1 exist. Other indices, and calls made before Create has built the labels,
    // are ignored.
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
    // While a temporary message such as a menu item's status tip covers pane 0, that message is
    // what the user sees, so it is returned instead of the label text.
    if (pane == 0 && !m_wndStatusBar->currentMessage().isEmpty())
        return m_wndStatusBar->currentMessage();
    return m_panes[pane]->text();
}

bool CMainFrame::event(QEvent* event)
{
    // The event is consumed here and never reaches QMainWindow; every other event type does.
    if (event->type() == CWindowMessageEvent::EventType()) {
        const auto* message = static_cast<CWindowMessageEvent*>(event);
        WindowProc(message->Message(), message->WParam(), message->LParam());
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::WindowProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    switch (message) {
    case WM_SHOW_ASIO_SETTINGS:
        OnShowAsioSettings();
        break;
    case WM_TRAY_NOTIFY:
        OnTrayNotify(wParam, lParam);
        break;
    case WM_COMMAND:
        // The command id is the low 16 bits of wParam; for example, 0x00010064 gives command 100.
        OnCommand(static_cast<int>(wParam & 0xFFFF));
        break;
    case WM_SYSCOMMAND:
        OnSysCommand(wParam);
        break;
    default:
        break;
    }
}

void CMainFrame::OnCommand(int command)
{
    // ID_APP_EXIT is not handled here; like every other unlisted command it goes to the handler,
    // and it is dropped when no handler is set.
    switch (command) {
    case ID_TRAY_OPEN:
        OnTrayOpen();
        break;
    case ID_TRAY_QUIT:
        OnTrayQuit();
        break;
    case ID_FILE_HIDE:
        OnFileHide();
        break;
    default:
        if (m_commandHandler)
            m_commandHandler(command);
        break;
    }
}

void CMainFrame::OnShowAsioSettings()
{
    // Does nothing before SetView.
    if (m_view != nullptr)
        m_view->SelectSettingsItem();
}

void CMainFrame::OnTrayNotify(std::uintptr_t wParam, std::intptr_t lParam)
{
    // Messages carrying another icon id are ignored.
    if (wParam != kTrayIconId)
        return;
    switch (lParam) {
    // A single left click and a double click both bring the window up.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OnTrayOpen();
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: {
        // The menu is rebuilt from the first popup of IDR_TRAY_MENU on every right click; with no
        // such popup the click does nothing.
        const MenuTemplate* menu = FindMenu(IDR_TRAY_MENU);
        if (menu == nullptr || menu->popupCount == 0)
            break;
        // A menu still up from an earlier click is deleted before the new one is made.
        delete m_trayMenu;
        m_trayMenu = new QMenu(this);
        // The menu deletes itself when it closes, whether an item was chosen or it was dismissed.
        m_trayMenu->setAttribute(Qt::WA_DeleteOnClose);
        // The pointer is cleared only when the destroyed menu is still the current one, so the end
        // of an old menu never clears a newer one.
        connect(m_trayMenu, &QObject::destroyed, this, [this](QObject* gone) {
            if (gone == m_trayMenu)
                m_trayMenu = nullptr;
        });
        const MenuPopup& popup = menu->popups[0];
        for (std::size_t i = 0; i < popup.itemCount; ++i) {
            const int command = popup.items[i].command;
            QAction* action = m_trayMenu->addAction(QString::fromUtf8(popup.items[i].text));
            // Queued, so the menu is gone before the command runs.
            connect(action, &QAction::triggered, this,
                    [this, command] { PostWindowMessage(this, WM_COMMAND, static_cast<std::uintptr_t>(command)); });
        }
        activateWindow();
        // popup() does not block; the click handling returns while the menu is open.
        m_trayMenu->popup(QCursor::pos());
        break;
    }
    default:
        break;
    }
}

void CMainFrame::OnTrayOpen()
{
    show();
    raise();
    activateWindow();
}

void CMainFrame::OnTrayQuit()
{
    // Posted, so the exit command reaches the handler only after the current event has been
    // handled.
    PostWindowMessage(this, WM_COMMAND, ID_APP_EXIT);
}

void CMainFrame::OnFileHide()
{
    HideToTray();
}

void CMainFrame::HideToTray()
{
    // Asked each time: a notification area can come and go while the panel runs.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
    else
        showMinimized();
}

void CMainFrame::OnSysCommand(std::uintptr_t command)
{
    // The low four bits of a system command are masked off before the compare, so 0xF061 also
    // counts as Close; every other system command is ignored.
    if ((command & 0xFFF0) == SC_CLOSE)
        OnFileHide();
}

void CMainFrame::OnActivationRequest()
{
    // A minimised frame is restored first.
    if (isMinimized())
        showNormal();
    // When a modal dialog is open, that dialog is brought forward, since the frame takes no input
    // under it; otherwise the frame itself is, and a hidden frame is shown.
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
        OnSysCommand(SC_CLOSE);
        return;
    }
    // The close is accepted only once DestroyWindow has set m_bDestroying.
    event->accept();
}

void CMainFrame::DestroyWindow()
{
    // A second call does nothing.
    if (m_bDestroying)
        return;
    // The flag is set before close(), so closeEvent accepts the close instead of hiding the
    // window.
    m_bDestroying = true;
    OnDestroy();
    close();
    // The frame is deleted once control returns to the event loop, not inside this call.
    deleteLater();
}

void CMainFrame::OnDestroy()
{
    m_trayIcon.RemoveIcon();
    m_instanceChannel.Close();
}
