// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/Drv.h"

// The single cache the header declares extern; its base destructor closes the connection when the
// program ends.
CDrv g_Drv;

namespace {

// Matches GetDeviceProperties, GetDeviceSynchModeInfo and GetChannelProperties: the first argument
// points at one identifier, the second at the record the driver fills.
template <typename Record>
using GetRecord = std::uint32_t (CZavuUsbDriver::*)(const std::uint32_t*, Record*);

// Reads one record per identifier into `records`, in list order, leaving out
// those that fail. Goes through the whole list; returns the first failure.
template <typename Record>
std::uint32_t ReadRecords(CZavuUsbDriver& driver, GetRecord<Record> get, const std::uint32_t* ids,
                          std::uint32_t count, CRecordArray<Record>& records)
{
    // Stays ERROR_SUCCESS until the first failure, and later failures never overwrite it. Example:
    // ids {4, 7, 9}, where 7 fails with X and 9 succeeds, leaves records for 4 and 9 in order and
    // returns X.
    std::uint32_t firstError = ERROR_SUCCESS;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A fresh value-initialised record for each identifier; when the request fails, the
        // unique_ptr frees it, so the array never holds a failed record.
        auto record = std::make_unique<Record>();
        // The call goes through a wrapper that uses the virtual Control, so a test double answers
        // here too.
        const std::uint32_t status = (driver.*get)(&ids[i], record.get());
        if (status == ERROR_SUCCESS)
            records.push_back(std::move(record));
        else if (firstError == ERROR_SUCCESS)
            firstError = status;
    }
    return firstError;
}

} // namespace

CDrv::CDrv() = default;

CDrv::~CDrv() = default;

std::uint32_t CDrv::RefreshDevices()
{
    // Cleared before any request, so a failed device list leaves an empty cache rather than stale
    // records, and earlier indices into it lose their meaning.
    m_DeviceProperties.clear();
    // Zeroed so that a list the driver leaves unwritten counts as empty.
    _ZAV_USB_DEVICE_LIST list{};
    const std::uint32_t status = GetDeviceList(&list);
    if (status != ERROR_SUCCESS)
        return status;
    // Only as many ids from list.DeviceIds are read as zav::ClampCount returns for the reported
    // count and zav::kMaxDevices.
    return ReadRecords<_ZAV_USB_DEVICE_PROPERTIES>(*this, &CZavuUsbDriver::GetDeviceProperties, list.DeviceIds,
                                                   zav::ClampCount(list.DeviceCount, zav::kMaxDevices),
                                                   m_DeviceProperties);
}

// Writes every cached record back in cache order and carries on past failures, returning the first
// one. An empty cache sends no request and returns ERROR_SUCCESS.
std::uint32_t CDrv::ApplyDevices()
{
    std::uint32_t firstError = ERROR_SUCCESS;
    for (const auto& record : m_DeviceProperties) {
        const std::uint32_t status = SetDeviceProperties(record.get());
        if (status != ERROR_SUCCESS && firstError == ERROR_SUCCESS)
            firstError = status;
    }
    return firstError;
}

std::uint32_t CDrv::RefreshSynchModeInfos()
{
    // Cleared first for the same reason as in RefreshDevices.
    m_SynchModeInfos.clear();
    _ZAV_USB_DEVICE_LIST list{};
    const std::uint32_t status = GetDeviceList(&list);
    if (status != ERROR_SUCCESS)
        return status;
    return ReadRecords<_ZAV_USB_DEVICE_SYNCH_MODE_INFO>(*this, &CZavuUsbDriver::GetDeviceSynchModeInfo,
                                                        list.DeviceIds,
                                                        zav::ClampCount(list.DeviceCount, zav::kMaxDevices),
                                                        m_SynchModeInfos);
}

// Sends one selection per cached info record and keeps going after a failure. An empty cache
// returns ERROR_SUCCESS.
std::uint32_t CDrv::ApplySynchModes()
{
    std::uint32_t firstError = ERROR_SUCCESS;
    for (const auto& record : m_SynchModeInfos) {
        // The selection is the info record's first 12 bytes.
        const _ZAV_USB_DEVICE_SYNCH_MODE mode{record->DeviceId, record->CurrentSource.SourceType,
                                              record->CurrentSource.SourceId};
        const std::uint32_t status = SetDeviceSynchMode(&mode);
        if (status != ERROR_SUCCESS && firstError == ERROR_SUCCESS)
            firstError = status;
    }
    return firstError;
}

// Fills the caller's array, so one method serves both m_InputChannels and m_OutputChannels;
// `outputs` picks which half of the channel list is read.
std::uint32_t CDrv::RefreshChannels(CRecordArray<_ZAV_USB_CHANNEL_PROPERTIES>& channels, bool outputs)
{
    channels.clear();
    _ZAV_USB_CHANNEL_LIST list{};
    const std::uint32_t status = GetChannelList(&list);
    if (status != ERROR_SUCCESS)
        return status;
    // Ids and count come from the same half, so the count always bounds the array it belongs to.
    const std::uint32_t* ids = outputs ? list.OutputChannelIds : list.InputChannelIds;
    const std::uint32_t count = outputs ? list.OutputChannelCount : list.InputChannelCount;
    return ReadRecords<_ZAV_USB_CHANNEL_PROPERTIES>(*this, &CZavuUsbDriver::GetChannelProperties, ids,
                                                    zav::ClampCount(count, zav::kMaxChannels), channels);
}
