// SPDX-License-Identifier: GPL-2.0-or-later
// The notifications waiting for one client, oldest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace svc {

class CNotificationQueue {
public:
    static constexpr std::size_t kCapacity = 64;

    // Queues `type` unless an equal notification is still waiting. A full
    // queue gives up its oldest entry: the newest change is the one a client
    // must not miss. Returns whether the queue changed.
    bool Push(std::uint32_t type);
    std::optional<std::uint32_t> Pop();
    std::size_t Size() const { return m_types.size(); }

private:
    std::deque<std::uint32_t> m_types;
};

} // namespace svc
