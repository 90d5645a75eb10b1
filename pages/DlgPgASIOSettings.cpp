// SPDX-License-Identifier: GPL-2.0-or-later
#include "pages/DlgPgASIOSettings.h"

#include "driver/Drv.h"
#include "pages/DriverRefusal.h"
#include "res/Strings.h"
#include "res/resource.h"
#include "ui/MessageBox.h"

#include <QComboBox>
#include <QLabel>
#include <QScopedValueRollback>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

struct StreamingModeEntry {
    std::uint32_t mode;
    unsigned textId;
};

constexpr StreamingModeEntry kStreamingModes[] = {
    {1, IDS_MODE_MINIMUM_LATENCY},
    {2, IDS_MODE_LOW_LATENCY},
    {4, IDS_MODE_STANDARD},
    {8, IDS_MODE_RELAXED},
    {12, IDS_MODE_RELIABLE},
    {16, IDS_MODE_SAFE},
};

constexpr std::uint32_t kSmallestBufferSize = 64;
constexpr std::uint32_t kLargestBufferSize = 16384;

// The selected item's value, or false when nothing usable is selected.
bool SelectedValue(const QComboBox& combo, std::uint32_t* value)
{
    const int selected = combo.currentIndex();
    if (selected < 0)
        return false;
    bool ok = false;
    *value = combo.itemData(selected).toUInt(&ok);
    return ok;
}

// Selects the item with this value; false (selection unchanged) when there is none.
bool SelectValue(QComboBox& combo, std::uint32_t value)
{
    const int index = combo.findData(value);
    if (index >= 0)
        combo.setCurrentIndex(index);
    return index >= 0;
}

} // namespace

QString CDlgPgASIOSettings::StreamingModeText(std::uint32_t mode)
{
    const auto* entry = std::find_if(std::begin(kStreamingModes), std::end(kStreamingModes),
                                     [mode](const StreamingModeEntry& e) { return e.mode == mode; });
    return entry != std::end(kStreamingModes) ? LoadResString(entry->textId) : QString();
}

// The field width shrinks as the number grows so the digits line up in a
// proportional font.
QString CDlgPgASIOSettings::BufferSizeText(std::uint32_t size)
{
    const unsigned format = size >= 1000 ? IDS_BUFFER_SIZE_FORMAT_4
                            : size >= 100 ? IDS_BUFFER_SIZE_FORMAT_5
                                          : IDS_BUFFER_SIZE_FORMAT_6;
    return FormatResString(format, {static_cast<unsigned>(size)});
}

QString CDlgPgASIOSettings::LatencyText(std::uint32_t bufferSize, std::uint32_t samplingRate)
{
    if (samplingRate == 0)
        return {};
    // Tenths of a millisecond, rounded half up: 512 samples at 48000 Hz last
    // 10.67 ms and read 10.7 ms.
    const std::uint64_t tenths = (std::uint64_t{bufferSize} * 20000 / samplingRate + 1) / 2;
    return FormatResString(IDS_LATENCY_FORMAT, {static_cast<unsigned long long>(tenths / 10),
                                                static_cast<unsigned>(tenths % 10)});
}

CDlgPgASIOSettings::CDlgPgASIOSettings()
    : CDialogPage(IDD_PG_ASIO_SETTINGS)
{
}

CDlgPgASIOSettings::~CDlgPgASIOSettings() = default;

bool CDlgPgASIOSettings::OnInitDialog()
{
    m_cbStreamingMode = DlgItem<QComboBox>(IDC_STREAMING_MODE);
    m_cbAsioBufferSize = DlgItem<QComboBox>(IDC_ASIO_BUFFER_SIZE);

    connect(m_cbStreamingMode, &QComboBox::currentIndexChanged, this,
            &CDlgPgASIOSettings::OnSelChangeStreamingMode);
    connect(m_cbAsioBufferSize, &QComboBox::currentIndexChanged, this,
            &CDlgPgASIOSettings::OnSelChangeAsioBufferSize);

    CDialogPage::OnInitDialog();
    FillStreamingModes();
    FillAsioBufferSizes();
    SelectDriverValues();
    return true;
}

