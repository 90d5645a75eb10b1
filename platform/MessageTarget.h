// SPDX-License-Identifier: GPL-2.0-or-later
// A window that accepts posted messages: the stand-in for HWND + PostMessageA.
#pragma once

#include <cstdint>

namespace plat {

class CMessageTarget {
public:
    virtual ~CMessageTarget() = default;
    // Queues the message for the target's own thread and returns at once.
    // Any thread may call it; it never waits for the receiver.
    virtual void PostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

} // namespace plat
