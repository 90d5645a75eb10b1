// Window messages inside the process: a posted event carrying (message,
// wParam, lParam), and the message target that posts it from any thread.
#pragma once

#include "platform/DeviceInterfaceNotifier.h"
#include "platform/MessageTarget.h"

#include <QEvent>

#include <cstdint>

class QObject;

enum : std::uint32_t {
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_DEVICECHANGE = 0x0219,
    WM_APP = 0x8000,
    WM_SHOW_ASIO_SETTINGS = WM_APP + 1,
    WM_DRIVER_NOTIFICATION = WM_APP + 2,
    WM_TRAY_NOTIFY = WM_APP + 3,
};

// Mouse messages of the notification-area icon's callback.
enum : std::uint32_t {
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
};

enum : std::uint32_t { SC_CLOSE = 0xF060 };

// WM_DEVICECHANGE events; the interface notifier reports the two that count.
enum : std::uint32_t {
    DBT_DEVICEARRIVAL = plat::CDeviceInterfaceNotifier::kArrival,
    DBT_DEVICEQUERYREMOVE = 0x8001,
    DBT_DEVICEREMOVEPENDING = 0x8003,
    DBT_DEVICEREMOVECOMPLETE = plat::CDeviceInterfaceNotifier::kRemoveComplete,
};

class CWindowMessageEvent : public QEvent {
public:
    CWindowMessageEvent(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    static QEvent::Type EventType();

    std::uint32_t Message() const { return m_message; }
    std::uintptr_t WParam() const { return m_wParam; }
    std::intptr_t LParam() const { return m_lParam; }

private:
    std::uint32_t m_message;
    std::uintptr_t m_wParam;
    std::intptr_t m_lParam;
};

// Posts CWindowMessageEvent to a QObject; the receiver handles it on its own
// thread, in its event() override. Safe from any thread while the receiver lives.
class CWindowMessageTarget : public plat::CMessageTarget {
public:
    explicit CWindowMessageTarget(QObject* receiver);
    void PostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

private:
    QObject* m_receiver;
};

// Posts to `receiver` on the calling thread's behalf; same rules as above.
void PostWindowMessage(QObject* receiver, std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