void CDlgPgASIOSettings::DoDataExchange(bool save)
{
    if (save)
        return; // the only exchanged text is the read-only drop-out count
    if (auto* dropOuts = DlgItem<QLabel>(IDC_DROP_OUTS))
        dropOuts->setText(m_strDropOuts);
    if (auto* latency = DlgItem<QLabel>(IDC_ASIO_LATENCY))
        latency->setText(m_strLatency);
}

void CDlgPgASIOSettings::Refresh()
{
    if (!m_cbStreamingMode)
        return; // the page's window does not exist yet
    SelectDriverValues();
}

void CDlgPgASIOSettings::FillStreamingModes()
{
    const QScopedValueRollback<bool> updating(m_bUpdating, true);
    m_cbStreamingMode->clear();
    for (const StreamingModeEntry& entry : kStreamingModes)
        AddStreamingMode(entry.mode);
    // A combo box makes its first item current on its own; only the driver's
    // value or the user's choice may select anything here.
    m_cbStreamingMode->setCurrentIndex(-1);
}

void CDlgPgASIOSettings::AddStreamingMode(std::uint32_t mode)
{
    m_cbStreamingMode->addItem(StreamingModeText(mode), mode);
}

void CDlgPgASIOSettings::FillAsioBufferSizes()
{
    const QScopedValueRollback<bool> updating(m_bUpdating, true);
    m_asioBufferSizes.clear();
    m_cbAsioBufferSize->clear();
    for (std::uint32_t size = kSmallestBufferSize; size <= kLargestBufferSize; size *= 2)
        m_asioBufferSizes.insert(size);
    // The driver's own size joins the list so it can be shown selected even
    // when it is not one of the powers of two offered.
    std::uint32_t current = 0;
    if (g_Drv.GetAsioBufferSize(&current) == 0)
        m_asioBufferSizes.insert(current);
    for (std::uint32_t size : m_asioBufferSizes)
        m_cbAsioBufferSize->addItem(BufferSizeText(size), size);
    m_cbAsioBufferSize->setCurrentIndex(-1);
}

void CDlgPgASIOSettings::SelectDriverValues(QComboBox* refused)
{
    const QScopedValueRollback<bool> updating(m_bUpdating, true);
    std::uint32_t mode = 0;
    const bool modeShown = g_Drv.GetStreamingMode(&mode) == 0 && SelectValue(*m_cbStreamingMode, mode);
    if (!modeShown && refused == m_cbStreamingMode)
        m_cbStreamingMode->setCurrentIndex(-1);
    std::uint32_t size = 0;
    const bool sizeRead = g_Drv.GetAsioBufferSize(&size) == 0;
    const bool sizeShown = sizeRead && SelectValue(*m_cbAsioBufferSize, size);
    if (!sizeShown && refused == m_cbAsioBufferSize)
        m_cbAsioBufferSize->setCurrentIndex(-1);
    ShowLatency(sizeRead ? std::optional<std::uint32_t>(size) : std::nullopt);
}

void CDlgPgASIOSettings::ShowLatency(std::optional<std::uint32_t> bufferSize)
{
    // Read into a record of its own: the latency is only shown, and the
    // cache's copy belongs to the buffer-size check and the Synchronisation page.
    _ZAV_USB_SAMPLING_RATE_INFO rateInfo{};
    m_strLatency = bufferSize && g_Drv.GetSamplingRateInfo(&rateInfo) == 0
                       ? LatencyText(*bufferSize, rateInfo.CurrentSamplingRate)
                       : QString();
    DoDataExchange(false);
}

bool CDlgPgASIOSettings::CheckAsioBufferSize(std::uint32_t bufferSize, std::uint32_t streamingMode)
{
    if (g_Drv.GetSamplingRateInfo(&g_Drv.m_SamplingRateInfo) != 0)
        return false;
    const std::uint32_t rate = g_Drv.m_SamplingRateInfo.CurrentSamplingRate;
    const std::uint64_t minimum = MinimumBufferSize(rate, streamingMode);
    if (bufferSize >= minimum)
        return true;
    ShowMessageBox(this, FormatBufferTooSmall(rate, minimum), LoadResString(IDS_BUFFER_TOO_SMALL_CAPTION),
                   MB_OK | MB_ICONINFORMATION);
    return false;
}

