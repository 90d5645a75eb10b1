// SPDX-License-Identifier: GPL-2.0-or-later
// Arrivals and removals of device interfaces: the driver publishes one node per
// device interface in <ns>/interfaces/, and this watches that folder.
#pragma once

#include "platform/UniqueFd.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace plat {

class CDeviceInterfaceNotifier : public QObject {
public:
    // event is DBT_DEVICEARRIVAL (0x8000) or DBT_DEVICEREMOVECOMPLETE (0x8004);
    // name is the node's file name. Arrivals and removals that come within
    // kBurstMs of the first are reported once, as an arrival when there is
    // one among them, with the name of the last of that kind: every report
    // costs the receiver a reconnection, and one covers the whole burst.
    using Handler = std::function<void(std::uint32_t event, const std::string& name)>;

    static constexpr std::uint32_t kArrival = 0x8000;
    static constexpr std::uint32_t kRemoveComplete = 0x8004;
    static constexpr int kBurstMs = 50;

    CDeviceInterfaceNotifier();
    ~CDeviceInterfaceNotifier() override;

    // Starts watching, creating the folder when missing; the handler runs on the
    // thread that owns this object, from its event loop. Registering again
    // replaces the earlier watch. Returns 0 or the mapped system error.
    std::uint32_t Register(Handler handler);
    void Unregister();
    bool IsRegistered() const { return m_fd.Valid(); }

private:
    void OnReadable();
    void Fold(std::uint32_t event, std::string name);
    void DeliverBurst();

    CUniqueFd m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Handler m_handler;
    QTimer m_burstTimer;
    std::uint32_t m_burstEvent = 0; // 0 while no burst is pending
    std::string m_burstName;
};

} // namespace plat
