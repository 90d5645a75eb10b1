// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <vector>

namespace plat {

CEvent::CEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void CEvent::Set() const
{
    if (!m_fd.Valid())
        return;
    const std::uint64_t one = 1;
    // EAGAIN would mean the counter is near overflow: it is signalled anyway.
    while (write(m_fd.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void CEvent::Reset() const
{
    if (!m_fd.Valid())
        return;
    std::uint64_t count = 0;
    while (read(m_fd.Get(), &count, sizeof count) < 0 && errno == EINTR) {
    }
}

namespace {

// Takes the event's signal; false when another waiter was faster.
bool Consume(int fd)
{
    std::uint64_t count = 0;
    for (;;) {
        if (read(fd, &count, sizeof count) == sizeof count)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

int WaitForEvents(std::initializer_list<const CEvent*> events, int timeoutMs)
{
    std::vector<pollfd> fds;
    fds.reserve(events.size());
    for (const CEvent* event : events) {
        if (event == nullptr || !event->IsValid())
            return kWaitFailed;
        fds.push_back(pollfd{event->Fd(), POLLIN, 0});
    }
    if (fds.empty())
        return kWaitFailed;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int wait = kWaitInfinite;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        const int ready = poll(fds.data(), fds.size(), wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return kWaitFailed;
        }
        if (ready == 0)
            return kWaitTimeout;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if ((fds[i].revents & (POLLERR | POLLNVAL)) != 0)
                return kWaitFailed;
            // A lost race with another waiter looks at the later events and
            // then waits again with what is left of the limit.
            if ((fds[i].revents & POLLIN) != 0 && Consume(fds[i].fd))
                return static_cast<int>(i);
        }
    }
}

} // namespace plat
