// SPDX-License-Identifier: GPL-2.0-or-later
// What the driver keeps for one connection to its control device: the event
// the client registered and the notifications waiting for it.
#pragma once

#include "service/NotificationQueue.h"
#include "platform/UniqueFd.h"

#include <cstdint>
#include <vector>

namespace svc {

class CClientSession {
public:
    explicit CClientSession(std::uint32_t number) : m_number(number) {}

    std::uint32_t Number() const { return m_number; }

    // Descriptors that arrived with the request being read. Only event
    // registration takes one; the rest are closed once the request is done.
    void AddReceivedDescriptor(plat::CUniqueFd fd);
    void DropReceivedDescriptors() { m_received.clear(); }

    // Takes the descriptor that came with the registration. Returns
    // ERROR_INVALID_PARAMETER when there is none or it is not an eventfd.
    std::uint32_t RegisterEvent();
    bool HasEvent() const { return m_event.Valid(); }

    // Queues the notification and sets the event. Without a registered event
    // nothing is queued.
    void Notify(std::uint32_t type);
    // ERROR_NO_MORE_ITEMS (259) when nothing is waiting or no event is registered.
    std::uint32_t NextNotification(std::uint32_t& type);

private:
    static constexpr std::size_t kMaxReceived = 4;

    std::uint32_t m_number;
    std::vector<plat::CUniqueFd> m_received;
    plat::CUniqueFd m_event;
    CNotificationQueue m_queue;
};

} // namespace svc
