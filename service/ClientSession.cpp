// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/ClientSession.h"

#include "driver/control_interface.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

namespace svc {

namespace {

bool IsEventFd(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::array<char, 64> target {};
    const ssize_t n = readlink(link.c_str(), target.data(), target.size() - 1);
    return n > 0 && std::strcmp(target.data(), "anon_inode:[eventfd]") == 0;
}

} // namespace

void CClientSession::AddReceivedDescriptor(plat::CUniqueFd fd)
{
    if (m_received.size() < kMaxReceived)
        m_received.push_back(std::move(fd));
}

std::uint32_t CClientSession::RegisterEvent()
{
    if (m_received.empty() || !IsEventFd(m_received.front().Get()))
        return ERROR_INVALID_PARAMETER;
    // Setting the event must never stall the service, even when a client
    // leaves its counter near the limit.
    const int flags = fcntl(m_received.front().Get(), F_GETFL);
    if (flags < 0 || fcntl(m_received.front().Get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return ERROR_INVALID_PARAMETER;
    m_event = std::move(m_received.front());
    m_received.clear();
    m_queue = CNotificationQueue();
    return ERROR_SUCCESS;
}

void CClientSession::Notify(std::uint32_t type)
{
    if (!m_event.Valid())
        return;
    m_queue.Push(type);
    const std::uint64_t one = 1;
    // A full counter means the event is set already; nothing is lost.
    [[maybe_unused]] const ssize_t written = write(m_event.Get(), &one, sizeof one);
}

std::uint32_t CClientSession::NextNotification(std::uint32_t& type)
{
    if (!m_event.Valid())
        return ERROR_NO_MORE_ITEMS;
    const std::optional<std::uint32_t> next = m_queue.Pop();
    if (!next)
        return ERROR_NO_MORE_ITEMS;
    type = *next;
    return ERROR_SUCCESS;
}

} // namespace svc
