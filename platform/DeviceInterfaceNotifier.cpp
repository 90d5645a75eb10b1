#include "platform/DeviceInterfaceNotifier.h"

#include "driver/control_interface.h"
#include "platform/Namespace.h"

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits.h>
#include <vector>

namespace plat {

namespace {

constexpr int kMaxReadsPerWakeUp = 8;

} // namespace

CDeviceInterfaceNotifier::CDeviceInterfaceNotifier() = default;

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
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return StatusFromErrno(errno);
    if (inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR) < 0) {
        status = StatusFromErrno(errno);
        close(m_fd);
        m_fd = -1;
        return status;
    }
    m_handler = std::move(handler);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CDeviceInterfaceNotifier::OnReadable);
    return ERROR_SUCCESS;
}

void CDeviceInterfaceNotifier::Unregister()
{
    m_notifier.reset();
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    m_handler = nullptr;
}

void CDeviceInterfaceNotifier::OnReadable()
{
    // The kernel hands out whole events only, each at most header + NAME_MAX + 1.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    std::vector<std::pair<std::uint32_t, std::string>> events;
    // A bounded number of reads per wake-up: a folder that never calms down
    // cannot hold the event loop; the notifier fires again for the rest.
    for (int reads = 0; reads < kMaxReadsPerWakeUp; ++reads) {
        const ssize_t got = read(m_fd, buffer, sizeof(buffer));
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
                events.emplace_back(kArrival, std::move(nodeName));
            else if ((header.mask & (IN_DELETE | IN_MOVED_FROM)) != 0)
                events.emplace_back(kRemoveComplete, std::move(nodeName));
        }
    }
    // The handler may unregister us; deliver from a copy.
    const Handler handler = m_handler;
    for (const auto& [event, name] : events)
        if (handler)
            handler(event, name);
}

} // namespace plat
