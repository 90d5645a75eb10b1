// The notification-area icon. Mouse actions on it reach the owner as posted
// WM_TRAY_NOTIFY messages: wParam the icon id, lParam the mouse message.
#pragma once

#include <QSystemTrayIcon>

#include <cstdint>
#include <memory>

class QIcon;
class QObject;
class QString;

class CTrayIcon {
public:
    CTrayIcon();
    ~CTrayIcon();

    void SetOwner(QObject* owner, std::uint32_t iconId);
    // False when no owner is set; otherwise shows the icon with the tooltip
    // (at most 127 characters; a null tooltip sets none).
    bool AddIcon(const QIcon& icon, const QString* tooltip);
    // False when no owner is set or no icon is shown.
    bool RemoveIcon();

    bool IsAdded() const { return m_icon != nullptr; }
    // The mouse message that an activation stands for; 0 for none.
    static std::uint32_t MouseMessageFor(QSystemTrayIcon::ActivationReason reason);

private:
    QObject* m_owner = nullptr;
    std::uint32_t m_iconId = 0;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};
