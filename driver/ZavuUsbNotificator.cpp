// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/ZavuUsbNotificator.h"

#include "platform/Event.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>

namespace {

constexpr int kStopTimeoutMs = 10000;
constexpr std::chrono::milliseconds kFailedWaitBackOff{20};
// The worker waits this long before the next message when the last one did
// not settle things (the driver signalled again while it waited, or the
// receiver stopped at a limit): a driver that signals without pause, or never
// runs dry, then costs the receiver a bounded share of its time.
constexpr int kFloodPauseMs = 100;

} // namespace

// Everything the worker touches. The worker holds its own reference, so a
// worker that outlives a timed-out Stop (or the listener) never reaches freed
// memory.
struct CZavuUsbNotificator::Shared {
    plat::CEvent stopEvent;
    plat::CEvent driverEvent;
    plat::CEvent endedEvent; // set by the worker as its last act
    plat::CEvent takenEvent; // set by the receiver, or a new target: no message waits any more
    std::atomic<bool> drainLimited{false}; // the receiver stopped fetching at a limit

    std::mutex targetLock; // held by the worker for the whole of a post
    Target target;         // guarded by targetLock

    bool EventsValid() const
    {
        return stopEvent.IsValid() && driverEvent.IsValid() && endedEvent.IsValid() && takenEvent.IsValid();
    }

    // False when a null target swallowed the wake-up.
    bool Post()
    {
        std::lock_guard<std::mutex> guard(targetLock);
        if (target.window == nullptr)
            return false;
        // Only a take of this very message may release the worker.
        takenEvent.Reset();
        target.window->PostMessage(target.message, target.wParam, target.lParam);
        return true;
    }
};

CZavuUsbNotificator::CZavuUsbNotificator() : m_shared(std::make_shared<Shared>()) {}

CZavuUsbNotificator::~CZavuUsbNotificator()
{
    // A joinable std::thread must not be destroyed; its owner normally
    // stopped it already.
    if (m_worker.joinable())
        Stop();
}

void CZavuUsbNotificator::SetTarget(plat::CMessageTarget* window, std::uint32_t message,
                                    std::uintptr_t wParam, std::intptr_t lParam)
{
    m_target = Target{window, message, wParam, lParam};
    std::lock_guard<std::mutex> guard(m_shared->targetLock);
    m_shared->target = m_target;
    // A message waiting for the old target says nothing to the new one.
    m_shared->takenEvent.Set();
}

std::uint32_t CZavuUsbNotificator::Start(const char* interfaceName)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (m_worker.joinable())
        return ERROR_SUCCESS;
    if (!m_shared->EventsValid())
        return ZAV_USB_STATUS_THREAD_ERROR;
    // Neither event may carry a signal from an earlier run.
    m_shared->stopEvent.Reset();
    m_shared->driverEvent.Reset();
    m_shared->endedEvent.Reset();
    m_shared->takenEvent.Reset();
    m_shared->drainLimited = false;

    std::uint32_t status = Open(interfaceName);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegisterEvent(m_shared->driverEvent);
    if (status != ERROR_SUCCESS) {
        Close();
        return status;
    }
    try {
        m_worker = std::thread(&CZavuUsbNotificator::Work, m_shared);
    } catch (const std::system_error&) {
        Close();
        return ZAV_USB_STATUS_THREAD_ERROR;
    }
    return ERROR_SUCCESS;
}

std::uint32_t CZavuUsbNotificator::Stop()
{
    std::thread worker;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        worker = std::move(m_worker);
    }
    std::uint32_t status = ERROR_SUCCESS;
    if (worker.joinable()) {
        m_shared->stopEvent.Set();
        if (plat::WaitForEvents({&m_shared->endedEvent}, kStopTimeoutMs) == 0) {
            worker.join();
        } else {
            status = ZAV_USB_STATUS_THREAD_ERROR;
            Abandon(std::move(worker));
        }
    }
    Close();
    return status;
}

void CZavuUsbNotificator::Abandon(std::thread worker)
{
    // The late worker keeps the old state; it must post nowhere from now on.
    // If it is stuck inside a post it holds the lock, and waiting for it would
    // defeat the limit; once that post returns it finds the stop event set and
    // ends without posting again.
    {
        std::unique_lock<std::mutex> guard(m_shared->targetLock, std::try_to_lock);
        if (guard.owns_lock())
            m_shared->target.window = nullptr;
    }
    worker.detach();
    // Fresh events and the same target, so that a later Start shares nothing
    // with the late worker.
    m_shared = std::make_shared<Shared>();
    m_shared->target = m_target;
}

bool CZavuUsbNotificator::IsRunning() const
{
    return m_worker.joinable();
}

void CZavuUsbNotificator::MessageTaken()
{
    m_shared->takenEvent.Set();
}

void CZavuUsbNotificator::PostAgain()
{
    m_shared->drainLimited = true;
    m_shared->driverEvent.Set();
}

void CZavuUsbNotificator::Work(std::shared_ptr<Shared> shared)
{
    // The stop event comes first in every wait so that it wins when both are set.
    const auto pauseUnlessStopped = [&shared] {
        return plat::WaitForEvents({&shared->stopEvent}, kFloodPauseMs) != 0;
    };
    for (;;) {
        const int woken = plat::WaitForEvents({&shared->stopEvent, &shared->driverEvent}, plat::kWaitInfinite);
        if (woken == 0)
            break;
        if (woken != 1) {
            // A failing wait would otherwise spin the processor.
            std::this_thread::sleep_for(kFailedWaitBackOff);
            continue;
        }
        if (shared->drainLimited.exchange(false) && !pauseUnlessStopped())
            break;
        if (!shared->Post())
            continue;
        // One message waits in the receiver's queue. The driver's event is left
        // alone until the receiver takes it, so any number of signals meanwhile
        // stay one pending wake-up instead of a message each.
        const int taken = plat::WaitForEvents({&shared->stopEvent, &shared->takenEvent}, plat::kWaitInfinite);
        if (taken == 0)
            break;
        if (taken != 1) {
            std::this_thread::sleep_for(kFailedWaitBackOff);
            continue;
        }
        // Signalled again while the message waited: the wake-up is kept for
        // the next message, which comes after a pause.
        if (plat::WaitForEvents({&shared->driverEvent}, 0) == 0) {
            shared->driverEvent.Set();
            if (!pauseUnlessStopped())
                break;
        }
    }
    shared->endedEvent.Set();
}
