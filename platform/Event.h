// SPDX-License-Identifier: GPL-2.0-or-later
// Auto-reset events and the wait on several of them.
//
// Threads: every operation may be called from any thread. An event object
// must outlive every wait that names it.
#pragma once

#include "platform/UniqueFd.h"

#include <cstddef>
#include <initializer_list>

namespace plat {

// An auto-reset event on an eventfd. A wait that wakes on it consumes the
// signal, so several Sets before one wait give one wake-up.
class CEvent {
public:
    // Not signalled. If the kernel refuses the descriptor (EMFILE, ENFILE) the
    // event is invalid: Set and Reset do nothing, a wait on it fails.
    CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    bool IsValid() const { return m_fd.Valid(); }
    // The descriptor, for handing to the driver; -1 when invalid.
    int Fd() const { return m_fd.Get(); }

    // Signals the event. Never blocks.
    void Set() const;
    // Drops a pending signal, if any. Never blocks.
    void Reset() const;

private:
    CUniqueFd m_fd;
};

enum : int {
    kWaitTimeout = -1, // the limit passed with no event signalled
    kWaitFailed = -2,  // an invalid event, or the kernel refused the wait
};
constexpr int kWaitInfinite = -1;

// Blocks until one of `events` is signalled or `timeoutMs` milliseconds have
// passed (kWaitInfinite: no limit; 0: just look). Returns the index of the
// signalled event, having consumed its signal; when several are signalled the
// first in argument order wins and the others keep theirs. Otherwise
// kWaitTimeout or kWaitFailed. Any thread.
int WaitForEvents(std::initializer_list<const CEvent*> events, int timeoutMs);

} // namespace plat
