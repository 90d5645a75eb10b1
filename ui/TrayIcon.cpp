/*
 * Wraps a QSystemTrayIcon for one owner. SetOwner must come first; AddIcon then creates and shows
 * the icon, and RemoveIcon destroys it. Each click is translated by MouseMessageFor into a mouse
 * message id. It is then posted to the owner as WM_TRAY_NOTIFY, carrying the icon id and that
 * mouse message, so the owner handles it in its own event loop.
 */
#include "ui/TrayIcon.h"

#include "ui/WindowMessage.h"

#include <QIcon>
#include <QString>

namespace {

// The tooltip is cut to this many characters.
constexpr int kMaxTooltipLength = 127;

} // namespace

CTrayIcon::CTrayIcon() = default;

CTrayIcon::~CTrayIcon() = default;

void CTrayIcon::SetOwner(QObject* owner, std::uint32_t iconId)
{
    m_owner = owner;
    m_iconId = iconId;
}

bool CTrayIcon::AddIcon(const QIcon& icon, const QString* tooltip)
{
    if (m_owner == nullptr)
        return false;
    // Replaces any icon made by an earlier AddIcon; the earlier one is destroyed.
    m_icon = std::make_unique<QSystemTrayIcon>(icon);
    if (tooltip != nullptr)
        m_icon->setToolTip(tooltip->left(kMaxTooltipLength));
    // The owner and id are copied into the lambda, so clicks are posted with the values in force
    // when the icon was added.
    QObject* owner = m_owner;
    const std::uint32_t iconId = m_iconId;
    // With the owner as context object, the connection ends if the owner is destroyed first.
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, owner,
                     [owner, iconId](QSystemTrayIcon::ActivationReason reason) {
                         const std::uint32_t mouseMessage = MouseMessageFor(reason);
                         // An activation with no mouse equivalent posts nothing.
                         if (mouseMessage != 0)
                             PostWindowMessage(owner, WM_TRAY_NOTIFY, iconId, mouseMessage);
                     });
    m_icon->show();
    return true;
}

bool CTrayIcon::RemoveIcon()
{
    if (m_owner == nullptr || m_icon == nullptr)
        return false;
    // Destroying the QSystemTrayIcon takes the icon off the notification area.
    m_icon.reset();
    return true;
}

std::uint32_t CTrayIcon::MouseMessageFor(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return WM_LBUTTONDOWN;
    case QSystemTrayIcon::DoubleClick:
        return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
        return WM_RBUTTONDOWN;
    case QSystemTrayIcon::MiddleClick:
        // The middle click is posted, but CMainFrame's tray handler ignores it.
        return WM_MBUTTONDOWN;
    case QSystemTrayIcon::Unknown:
        break;
    }
    return 0;
}
