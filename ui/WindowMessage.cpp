/*
 * Carries window-style messages inside the process as posted Qt events. PostWindowMessage and
 * CWindowMessageTarget queue a CWindowMessageEvent for the receiver. The receiver reads the
 * message and its parameters back in its event() override, recognising the event by its type.
 */
#include "ui/WindowMessage.h"

#include <QCoreApplication>

CWindowMessageEvent::CWindowMessageEvent(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
    : QEvent(EventType())
    , m_message(message)
    , m_wParam(wParam)
    , m_lParam(lParam)
{
}

QEvent::Type CWindowMessageEvent::EventType()
{
    // The type is registered only once and then shared by every event; the static's initialisation
    // is thread-safe.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CWindowMessageTarget::CWindowMessageTarget(QObject* receiver)
    : m_receiver(receiver)
{
}

void CWindowMessageTarget::PostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    PostWindowMessage(m_receiver, message, wParam, lParam);
}

void PostWindowMessage(QObject* receiver, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // postEvent takes ownership of the event and deletes it after delivery.
    QCoreApplication::postEvent(receiver, new CWindowMessageEvent(message, wParam, lParam));
}
