// Arrivals and removals of device interfaces: the driver publishes one node per
// device interface in <ns>/interfaces/, and this watches that folder.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace plat {

class CDeviceInterfaceNotifier : public QObject {
public:
    // event is DBT_DEVICEARRIVAL (0x8000) or DBT_DEVICEREMOVECOMPLETE (0x8004);
    // name is the node's file name.
    using Handler = std::function<void(std::uint32_t event, const std::string& name)>;

    static constexpr std::uint32_t kArrival = 0x8000;
    static constexpr std::uint32_t kRemoveComplete = 0x8004;

    CDeviceInterfaceNotifier();
    ~CDeviceInterfaceNotifier() override;

    // Starts watching, creating the folder when missing; the handler runs on the
    // thread that owns this object, from its event loop. Registering again
    // replaces the earlier watch. Returns 0 or the mapped system error.
    std::uint32_t Register(Handler handler);
    void Unregister();
    bool IsRegistered() const { return m_fd >= 0; }

private:
    void OnReadable();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Handler m_handler;
};

} // namespace plat
