// SPDX-License-Identifier: GPL-2.0-or-later
#include "pages/DriverRefusal.h"

#include "driver/control_interface.h"
#include "platform/Status.h"
#include "res/Strings.h"
#include "res/resource.h"
#include "ui/PageHost.h"

#include <algorithm>
#include <iterator>

namespace {

struct StatusWords {
    std::uint32_t status;
    unsigned textId;
};

constexpr StatusWords kDriverStatusTexts[] = {
    {ZAV_USB_STATUS_FCP_NEGATIVE_RESPONSE, IDS_FCP_NEGATIVE_RESPONSE},
    {ZAV_USB_STATUS_CHANNEL_ALLOCATION_FAILED, IDS_CHANNEL_ALLOCATION_FAILED},
    {ZAV_USB_STATUS_BANDWIDTH_ALLOCATION_FAILED, IDS_BANDWIDTH_ALLOCATION_FAILED},
    {ZAV_USB_STATUS_ISO_RESOURCE_ALLOCATION_FAILED, IDS_ISO_RESOURCE_ALLOCATION_FAILED},
    {ZAV_USB_STATUS_START_STREAMING_FAILED, IDS_START_STREAMING_FAILED},
    {ZAV_USB_STATUS_CHANNEL_NUMBER_CHANGED, IDS_CHANNEL_NUMBER_CHANGED},
    {ZAV_USB_STATUS_SAMPLING_RATE_NOT_SUPPORTED, IDS_SAMPLING_RATE_NOT_SUPPORTED},
};

// Win32 codes a driver service answers with and the platform layer does not
// report itself: ERROR_NOT_READY and ERROR_NOT_SUPPORTED.
constexpr std::uint32_t kNotReady = 21;
constexpr std::uint32_t kNotSupported = 50;

// Short words that fit after a colon in the middle of a sentence.
constexpr StatusWords kRefusalWords[] = {
    {ERROR_FILE_NOT_FOUND, IDS_REASON_NOT_FOUND},
    {ERROR_ACCESS_DENIED, IDS_REASON_ACCESS_DENIED},
    {kNotReady, IDS_REASON_NOT_READY},
    {ERROR_GEN_FAILURE, IDS_REASON_DEVICE_NOT_WORKING},
    {kNotSupported, IDS_REASON_NOT_SUPPORTED},
    {ERROR_INVALID_PARAMETER, IDS_REASON_INVALID_VALUE},
    {ERROR_SEM_TIMEOUT, IDS_REASON_NO_ANSWER},
    {ERROR_DEVICE_NOT_CONNECTED, IDS_REASON_DEVICE_GONE},
    {ZAV_USB_STATUS_NOT_OPEN, IDS_REASON_NOT_OPEN},
    {ZAV_USB_STATUS_VERSION_MISMATCH, IDS_REASON_VERSION_MISMATCH},
    {ZAV_USB_STATUS_STREAMING_ACTIVE, IDS_REASON_STREAMING_ACTIVE},
};

template <std::size_t N>
QString Lookup(const StatusWords (&table)[N], std::uint32_t status)
{
    const auto* entry = std::find_if(std::begin(table), std::end(table),
                                     [status](const StatusWords& e) { return e.status == status; });
    return entry != std::end(table) ? LoadResString(entry->textId) : QString();
}

// The driver's own codes read as hexadecimal, the system's as decimal.
bool IsDriverCode(std::uint32_t status)
{
    return status >= 0xE0000000;
}

} // namespace

QString DriverStatusText(std::uint32_t status)
{
    return Lookup(kDriverStatusTexts, status);
}

QString RefusalReason(std::uint32_t status)
{
    QString words = Lookup(kRefusalWords, status);
    if (words.isEmpty()) {
        // The stream statuses are whole sentences; the refusal's sentence
        // brings its own full stop.
        words = DriverStatusText(status);
        if (words.endsWith(QLatin1Char('.')))
            words.chop(1);
    }
    const auto code = static_cast<unsigned>(status);
    if (words.isEmpty())
        return FormatResString(IsDriverCode(status) ? IDS_REASON_CODE_HEX : IDS_REASON_CODE, {code});
    return FormatResString(IsDriverCode(status) ? IDS_REASON_WORDS_HEX : IDS_REASON_WORDS, {words, code});
}

void ReportRefusal(unsigned changeId, std::uint32_t status)
{
    if (CPageHost* host = CPageHost::Active())
        host->SetStatusPaneText(0, FormatResString(changeId, {RefusalReason(status)}));
}
