// SPDX-License-Identifier: GPL-2.0-or-later
// The system's USB sound cards as udev lists them, and a monitor that tells
// which of them arrive, change or leave. Everything comes through libudev, so
// a umockdev test bed can stand in for the machine.
#pragma once

#include "usbd/ClockDescriptors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct udev;
struct udev_monitor;

namespace usbd {

// One card of the kernel's USB audio driver. The texts are the bytes udev and
// sysfs report, cut at CUdevCards::kMaxText and never checked for UTF-8: the
// caller sanitises them before anyone sees them. A vendor or product id that
// is not four hex digits is 0.
struct SUdevCard {
    int number = -1;          // N of cardN, as in hw:N and /proc/asound/cardN
    std::string sysPath;      // the card's sysfs path, its identity while plugged
    std::string id;           // the card's `id` attribute ("A4x4")
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serial;       // empty when the device has none
    std::string manufacturer;
    std::string product;
    std::string idPath;       // ID_PATH: the USB port, for devices without a serial
    // From the usb_device's descriptors; see ClockKinds.
    std::vector<EClockKind> clockKinds;
    std::string busId;        // ID_ID, which the session manager names the card's nodes from
    std::string udevSerial;   // ID_SERIAL: vendor, model and serial as udev spells them
};

enum class ECardChange { Added, Changed, Removed };

struct SCardChange {
    ECardChange change = ECardChange::Changed;
    SUdevCard card; // Removed: only `number` and `sysPath` are filled
};

// One thread uses an object: the service's poll loop. Nothing here waits for
// a device; listing reads sysfs and udev's database.
class CUdevCards {
public:
    static constexpr std::size_t kMaxText = 255;
    // Far more than a device's configurations take.
    static constexpr std::size_t kMaxDescriptors = 64 * 1024;
    static constexpr std::size_t kMaxCards = 64;
    // Events handled by one ReadChanges call; more stay pending, so the
    // descriptor stays readable and the next poll round takes them.
    static constexpr std::size_t kMaxEventsPerRead = 64;

    // Opens the udev context and starts the monitor before anything is
    // listed, so no card slips between the listing and the first event.
    // Throws std::runtime_error with a one-line reason.
    CUdevCards();
    ~CUdevCards();
    CUdevCards(const CUdevCards&) = delete;
    CUdevCards& operator=(const CUdevCards&) = delete;

    // The USB sound cards that are ready now, by card number, at most
    // kMaxCards. They become the cards the monitor reports changes of.
    std::vector<SUdevCard> Enumerate();

    // Non-blocking descriptor for poll: readable when udev has events pending.
    int MonitorFd() const;

    // Reads the pending events without blocking. A card that becomes ready
    // (its `add`, or the `change` that sets SOUND_INITIALIZED=1) and was not
    // reported before is Added, one reported before is Changed; a reported
    // card whose `remove` arrives, or that stops qualifying, is Removed.
    // Events of other devices and cards are dropped.
    std::vector<SCardChange> ReadChanges();

private:
    struct SUdevDeleter {
        void operator()(udev* context) const;
        void operator()(udev_monitor* monitor) const;
    };

    std::unique_ptr<udev, SUdevDeleter> m_udev;
    std::unique_ptr<udev_monitor, SUdevDeleter> m_monitor;
    std::unordered_map<std::string, int> m_reported; // sysPath -> card number
};

} // namespace usbd
