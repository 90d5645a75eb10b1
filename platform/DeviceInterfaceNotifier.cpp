// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/DeviceInterfaceNotifier.h"

#include "platform/Namespace.h"
#include "platform/Status.h"

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits.h>

namespace plat {

namespace {

constexpr int kMaxReadsPerWakeUp = 8;

} // namespace

CDeviceInterfaceNotifier::CDeviceInterfaceNotifier()
{
    m_burstTimer.setSingleShot(true);
    connect(&m_burstTimer, &QTimer::timeout, this, &CDeviceInterfaceNotifier::DeliverBurst);
}

CDeviceInterfaceNotifier::~CDeviceInterfaceNotifier()
{
    Unregister();
}

std::uint32_t CDeviceInterfaceNotifier::Register(Handler handler)
{
    Unregister();
    std::string folder;
    std::uint32_t status = PrepareNamespaceFolder("interfaces", folder);
    if (status != ERROR_SUCCESS)
        return status;
    CUniqueFd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!watch.Valid())
        return StatusFromErrno(errno);
    if (inotify_add_watch(watch.Get(), folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR) < 0)
        return StatusFromErrno(errno);
    m_fd = std::move(watch);
    m_handler = std::move(handler);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd.Get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CDeviceInterfaceNotifier::OnReadable);
    return ERROR_SUCCESS;
}

void CDeviceInterfaceNotifier::Unregister()
{
    m_burstTimer.stop();
    m_burstEvent = 0;
    m_burstName.clear();
    m_notifier.reset();
    m_fd.Reset();
    m_handler = nullptr;
}

void CDeviceInterfaceNotifier::OnReadable()
{
    // The kernel hands out whole events only, each at most header + NAME_MAX + 1.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    // A bounded number of reads per wake-up: a folder that never calms down
    // cannot hold the event loop; the notifier fires again for the rest.
    for (int reads = 0; reads < kMaxReadsPerWakeUp; ++reads) {
        const ssize_t got = read(m_fd.Get(), buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        std::size_t offset = 0;
        const auto total = static_cast<std::size_t>(got);
        while (total - offset >= sizeof(inotify_event)) {
            inotify_event header;
            std::memcpy(&header, buffer + offset, sizeof(header));
            const std::size_t nameSpace = total - offset - sizeof(header);
            if (header.len > nameSpace)
                break;
            const char* name = buffer + offset + sizeof(header);
            offset += sizeof(header) + header.len;
            if (header.len == 0 || (header.mask & IN_ISDIR) != 0)
                continue;
            std::string nodeName(name, strnlen(name, header.len));
            if ((header.mask & (IN_CREATE | IN_MOVED_TO)) != 0)
                Fold(kArrival, std::move(nodeName));
            else if ((header.mask & (IN_DELETE | IN_MOVED_FROM)) != 0)
                Fold(kRemoveComplete, std::move(nodeName));
        }
    }
}

void CDeviceInterfaceNotifier::Fold(std::uint32_t event, std::string name)
{
    if (event == kArrival || m_burstEvent != kArrival) {
        m_burstEvent = event;
        m_burstName = std::move(name);
    }
    // Timed from the first event, not the last: a folder that never calms
    // down is still reported every kBurstMs.
    if (!m_burstTimer.isActive())
        m_burstTimer.start(kBurstMs);
}

void CDeviceInterfaceNotifier::DeliverBurst()
{
    const std::uint32_t event = m_burstEvent;
    const std::string name = std::move(m_burstName);
    m_burstEvent = 0;
    m_burstName.clear();
    // The handler may unregister us; call it from a copy.
    const Handler handler = m_handler;
    if (event != 0 && handler)
        handler(event, name);
}

} // namespace plat
