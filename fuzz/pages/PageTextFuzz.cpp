// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary driver records to the texts the pages make of them: the
// Streams page's plug states, statuses and rate lists, the Synchronisation
// page's rates and clock-source names, the ASIO settings page's buffer sizes,
// modes and minimum, device and channel names and the ASIO display names. All
// pure functions the pages themselves call, so no widget is built.
//
// Input: a selector byte, then the record's bytes (missing bytes are zero).
#include "driver/control_interface.h"
#include "pages/DlgPgASIOSettings.h"
#include "pages/DlgPgChannels.h"
#include "pages/DlgPgStreams.h"
#include "pages/DlgPgSync.h"
#include "res/Strings.h"
#include "res/resource.h"
#include "ui/TextField.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

template <typename Record>
Record RecordFrom(const std::uint8_t* data, std::size_t size)
{
    Record record{};
    std::memcpy(&record, data, std::min(size, sizeof record));
    return record;
}

// A field's text never holds more UTF-16 units than the field has bytes:
// anything longer was read from beyond the field.
template <std::size_t N>
QString FieldText(const char (&field)[N])
{
    const QString text = TextFromField(field);
    Check(static_cast<std::size_t>(text.size()) <= N);
    return text;
}

// What a name-edit dialog writes back reads as a prefix of what it was given,
// and the field always ends in a NUL.
template <std::size_t N>
void CheckWriteBack(const QString& text)
{
    char field[N];
    std::memset(field, 'x', N);
    TextToField(text, field);
    Check(field[N - 1] == '\0');
    Check(text.startsWith(TextFromField(field)));
}

// Non-overlapping, unlike QString::count.
qsizetype Occurrences(const QString& text, const QString& part)
{
    qsizetype count = 0;
    for (qsizetype at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + part.size()))
        ++count;
    return count;
}

// The hexadecimal code is in the status text whatever the status is.
void CheckDriverStatus(std::uint32_t status)
{
    Check(CDlgPgStreams::FormatDriverStatus(status).contains(QString::asprintf("0x%08X", status)));
}

void StreamInfo(const std::uint8_t* data, std::size_t size)
{
    const auto info = RecordFrom<_ZAV_USB_STREAM_INFO>(data, size);
    for (const _ZAV_USB_PLUG_INFO& plug : {info.AudioOutPlug, info.AudioInPlug, info.SynchOutPlug, info.SynchInPlug}) {
        (void)CDlgPgStreams::FormatPlugState(plug);
        (void)CDlgPgStreams::FormatPlugDetails(plug, QStringLiteral("Plug"));
        CheckDriverStatus(plug.PlugStatus);
        const std::uint32_t listed = zav::ClampCount(plug.SamplingRateCount, zav::kMaxSamplingRates);
        const QString rates = CDlgPgStreams::FormatSamplingRates(plug.SamplingRates, plug.SamplingRateCount,
                                                                plug.CurrentSamplingRate);
        // Every rate listed ends in two spaces, and the unknown rate's name
        // brings two more: no rate comes from beyond the record's eight.
        const QString unknown = LoadResString(IDS_UNKNOWN_SAMPLING_RATE);
        Check(Occurrences(rates, QStringLiteral("  ")) == static_cast<qsizetype>(listed) + Occurrences(rates, unknown));
    }
}

void SamplingRates(const std::uint8_t* data, std::size_t size)
{
    const auto info = RecordFrom<_ZAV_USB_SAMPLING_RATE_INFO>(data, size);
    const std::uint32_t count = zav::ClampCount(info.SamplingRateCount, zav::kMaxSamplingRates);
    for (std::uint32_t i = 0; i < count; ++i) {
        const QString text = DlgPgSync::FormatSamplingRate(info.SamplingRates[i]);
        Check(text.startsWith(QString::number(info.SamplingRates[i] / 1000) + QLatin1Char('.')));
    }
}

void ClockSources(const std::uint8_t* data, std::size_t size)
{
    const auto info = RecordFrom<_ZAV_USB_DEVICE_SYNCH_MODE_INFO>(data, size);
    (void)FieldText(info.CurrentSource.SourceName);
    const std::uint32_t count = zav::ClampCount(info.SourceCount, zav::kMaxClockSources);
    for (std::uint32_t i = 0; i < count; ++i)
        (void)FieldText(info.Sources[i].SourceName);
}

void DeviceNames(const std::uint8_t* data, std::size_t size)
{
    const auto device = RecordFrom<_ZAV_USB_DEVICE_PROPERTIES>(data, size);
    CheckWriteBack<zav::kNameFieldSize>(FieldText(device.DeviceName));
    (void)FieldText(device.SerialNumber);
}

// The ASIO display name is at most 32 characters and never ends in half a
// surrogate pair, whatever the names.
void ChannelNames(const std::uint8_t* data, std::size_t size)
{
    struct {
        _ZAV_USB_CHANNEL_PROPERTIES channel;
        _ZAV_USB_DEVICE_PROPERTIES device;
    } records{};
    std::memcpy(&records, data, std::min(size, sizeof records));
    const QString channelName = FieldText(records.channel.ChannelName);
    (void)FieldText(records.channel.HardwareName);
    CheckWriteBack<zav::kNameFieldSize>(channelName);
    const QString deviceName = FieldText(records.device.DeviceName);
    for (const bool include : {false, true}) {
        const QString name = CDlgPgChannels::AsioDisplayName(deviceName, channelName, include);
        Check(name.toUcs4().size() <= 32);
        Check(name.isEmpty() || !name.back().isHighSurrogate());
    }
}

void AsioSettings(const std::uint8_t* data, std::size_t size)
{
    struct {
        std::uint32_t rate;
        std::uint32_t streamingMode;
        std::uint32_t bufferSize;
    } values{};
    std::memcpy(&values, data, std::min(size, sizeof values));
    (void)CDlgPgASIOSettings::BufferSizeText(values.bufferSize);
    (void)CDlgPgASIOSettings::StreamingModeText(values.streamingMode);
    (void)CDlgPgASIOSettings::LatencyText(values.bufferSize, values.rate);
    const std::uint64_t minimum = CDlgPgASIOSettings::MinimumBufferSize(values.rate, values.streamingMode);
    // More milliseconds never need a smaller buffer: a product that wrapped
    // would break this.
    if (values.streamingMode < UINT32_MAX)
        Check(minimum <= CDlgPgASIOSettings::MinimumBufferSize(values.rate, values.streamingMode + 1));
    const QString text = CDlgPgASIOSettings::FormatBufferTooSmall(values.rate, minimum);
    Check(text.contains(QString::number(values.rate)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    using Target = void (*)(const std::uint8_t*, std::size_t);
    constexpr Target kTargets[] = {StreamInfo, SamplingRates, ClockSources, DeviceNames, ChannelNames, AsioSettings};
    kTargets[data[0] % std::size(kTargets)](data + 1, size - 1);
    return 0;
}
