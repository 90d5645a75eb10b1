// SPDX-License-Identifier: GPL-2.0-or-later
// The device model cache: the one shared view of the driver's records.
#pragma once

#include "driver/ZavuUsbDriver.h"

#include <cstdint>
#include <memory>
#include <vector>

// Owns its records; indices stay meaningful only until the next refresh.
template <typename T>
using CRecordArray = std::vector<std::unique_ptr<T>>;

class CDrv : public CZavuUsbDriver {
public:
    CDrv();
    ~CDrv() override;

    [[nodiscard]] std::uint32_t RefreshDevices();
    [[nodiscard]] std::uint32_t ApplyDevices();
    [[nodiscard]] std::uint32_t RefreshSynchModeInfos();
    [[nodiscard]] std::uint32_t ApplySynchModes();
    [[nodiscard]] std::uint32_t RefreshChannels(CRecordArray<_ZAV_USB_CHANNEL_PROPERTIES>& channels, bool outputs);

    std::uint32_t m_AsioNameMode = 0;
    _ZAV_USB_CLOCK_MASTER m_ClockMaster{};
    CRecordArray<_ZAV_USB_DEVICE_PROPERTIES> m_DeviceProperties;
    CRecordArray<_ZAV_USB_DEVICE_SYNCH_MODE_INFO> m_SynchModeInfos;
    CRecordArray<_ZAV_USB_CHANNEL_PROPERTIES> m_InputChannels;
    CRecordArray<_ZAV_USB_CHANNEL_PROPERTIES> m_OutputChannels;
    std::uint32_t m_SamplingRateMode = 0;
    _ZAV_USB_SAMPLING_RATE_INFO m_SamplingRateInfo{};
};

extern CDrv g_Drv;