std::uint64_t CDlgPgASIOSettings::MinimumBufferSize(std::uint32_t rate, std::uint32_t streamingMode)
{
    // The stream buffer holds rate * milliseconds / 1000 samples; the ASIO
    // buffer needs 10 % more. Worked in 64 bits: rate and mode both come from
    // the driver, and a product wrapped at 32 bits would let a far too small
    // buffer through.
    const std::uint64_t streamSamples = std::uint64_t{rate} * streamingMode / 1000;
    return streamSamples * 11 / 10;
}

QString CDlgPgASIOSettings::FormatBufferTooSmall(std::uint32_t rate, std::uint64_t minimum)
{
    // No 32-bit size reaches a minimum beyond the 32-bit range, so naming the
    // largest one still tells the truth.
    const auto shownMinimum = static_cast<unsigned>(
        std::min<std::uint64_t>(minimum, std::numeric_limits<std::uint32_t>::max()));
    return FormatResString(IDS_BUFFER_TOO_SMALL, {static_cast<unsigned>(rate), shownMinimum});
}

void CDlgPgASIOSettings::OnSelChangeStreamingMode()
{
    std::uint32_t mode = 0;
    if (m_bUpdating || !SelectedValue(*m_cbStreamingMode, &mode))
        return;
    // Without the current buffer size there is nothing to check against.
    std::uint32_t bufferSize = 0;
    if (g_Drv.GetAsioBufferSize(&bufferSize) != 0 || CheckAsioBufferSize(bufferSize, mode)) {
        const std::uint32_t status = g_Drv.SetStreamingMode(&mode);
        g_Drv.AnnounceBufferChange();
        g_Drv.ApplyBufferChange();
        if (status != 0) {
            SelectDriverValues(m_cbStreamingMode);
            ReportRefusal(IDS_REFUSED_STREAMING_MODE, status);
            return;
        }
    }
    SelectDriverValues();
}

void CDlgPgASIOSettings::OnSelChangeAsioBufferSize()
{
    std::uint32_t bufferSize = 0;
    if (m_bUpdating || !SelectedValue(*m_cbAsioBufferSize, &bufferSize))
        return;
    std::uint32_t mode = 0;
    if (g_Drv.GetStreamingMode(&mode) != 0 || CheckAsioBufferSize(bufferSize, mode)) {
        const std::uint32_t status = g_Drv.SetAsioBufferSize(&bufferSize);
        g_Drv.AnnounceBufferChange();
        g_Drv.ApplyBufferChange();
        if (status != 0) {
            SelectDriverValues(m_cbAsioBufferSize);
            ReportRefusal(IDS_REFUSED_ASIO_BUFFER_SIZE, status);
            return;
        }
    }
    SelectDriverValues();
}

void CDlgPgASIOSettings::OnShowWindow(bool show)
{
    CDialogPage::OnShowWindow(show);
    if (show && IsOnScreen())
        StartStatisticsTimer();
    else if (!show)
        StopStatisticsTimer();
    SelectDriverValues();
}

// The one place where the window around the page matters. A panel sits in
// the notification area for weeks, often with this page current: polling the
// drop-outs there would wake the process every second for nothing. So the
// timer pauses while the main window is hidden or minimised, and when the
// window comes back the count is read at once (not a second later) and the
// polling resumes.
void CDlgPgASIOSettings::OnScreenChanged(bool onScreen)
{
    CDialogPage::OnScreenChanged(onScreen);
    if (!onScreen) {
        StopStatisticsTimer();
        return;
    }
    OnTimer(kStatisticsTimerId);
    StartStatisticsTimer();
}

void CDlgPgASIOSettings::StartStatisticsTimer()
{
    if (m_nTimerId != 0)
        return;
    SetTimer(kStatisticsTimerId, kStatisticsPeriodMs);
    m_nTimerId = kStatisticsTimerId;
}

void CDlgPgASIOSettings::StopStatisticsTimer()
{
    if (m_nTimerId == 0)
        return;
    KillTimer(m_nTimerId);
    m_nTimerId = 0;
}

void CDlgPgASIOSettings::OnTimer(int timerId)
{
    if (timerId != kStatisticsTimerId) {
        CDialogPage::OnTimer(timerId);
        return;
    }
    _ZAV_USB_ASIO_STATISTICS statistics{};
    m_strDropOuts = g_Drv.GetAsioStatistics(&statistics) == 0 ? QString::number(statistics.DropOutCount)
                                                                : QString();
    DoDataExchange(false);
}
