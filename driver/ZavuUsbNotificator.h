// SPDX-License-Identifier: GPL-2.0-or-later
// The driver notification listener: its own connection, a registered event and
// a worker thread that turns wake-ups into posted messages, at most one
// waiting in the receiver's queue at a time.
#pragma once

#include "driver/ZavuUsbDriver.h"
#include "platform/MessageTarget.h"

#include <cstdint>
#include <memory>
#include <thread>

class CZavuUsbNotificator : public CZavuUsbDriver {
public:
    CZavuUsbNotificator();
    ~CZavuUsbNotificator() override;

    // Replaces the target under the lock; a null window swallows wake-ups.
    void SetTarget(plat::CMessageTarget* window, std::uint32_t message,
                   std::uintptr_t wParam, std::intptr_t lParam);
    // Opens the connection, registers the driver event and starts the worker.
    // While a worker runs it returns 0 and does nothing. UI thread.
    std::uint32_t Start(const char* interfaceName);
    // Ends the worker (waiting at most 10000 ms) and closes the connection.
    // A worker that does not end in time is left to finish on its own; it
    // posts nothing more, and ZAV_USB_STATUS_THREAD_ERROR is returned. UI thread.
    std::uint32_t Stop();
    // True while a worker runs. UI thread.
    bool IsRunning() const;
    // The receiver calls this as it starts fetching for a posted message:
    // signals from then on need a message of their own, while those before
    // are folded into the one being handled. Any thread.
    void MessageTaken();
    // Asks for a fresh message as a driver signal would, for a receiver that
    // stopped fetching at a limit with records left. Any thread.
    void PostAgain();

private:
    struct Target {
        plat::CMessageTarget* window = nullptr;
        std::uint32_t message = 0;
        std::uintptr_t wParam = 0;
        std::intptr_t lParam = 0;
    };
    struct Shared;
    static void Work(std::shared_ptr<Shared> shared);
    // Lets a worker that missed the stop limit run out on its own.
    void Abandon(std::thread worker);

    std::shared_ptr<Shared> m_shared; // the worker keeps its own reference
    std::thread m_worker;             // UI thread only
    Target m_target;                  // UI thread only: the last SetTarget, for fresh state
};
