// SPDX-License-Identifier: GPL-2.0-or-later
#include "pages/DlgPgStreams.h"

#include "driver/Drv.h"
#include "pages/DriverRefusal.h"
#include "res/Strings.h"
#include "res/resource.h"
#include "ui/ListCtrlEx.h"
#include "ui/TextField.h"

#include <QLabel>
#include <QScopedValueRollback>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

// One list column: the string id of its heading and its width in pixels.
struct Column {
    unsigned headingId;
    int widthPx;
};

// Column 0 holds the device name; columns 1 to 4 follow kPlugs in order, matching the cells
// RefreshStreamList appends.
constexpr Column kColumns[] = {
    {IDS_COL_DEVICE_NAME, 140},
    {IDS_COL_AUDIO_OUT_PLUG, 90},
    {IDS_COL_AUDIO_IN_PLUG, 90},
    {IDS_COL_SYNCH_OUT_PLUG, 90},
    {IDS_COL_SYNCH_IN_PLUG, 90},
};

// Rates the page names by their digits; any other is "unknown".
constexpr std::uint32_t kNamedRates[] = {32000, 44100, 48000, 88200, 96000, 176400, 192000};

// Example: 44100 gives "44100"; 22050 is not in kNamedRates and gives the unknown-rate string.
QString SamplingRateName(std::uint32_t rate)
{
    if (std::find(std::begin(kNamedRates), std::end(kNamedRates), rate) != std::end(kNamedRates))
        return QString::number(rate);
    return LoadResString(IDS_UNKNOWN_SAMPLING_RATE);
}

} // namespace

// Pointers to members let one loop read the four plugs of a single stream record through
// info.*plug.plug.
const CDlgPgStreams::PlugField CDlgPgStreams::kPlugs[4] = {
    {&_ZAV_USB_STREAM_INFO::AudioOutPlug, IDS_PLUG_AUDIO_OUT},
    {&_ZAV_USB_STREAM_INFO::AudioInPlug, IDS_PLUG_AUDIO_IN},
    {&_ZAV_USB_STREAM_INFO::SynchOutPlug, IDS_PLUG_SYNCH_OUT},
    {&_ZAV_USB_STREAM_INFO::SynchInPlug, IDS_PLUG_SYNCH_IN},
};

CDlgPgStreams::CDlgPgStreams()
    : CDialogPage(IDD_PG_STREAMS)
{
}

CDlgPgStreams::~CDlgPgStreams() = default;

bool CDlgPgStreams::OnInitDialog()
{
    m_lstStreams = dynamic_cast<CListCtrlEx*>(GetDlgItem(IDC_STREAM_LIST));

    CDialogPage::OnInitDialog();
    for (std::size_t i = 0; i < std::size(kColumns); ++i)
        m_lstStreams->InsertColumn(static_cast<int>(i), LoadResString(kColumns[i].headingId), kColumns[i].widthPx);
    // With single selection, GetFirstSelectedItem returns the one selected row.
    m_lstStreams->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lstStreams->SetExtendedStyle(CListCtrlEx::LVS_EX_GRIDLINES | CListCtrlEx::LVS_EX_HEADERDRAGDROP
                                   | CListCtrlEx::LVS_EX_FULLROWSELECT);
    connect(m_lstStreams, &CListCtrlEx::itemSelectionChanged, this, &CDlgPgStreams::OnItemChangedStreamList);
    return true;
}

void CDlgPgStreams::DoDataExchange(bool save)
{
    // Nothing is read back into m_strStreamDetails.
    if (save)
        return; // the details are read-only text
    if (auto* details = DlgItem<QLabel>(IDC_STREAM_DETAILS))
        details->setText(m_strStreamDetails);
}

void CDlgPgStreams::Refresh()
{
    if (!m_lstStreams)
        return; // the page's window does not exist yet
    RefreshStreamList();
}

void CDlgPgStreams::OnShowWindow(bool show)
{
    // The list is re-read each time the page is shown, so it reflects the driver's current
    // streams.
    CDialogPage::OnShowWindow(show);
    if (show && m_lstStreams)
        RefreshStreamList();
}

