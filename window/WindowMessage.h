// SPDX-License-Identifier: GPL-2.0-or-later
// Window message numbers that still travel as numbers: the records another
// instance of the program sends over the instance channel, the listener's
// wake-up message and the device-change events of the interface notifier.
// Inside the process the window layer calls functions and uses signals.
#pragma once

#include "platform/DeviceInterfaceNotifier.h"

#include <cstdint>

enum : std::uint32_t {
    WM_COMMAND = 0x0111,
    WM_DEVICECHANGE = 0x0219,
    WM_APP = 0x8000,
    WM_SHOW_ASIO_SETTINGS = WM_APP + 1,
    WM_DRIVER_NOTIFICATION = WM_APP + 2,
};

// WM_DEVICECHANGE events; the interface notifier reports the two that count.
enum : std::uint32_t {
    DBT_DEVICEARRIVAL = plat::CDeviceInterfaceNotifier::kArrival,
    DBT_DEVICEQUERYREMOVE = 0x8001,
    DBT_DEVICEREMOVEPENDING = 0x8003,
    DBT_DEVICEREMOVECOMPLETE = plat::CDeviceInterfaceNotifier::kRemoveComplete,
};
