// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/TrayIcon.h"

#include "res/Menus.h"
#include "res/Strings.h"
#include "res/resource.h"

#include <QAction>

namespace {

constexpr int kMaxTooltipLength = 127;

} // namespace

CTrayIcon::CTrayIcon()
{
    if (const MenuTemplate* menu = FindMenu(IDR_TRAY_MENU); menu != nullptr && menu->popupCount > 0) {
        const MenuPopup& popup = menu->popups[0];
        for (std::size_t i = 0; i < popup.itemCount; ++i) {
            QAction* action = m_menu.addAction(LoadMenuText(popup.items[i].text));
            if (popup.items[i].command == ID_TRAY_OPEN)
                connect(action, &QAction::triggered, this, &CTrayIcon::OpenRequested);
            else if (popup.items[i].command == ID_TRAY_QUIT)
                connect(action, &QAction::triggered, this, &CTrayIcon::QuitRequested);
        }
    }
    connect(&m_host, &CTrayHost::Changed, this, &CTrayIcon::Update);
    connect(&m_host, &CTrayHost::Decided, this, &CTrayIcon::HostDecided);
}

CTrayIcon::~CTrayIcon()
{
    delete m_icon.data();
}

void CTrayIcon::AddIcon(const QIcon& icon, const QString* tooltip)
{
    m_image = icon;
    m_tooltip = tooltip != nullptr ? tooltip->left(kMaxTooltipLength) : QString();
    m_added = true;
    Update();
}

bool CTrayIcon::RemoveIcon()
{
    if (!m_added)
        return false;
    m_added = false;
    Update();
    return true;
}

void CTrayIcon::Update()
{
    const bool wanted = m_added && m_host.Kind() != CTrayHost::EKind::None;
    if (wanted && m_icon.isNull())
        Show();
    else if (!wanted && !m_icon.isNull())
        Hide();
}

void CTrayIcon::Show()
{
    // The first icon of the process makes Qt choose between the D-Bus and
    // the XEmbed tray, now that a host of the kind the watcher names is up.
    m_icon = new QSystemTrayIcon(m_image, this);
    m_host.Bind();
    m_icon->setToolTip(m_tooltip);
    m_icon->setContextMenu(&m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, &CTrayIcon::OnActivated);
    m_icon->show();
    Q_EMIT InTrayChanged(true);
}

void CTrayIcon::Hide()
{
    m_icon->hide();
    // Later: the icon may be in the middle of delivering a menu command.
    m_icon->deleteLater();
    m_icon.clear();
    Q_EMIT InTrayChanged(false);
}

void CTrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason)
{
    // The context menu is the host's business; the middle button means nothing.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        Q_EMIT OpenRequested();
}
