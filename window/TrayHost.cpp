// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/TrayHost.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// A watcher that never answers counts as no host after this long; the
// question does not block, so nothing waits for it meanwhile.
constexpr int kBusCallTimeoutMs = 2000;

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

} // namespace

CTrayHost::CTrayHost(QObject* parent)
    : QObject(parent)
{
}

CTrayHost::~CTrayHost()
{
    if (m_xcb != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void CTrayHost::Watch()
{
    if (m_watching)
        return;
    m_watching = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_watcher = new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &CTrayHost::AskStatusNotifierHost);
        // From any sender: naming the watcher's service would make Qt ask the
        // bus for its owner and wait for the answer. The signal only makes
        // the watcher be asked, so a stranger sending it changes nothing.
        bus.connect(QString(), kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                    SLOT(OnStatusNotifierHostRegistered()));
        AskStatusNotifierHost();
    }
    WatchXEmbed();
    Refresh();
}

CTrayHost::EKind CTrayHost::Kind() const
{
    return m_reported;
}

void CTrayHost::Bind()
{
    if (m_bound == EKind::None)
        m_bound = m_reported;
}

CTrayHost::EKind CTrayHost::Available() const
{
    if (m_statusNotifier && m_bound != EKind::XEmbed)
        return EKind::StatusNotifier;
    if (m_xembedOwner != XCB_WINDOW_NONE && m_bound != EKind::StatusNotifier)
        return EKind::XEmbed;
    return EKind::None;
}

void CTrayHost::Refresh()
{
    const EKind now = Available();
    if (now == m_reported)
        return;
    m_reported = now;
    Q_EMIT Changed();
}

void CTrayHost::OnStatusNotifierHostRegistered()
{
    AskStatusNotifierHost();
}

// The same test Qt makes: a watcher whose IsStatusNotifierHostRegistered
// holds. Asked without waiting; a watcher that is not there answers with an
// error, as one that does not answer in time does. Qt reports a bus that
// has gone as the watcher's owner changing, and a host on it is gone too.
void CTrayHost::AskStatusNotifierHost()
{
    if (m_question != nullptr) {
        m_askAgain = true;
        return;
    }
    m_askAgain = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        m_statusNotifier = false;
        Refresh();
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    m_question = new QDBusPendingCallWatcher(bus.asyncCall(get, kBusCallTimeoutMs), this);
    connect(m_question, &QDBusPendingCallWatcher::finished, this, &CTrayHost::OnStatusNotifierAnswer);
}

void CTrayHost::OnStatusNotifierAnswer(QDBusPendingCallWatcher* answer)
{
    const QDBusMessage reply = answer->reply();
    answer->deleteLater();
    m_question = nullptr;
    m_statusNotifier = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
    if (m_askAgain)
        AskStatusNotifierHost();
    Refresh();
    if (!m_answered) {
        m_answered = true;
        Q_EMIT Decided();
    }
}

void CTrayHost::WatchXEmbed()
{
    const auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    m_xcb = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_xcb)).data;
    if (screen == nullptr) {
        m_xcb = nullptr;
        return;
    }
    m_root = screen->root;
    // The tray of the first screen: with RandR every monitor is on it.
    m_trayAtom = InternAtom(m_xcb, "_NET_SYSTEM_TRAY_S0");
    m_managerAtom = InternAtom(m_xcb, "MANAGER");
    // Qt already selects structure events on the root window, so a new
    // tray's MANAGER announcement reaches the filter.
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_xembedOwner = QueryXEmbedOwner();
}

// The tray's owner window, watched so its end is seen; XCB_WINDOW_NONE when
// no tray runs.
std::uint32_t CTrayHost::QueryXEmbedOwner() const
{
    xcb_get_selection_owner_reply_t* reply
        = xcb_get_selection_owner_reply(m_xcb, xcb_get_selection_owner(m_xcb, m_trayAtom), nullptr);
    const xcb_window_t owner = reply != nullptr ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
    std::free(reply);
    if (owner != XCB_WINDOW_NONE) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_xcb, owner, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_xcb);
    }
    return owner;
}

bool CTrayHost::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || m_xcb == nullptr)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7F) {
    case XCB_CLIENT_MESSAGE: {
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->window == m_root && client->type == m_managerAtom && client->format == 32
            && client->data.data32[1] == m_trayAtom) {
            m_xembedOwner = QueryXEmbedOwner();
            Refresh();
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (m_xembedOwner != XCB_WINDOW_NONE && destroyed->window == m_xembedOwner) {
            m_xembedOwner = QueryXEmbedOwner();
            Refresh();
        }
        break;
    }
    default:
        break;
    }
    // Qt handles every event as well.
    return false;
}
