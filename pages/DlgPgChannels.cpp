// SPDX-License-Identifier: GPL-2.0-or-later
#include "pages/DlgPgChannels.h"

#include "pages/DriverRefusal.h"
#include "pages/FitStaticText.h"
#include "pages/SubDlgChannelNameEdit.h"
#include "res/Strings.h"
#include "res/resource.h"
#include "ui/ListCtrlEx.h"
#include "ui/MessageBox.h"
#include "ui/PageHost.h"
#include "ui/TextField.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include <array>
#include <vector>

namespace {

constexpr int kDeviceNameColumn = 0;
constexpr int kChannelNameColumn = 1;
constexpr int kAsioNameColumn = 2;
constexpr std::array<int, 3> kColumnWidths{160, 160, 180};
// This limit counts characters, not UTF-16 code units; FirstCharacters enforces it.
constexpr int kAsioNameMaxCharacters = 32;

// The first `count` characters of `text`; a surrogate pair counts as one
// character and is never split.
QString FirstCharacters(const QString& text, int count)
{
    qsizetype end = 0;
    for (int n = 0; n < count && end < text.size(); ++n) {
        // A high surrogate counts as a pair only when a low surrogate follows it, so a lone
        // surrogate is one character. For example, "a😀b" is 4 code units, and a count of 2 stops
        // at end 3, giving "a😀".
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

} // namespace

CDlgPgChannels::CDlgPgChannels(bool outputs)
    : CDialogPage(IDD_PG_CHANNELS)
    , m_bOutputPage(outputs)
{
}

CDlgPgChannels::~CDlgPgChannels() = default;

// Returns a reference into the driver object's shared cache, not a copy. RefreshChannels rewrites
// that array in place, so indices taken from it hold only until the next refresh.
CRecordArray<_ZAV_USB_CHANNEL_PROPERTIES>& CDlgPgChannels::Channels() const
{
    return m_bOutputPage ? g_Drv.m_OutputChannels : g_Drv.m_InputChannels;
}

bool CDlgPgChannels::OnInitDialog()
{
    m_chkIncludeDeviceName = DlgItem<QCheckBox>(IDC_INCLUDE_DEVICE_NAME);
    m_edtHardwareName = DlgItem<QLineEdit>(IDC_HARDWARE_NAME);
    m_lblHardwareName = DlgItem<QLabel>(IDC_HARDWARE_NAME_LABEL);
    m_btnEditName = DlgItem<QPushButton>(IDC_EDIT_CHANNEL_NAME);
    // A control of another type casts to null, which makes initialisation fail below.
    m_lstChannels = dynamic_cast<CListCtrlEx*>(GetDlgItem(IDC_CHANNEL_LIST));
    // Returning here skips the base initialisation and leaves no signal connected.
    if (!m_chkIncludeDeviceName || !m_edtHardwareName || !m_lblHardwareName || !m_btnEditName || !m_lstChannels)
        return false;

    CDialogPage::OnInitDialog();

    m_lstChannels->InsertColumn(kDeviceNameColumn, LoadResString(IDS_COL_DEVICE_NAME), kColumnWidths[0]);
    m_lstChannels->InsertColumn(kChannelNameColumn, LoadResString(IDS_COL_CHANNEL_NAME), kColumnWidths[1]);
    m_lstChannels->InsertColumn(kAsioNameColumn, LoadResString(IDS_COL_ASIO_DISPLAY_NAME), kColumnWidths[2]);
    m_lstChannels->SetExtendedStyle(CListCtrlEx::LVS_EX_GRIDLINES | CListCtrlEx::LVS_EX_HEADERDRAGDROP
                                  | CListCtrlEx::LVS_EX_FULLROWSELECT);

    connect(m_chkIncludeDeviceName, &QCheckBox::clicked, this, &CDlgPgChannels::OnIncludeDeviceNameClicked);
    connect(m_lstChannels, &CListCtrlEx::itemSelectionChanged, this, &CDlgPgChannels::OnItemChanged);
    connect(m_lstChannels, &CListCtrlEx::itemDoubleClicked, this, &CDlgPgChannels::OnEditChannelName);
    connect(m_btnEditName, &QPushButton::clicked, this, &CDlgPgChannels::OnEditChannelName);

    // Without an answer the box keeps its unchecked start.
    if (g_Drv.GetAsioNameMode(&g_Drv.m_AsioNameMode) == 0)
        m_nIncludeDeviceName = g_Drv.m_AsioNameMode != 0 ? 1 : 0;
    // The list is filled after the name mode is read, so the ASIO column is composed with the
    // right setting from the start.
    FillList();
    DoDataExchange(false);
    FitStaticText(m_lblHardwareName);
    return true;
}

void CDlgPgChannels::DoDataExchange(bool save)
{
    // Before OnInitDialog the control pointers are null, so there is nothing to exchange.
    if (!m_chkIncludeDeviceName)
        return;
    if (save) {
        m_nIncludeDeviceName = m_chkIncludeDeviceName->isChecked() ? 1 : 0;
        m_strHardwareName = m_edtHardwareName->text();
        return;
    }
    // The guard makes handlers that test m_bUpdating ignore any signal raised while the controls
    // are being set from the members.
    const QScopedValueRollback<bool> updating(m_bUpdating, true);
    m_chkIncludeDeviceName->setChecked(m_nIncludeDeviceName != 0);
    m_edtHardwareName->setText(m_strHardwareName);
}

void CDlgPgChannels::Refresh()
{
    FillList();
}

void CDlgPgChannels::FillList()
{
    // The view may pass on a driver notification before the page's window exists.
    if (!m_lstChannels)
        return;
    {
        // The guard spans the rebuild and the reselect, so OnItemChanged ignores the selection
        // changes they cause. UpdateSelectionInfo then runs once, after the scope ends.
        const QScopedValueRollback<bool> updating(m_bUpdating, true);
        // The selection is kept by row position, not by channel. If a row above it disappears, the
        // same position picks the next channel.
        const int selected = m_lstChannels->GetFirstSelectedItem();
        auto& channels = Channels();
        std::vector<CListCtrlEx::SItem> rows;
        // When the refresh fails, rows stays empty and SetItems clears the list.
        if (g_Drv.RefreshChannels(channels, m_bOutputPage) == 0) {
            rows.reserve(channels.size());
            for (std::size_t i = 0; i < channels.size(); ++i) {
                if (!channels[i])
                    continue;
                // The device name is read fresh for every row; a channel whose
                // device cannot be read gets no row, and the rows after it keep
                // their own cache indices.
                const std::uint32_t deviceId = channels[i]->DeviceId;
                _ZAV_USB_DEVICE_PROPERTIES device{};
                if (g_Drv.GetDeviceProperties(&deviceId, &device) != 0)
                    continue;
                const QString deviceName = TextFromField(device.DeviceName);
                const QString channelName = TextFromField(channels[i]->ChannelName);
                // The item data is i, the cache index, not the row number. For example, if record
                // 1 is empty, row 1 carries 2.
                rows.push_back({{deviceName, channelName, AsioDisplayName(deviceName, channelName, m_nIncludeDeviceName != 0)}, i});
            }
        }
        m_lstChannels->SetItems(rows);
        // The old position is reselected only if it still lies within the new row count.
        if (selected >= 0 && selected < m_lstChannels->GetItemCount())
            m_lstChannels->SelectItem(selected);
    }
    UpdateSelectionInfo();
}

void CDlgPgChannels::ComposeAsioDisplayNames()
{
    if (!m_lstChannels)
        return;
    // The names are rebuilt from the texts already in the list, with no driver read, so a change
    // of mode needs no refresh.
    const int rows = m_lstChannels->GetItemCount();
    for (int row = 0; row < rows; ++row) {
        m_lstChannels->SetItemText(row, kAsioNameColumn,
                                   AsioDisplayName(m_lstChannels->GetItemText(row, kDeviceNameColumn),
                                                   m_lstChannels->GetItemText(row, kChannelNameColumn),
                                                   m_nIncludeDeviceName != 0));
    }
}

// For example, device "Mixer" and channel "Out 1" with the device included give "Mixer - Out 1".
// Longer results are cut to 32 characters.
QString CDlgPgChannels::AsioDisplayName(const QString& deviceName, const QString& channelName,
                                        bool includeDeviceName)
{
    QString text;
    if (includeDeviceName)
        text = deviceName + QStringLiteral(" - ");
    text += channelName;
    // No more code units than characters allowed: nothing to count.
    if (text.size() <= kAsioNameMaxCharacters)
        return text;
    return FirstCharacters(text, kAsioNameMaxCharacters);
}

void CDlgPgChannels::UpdateSelectionInfo()
{
    if (!m_lstChannels)
        return;
    QString text;
    const int selected = m_lstChannels->GetFirstSelectedItem();
    const bool hasSelection = selected >= 0;
    if (hasSelection) {
        const std::uintptr_t index = m_lstChannels->GetItemData(selected);
        const auto& channels = Channels();
        // A refresh may have shrunk the cache since the row was filled. An index past its end is
        // reported, and the controls keep their previous state.
        if (index >= channels.size()) {
            ReportInvalidArgument(this);
            return;
        }
        if (channels[index])
            text = QLatin1Char(' ') + TextFromField(channels[index]->HardwareName);
    }
    m_btnEditName->setEnabled(hasSelection);
    m_lblHardwareName->setEnabled(hasSelection);
    m_edtHardwareName->setEnabled(hasSelection);
    // With no selection the hardware name is cleared and its controls are disabled.
    m_strHardwareName = text;
    DoDataExchange(false);
}

void CDlgPgChannels::OnItemChanged()
{
    if (!m_bUpdating)
        UpdateSelectionInfo();
}

void CDlgPgChannels::SetIncludeDeviceName(int include)
{
    m_nIncludeDeviceName = include;
    DoDataExchange(false);
}

void CDlgPgChannels::OnIncludeDeviceNameClicked()
{
    if (m_bUpdating)
        return;
    // Copies the box's state into m_nIncludeDeviceName.
    DoDataExchange(true);
    int include = m_nIncludeDeviceName;
    // The old cached mode is kept for the case where the write is refused and the driver's mode
    // cannot be read back.
    const std::uint32_t kept = g_Drv.m_AsioNameMode;
    g_Drv.m_AsioNameMode = static_cast<std::uint32_t>(include);
    const std::uint32_t status = g_Drv.SetAsioNameMode(&g_Drv.m_AsioNameMode);
    if (status != 0) {
        // Both pages show the mode the driver kept; without an answer the
        // box shows what a failed read at the start shows: unchecked.
        std::uint32_t mode = 0;
        const bool read = g_Drv.GetAsioNameMode(&mode) == 0;
        g_Drv.m_AsioNameMode = read ? mode : kept;
        // After a refusal the box follows the driver's actual mode, not the click.
        include = read && mode != 0 ? 1 : 0;
        ReportRefusal(IDS_REFUSED_ASIO_NAME_MODE, status);
    }

    CPageHost* host = CPageHost::Active();
    CDlgPgChannels* const pages[] = {host ? host->InputChannelsPage() : nullptr,
                                     host ? host->OutputChannelsPage() : nullptr};
    // A page counts as hosted only if it is one of the active host's two channel pages.
    const bool hosted = pages[0] == this || pages[1] == this;
    if (!hosted) {
        // Not (or no longer) hosted: this page's own names still follow its box.
        SetIncludeDeviceName(include);
        ComposeAsioDisplayNames();
        return;
    }
    // Both pages get the new mode before either recomposes, so input and output names change
    // together.
    for (CDlgPgChannels* page : pages) {
        if (page)
            page->SetIncludeDeviceName(include);
    }
    for (CDlgPgChannels* page : pages) {
        if (page)
            page->ComposeAsioDisplayNames();
    }
}

void CDlgPgChannels::OnEditChannelName()
{
    // Without a selection nothing happens, whether the call came from the button or a
    // double-click.
    const int selected = m_lstChannels->GetFirstSelectedItem();
    if (selected >= 0)
        EditChannelName(m_lstChannels->GetItemData(selected));
}

void CDlgPgChannels::EditChannelName(std::uintptr_t index)
{
    const auto& channels = Channels();
    // The index comes from the row's item data and is checked against the cache as it stands now.
    if (index >= channels.size()) {
        ReportInvalidArgument(this);
        return;
    }
    if (!channels[index])
        return;

    // The dialog edits a copy: a refresh during its modal loop replaces the cache's records.
    _ZAV_USB_CHANNEL_PROPERTIES record = *channels[index];
    // Owned by the main window: a window manager keeps it above the panel
    // and centres it there.
    CSubDlgChannelNameEdit dialog(&record, window());
    // Cancelling leaves the driver and the list untouched.
    if (RunModal(dialog) != IDOK)
        return;

    // A refused name leaves the driver's, which the refill below shows.
    const std::uint32_t status = g_Drv.SetChannelProperties(&record);
    // The refill runs whether or not the driver took the name, so the list shows the name the
    // driver actually holds.
    FillList();
    if (status != 0)
        ReportRefusal(IDS_REFUSED_CHANNEL_NAME, status);
}
