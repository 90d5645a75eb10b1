// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the desktop offers a notification area now, and of which kind,
// followed without polling as hosts come and go: a StatusNotifierItem watcher
// with a registered host on the session bus (KDE Plasma, GNOME with the
// AppIndicator extension, Wayland bars), or an XEmbed system tray on the X
// display (the selection _NET_SYSTEM_TRAY_S0).
//
// Qt decides once per process, at its first tray query, whether the D-Bus
// tray exists, and never asks again: a QSystemTrayIcon created, or
// QSystemTrayIcon::isSystemTrayAvailable() asked, while no D-Bus host is up
// would leave the panel without an icon for the whole session once one comes
// up. So this class asks no Qt tray function; the icon is created only when
// Kind() names a host, and Bind() records the choice Qt makes then.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
struct xcb_connection_t;

class CTrayHost : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    enum class EKind { None, StatusNotifier, XEmbed };

    explicit CTrayHost(QObject* parent = nullptr);
    ~CTrayHost() override;
    CTrayHost(const CTrayHost&) = delete;
    CTrayHost& operator=(const CTrayHost&) = delete;

    // Starts following the hosts. The session bus and the X display are
    // asked from here on, not on construction, so that a window can show
    // before they answer; Changed() follows when a host is there. Once only.
    void Watch();
    // The host an icon created now would appear in; None when there is none
    // of the kind Qt has settled on, or before Watch(). A D-Bus host is
    // preferred: it exports the menu and works on Wayland too.
    EKind Kind() const;
    // Qt has just made its one choice for an icon created for Kind(); from
    // now on only hosts of that kind count.
    void Bind();
    // No host is known yet while the session bus has not answered the first
    // question: a window that goes to the notification area waits for it
    // rather than show in the task bar first.
    bool Deciding() const { return m_question != nullptr && !m_answered && m_reported == EKind::None; }

Q_SIGNALS:
    // Kind() has changed.
    void Changed();
    // The session bus answered the first question, or did not in time.
    void Decided();

protected:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private Q_SLOTS:
    // The watcher's StatusNotifierHostRegistered signal; Qt D-Bus delivers
    // bus signals only to slots named by their signature.
    void OnStatusNotifierHostRegistered();

private:
    EKind Available() const;
    void Refresh();
    void AskStatusNotifierHost();
    void OnStatusNotifierAnswer(QDBusPendingCallWatcher* answer);
    void WatchXEmbed();
    std::uint32_t QueryXEmbedOwner() const;

    bool m_watching = false;
    QDBusServiceWatcher* m_watcher = nullptr;
    // The one question to the watcher in flight, and whether a signal came
    // after it was asked: signals in any number give at most one more.
    QDBusPendingCallWatcher* m_question = nullptr;
    bool m_askAgain = false;
    bool m_answered = false;
    bool m_statusNotifier = false;
    // X11 only: the connection Qt reads events from, and the tray's owner.
    xcb_connection_t* m_xcb = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_trayAtom = 0;
    std::uint32_t m_managerAtom = 0;
    std::uint32_t m_xembedOwner = 0;
    EKind m_bound = EKind::None;
    EKind m_reported = EKind::None;
};