void CDlgPgStreams::RefreshStreamList()
{
    const QScopedValueRollback<bool> updating(m_bUpdating, true);
    // Cleared first: the rebuilt list has no selection to describe, and m_bUpdating keeps
    // OnItemChangedStreamList from rebuilding the details.
    m_strStreamDetails.clear();
    // A partly read device list is not shown at all: rows would be missing
    // without a trace.
    std::vector<CListCtrlEx::SItem> rows;
    if (g_Drv.RefreshDevices() == 0) {
        rows.reserve(g_Drv.m_DeviceProperties.size());
        for (std::size_t i = 0; i < g_Drv.m_DeviceProperties.size(); ++i) {
            const _ZAV_USB_DEVICE_PROPERTIES& device = *g_Drv.m_DeviceProperties[i];
            CListCtrlEx::SItem row{{TextFromField(device.DeviceName)}, i};
            _ZAV_USB_STREAM_INFO info{};
            // When the stream read fails, the row holds only the device name and its plug cells
            // stay empty.
            if (g_Drv.GetStreamInfo(&device.DeviceId, &info) == 0) {
                for (const PlugField& plug : kPlugs)
                    row.texts.append(FormatPlugState(info.*plug.plug));
            }
            rows.push_back(std::move(row));
        }
    }
    m_lstStreams->SetItems(rows);
    // Pushes the cleared details into the label, since the selection handler is muted during the
    // rebuild.
    DoDataExchange(false);
}

void CDlgPgStreams::OnItemChangedStreamList()
{
    if (m_bUpdating)
        return;
    m_strStreamDetails.clear();

    // The details are read fresh from the driver for the selected device, not taken from the
    // list's cells.
    const int row = m_lstStreams->GetFirstSelectedItem();
    // The row's index was taken when the list was built; another page may
    // have re-read the devices since, so it is checked before use.
    const std::uintptr_t index = row >= 0 ? m_lstStreams->GetItemData(row) : 0;
    // With no selection or a stale index the details stay empty.
    if (row >= 0 && index < g_Drv.m_DeviceProperties.size()) {
        _ZAV_USB_STREAM_INFO info{};
        if (g_Drv.GetStreamInfo(&g_Drv.m_DeviceProperties[index]->DeviceId, &info) == 0) {
            QStringList lines;
            for (const PlugField& plug : kPlugs)
                lines << FormatPlugDetails(info.*plug.plug, LoadResString(plug.titleId));
            // One line per plug in kPlugs order; a plug in neither state gives an empty line.
            m_strStreamDetails = lines.join(QLatin1Char('\n'));
        }
    }
    DoDataExchange(false);
}

// Connected shows the stream number, failed shows a fixed text, and any other state leaves the
// cell empty.
QString CDlgPgStreams::FormatPlugState(const _ZAV_USB_PLUG_INFO& plug)
{
    switch (plug.PlugState) {
    case zav::kPlugStateConnected:
        return FormatResString(IDS_CONNECTED_STREAM_FORMAT, {static_cast<unsigned>(plug.StreamNumber)});
    case zav::kPlugStateFailed:
        return LoadResString(IDS_CONNECT_FAILED);
    default:
        return {};
    }
}

QString CDlgPgStreams::FormatPlugDetails(const _ZAV_USB_PLUG_INFO& plug, const QString& title)
{
    switch (plug.PlugState) {
    case zav::kPlugStateConnected:
        // The stream number is unsigned, as in the list cell; a signed
        // conversion would show large numbers as negative.
        return FormatResString(IDS_PLUG_CONNECTED_FORMAT,
                               {title, static_cast<unsigned>(plug.StreamNumber),
                                FormatSamplingRates(plug.SamplingRates, plug.SamplingRateCount, plug.CurrentSamplingRate)});
    case zav::kPlugStateFailed:
        return FormatResString(IDS_PLUG_FAILED_FORMAT, {title, FormatDriverStatus(plug.PlugStatus)});
    default:
        return {};
    }
}

QString CDlgPgStreams::FormatSamplingRates(const std::uint32_t (&rates)[zav::kMaxSamplingRates],
                                           std::uint32_t count, std::uint32_t currentRate)
{
    QString list;
    // The driver's count goes through zav::ClampCount with the array's size before any entry is
    // indexed.
    const std::uint32_t listed = zav::ClampCount(count, zav::kMaxSamplingRates);
    for (std::uint32_t i = 0; i < listed; ++i) {
        // Every entry equal to the current rate is bracketed. Example: rates 44100 and 48000 with
        // 48000 current give "44100  [48000]  ". A current rate not in the list marks nothing.
        const bool current = rates[i] == currentRate;
        if (current)
            list += QLatin1Char('[');
        list += SamplingRateName(rates[i]);
        if (current)
            list += QLatin1Char(']');
        list += QStringLiteral("  ");
    }
    return FormatResString(IDS_SUPPORTED_SAMPLING_RATES, {list});
}

QString CDlgPgStreams::FormatDriverStatus(std::uint32_t status)
{
    // Combines the error-code label, the status number and DriverStatusText's text for it.
    return FormatResString(IDS_DRIVER_STATUS_FORMAT,
                           {LoadResString(IDS_ERROR_CODE), static_cast<unsigned>(status), DriverStatusText(status)});
}
