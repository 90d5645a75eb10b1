// The driver notification listener: its own connection, a registered event and
// a worker thread that turns each wake-up into a posted message.
#pragma once

#include "driver/ZavuUsbDriver.h"
#include "platform/MessageTarget.h"

#include <cstdint>
#include <memory>

class CZavuUsbNotificator : public CZavuUsbDriver {
public:
    CZavuUsbNotificator();
    ~CZavuUsbNotificator() override;

    // Replaces the target under the lock; a null window swallows wake-ups.
    void SetTarget(plat::CMessageTarget* window, std::uint32_t message,
                   std::uintptr_t wParam, std::intptr_t lParam);
    // Opens the connection, registers the driver event and starts the worker.
    std::uint32_t Start(const char* interfaceName);
    // Ends the worker (waiting at most 10000 ms) and closes the connection.
    std::uint32_t Stop();
    // True while a worker runs. UI thread.
    bool IsRunning() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared; // the worker keeps its own reference
};
