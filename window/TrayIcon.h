// SPDX-License-Identifier: GPL-2.0-or-later
// The notification-area icon and its menu ("&Open", "&Quit"). The menu is
// the icon's own context menu, so a StatusNotifierItem host reads it over
// D-Bus and an XEmbed tray shows it on a right click. A left click (or a
// host's Activate) and "Open" ask for the window, "Quit" for the end.
//
// The icon exists in the notification area only while a host does: it
// appears when one comes up, later or at once, and goes when it goes.
#pragma once

#include "window/TrayHost.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

class CTrayIcon : public QObject {
    Q_OBJECT

public:
    CTrayIcon();
    ~CTrayIcon() override;
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // Asks for the icon with the tooltip (at most 127 characters; a null
    // tooltip sets none); it shows whenever a host is there.
    void AddIcon(const QIcon& icon, const QString* tooltip);
    // Takes the icon away for good. False when it was not asked for.
    bool RemoveIcon();

    // Looks for a notification area from now on; until then the icon shows
    // in none.
    void WatchHost() { m_host.Watch(); }
    // Asked for and not removed.
    bool IsAdded() const { return m_added; }
    // Shown by a host now.
    bool IsInTray() const { return !m_icon.isNull(); }
    // Whether a host may still turn up from the session bus's first answer.
    bool HostDeciding() const { return m_host.Deciding(); }
    QMenu* Menu() { return &m_menu; }

Q_SIGNALS:
    void OpenRequested();
    void QuitRequested();
    // The icon came into, or went out of, a notification area.
    void InTrayChanged(bool inTray);
    // The session bus's first answer came: HostDeciding() is false from now on.
    void HostDecided();

private:
    void Update();
    void Show();
    void Hide();
    void OnActivated(QSystemTrayIcon::ActivationReason reason);

    CTrayHost m_host;
    QMenu m_menu;
    QIcon m_image;
    QString m_tooltip;
    bool m_added = false;
    QPointer<QSystemTrayIcon> m_icon;
};
