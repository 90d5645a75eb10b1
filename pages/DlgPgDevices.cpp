// SPDX-License-Identifier: GPL-2.0-or-later
#include "pages/DlgPgDevices.h"

#include "driver/Drv.h"
#include "pages/DriverRefusal.h"
#include "pages/FitStaticText.h"
#include "pages/SubDlgDeviceNameEdit.h"
#include "res/Strings.h"
#include "res/resource.h"
#include "ui/ListCtrlEx.h"
#include "ui/MessageBox.h"
#include "ui/PageHost.h"
#include "ui/TextField.h"

#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>

#include <vector>

namespace {

// Widths in pixels of the device name and serial number columns, passed to InsertColumn.
constexpr int kDeviceNameWidth = 235;
constexpr int kSerialNumberWidth = 220;
// The host's status pane that ShowDeviceCount writes the connected-device count into.
constexpr int kDeviceCountPane = 1;

} // namespace

CDlgPgDevices::CDlgPgDevices()
    : CDialogPage(IDD_PG_DEVICES)
{
}

CDlgPgDevices::~CDlgPgDevices() = default;

// The six controls are looked up before anything else: if one is missing, the page returns false
// before the base class is initialised and before any signal is connected.
bool CDlgPgDevices::OnInitDialog()
{
    m_wndHint = DlgItem<QLabel>(IDC_RANKING_HINT);
    m_btnUp = DlgItem<QPushButton>(IDC_DEVICE_UP);
    m_btnDown = DlgItem<QPushButton>(IDC_DEVICE_DOWN);
    m_btnApply = DlgItem<QPushButton>(IDC_DEVICES_APPLY);
    m_btnEditName = DlgItem<QPushButton>(IDC_EDIT_DEVICE_NAME);
    m_lstDevices = dynamic_cast<CListCtrlEx*>(GetDlgItem(IDC_DEVICE_LIST));
    if (!m_wndHint || !m_btnUp || !m_btnDown || !m_btnApply || !m_btnEditName || !m_lstDevices)
        return false;

    CDialogPage::OnInitDialog();

    m_lstDevices->InsertColumn(0, LoadResString(IDS_COL_DEVICE_NAME), kDeviceNameWidth);
    m_lstDevices->InsertColumn(1, LoadResString(IDS_COL_SERIAL_NUMBER), kSerialNumberWidth);
    m_lstDevices->SetExtendedStyle(CListCtrlEx::LVS_EX_GRIDLINES | CListCtrlEx::LVS_EX_HEADERDRAGDROP
                                  | CListCtrlEx::LVS_EX_FULLROWSELECT);

    // Selection changes from the user reach UpdateControls through OnItemChanged; changes made
    // while m_bUpdating is set are dropped there.
    connect(m_lstDevices, &CListCtrlEx::itemSelectionChanged, this, &CDlgPgDevices::OnItemChanged);
    connect(m_lstDevices, &CListCtrlEx::itemDoubleClicked, this, &CDlgPgDevices::OnEditDeviceName);
    connect(m_btnEditName, &QPushButton::clicked, this, &CDlgPgDevices::OnEditDeviceName);
    connect(m_btnUp, &QPushButton::clicked, this, [this] { OnMove(true); });
    connect(m_btnDown, &QPushButton::clicked, this, [this] { OnMove(false); });
    connect(m_btnApply, &QPushButton::clicked, this, &CDlgPgDevices::ApplyRanking);

    m_strHint = LoadResString(IDS_RANKING_HINT);
    // Apply starts disabled: no move has been made on a freshly opened page.
    m_bRankingMoved = false;
    FillList();
    DoDataExchange(false);
    // Called after DoDataExchange has put the loaded hint into the label, so the label is fitted
    // to that text.
    FitStaticText(m_wndHint);
    return true;
}

void CDlgPgDevices::DoDataExchange(bool save)
{
    if (!m_wndHint)
        return;
    if (save)
        m_strHint = m_wndHint->text();
    else
        m_wndHint->setText(m_strHint);
}

void CDlgPgDevices::Refresh()
{
    FillList();
}

void CDlgPgDevices::FillList()
{
    // The view may pass on a driver notification before the page's window exists.
    if (!m_lstDevices)
        return;
    {
        // The rollback keeps OnItemChanged quiet while rows are replaced; UpdateControls runs once
        // after this scope ends, when the flag is back to false.
        const QScopedValueRollback<bool> updating(m_bUpdating, true);
        // The selection is kept by row position, not by device: with row 3 selected and only 2
        // rows after the refill, nothing is selected.
        const int selected = m_lstDevices->GetFirstSelectedItem();
        std::vector<CListCtrlEx::SItem> rows;
        // When the driver read fails, rows stays empty and SetItems clears the list.
        if (g_Drv.RefreshDevices() == 0) {
            const auto& devices = g_Drv.m_DeviceProperties;
            rows.reserve(devices.size());
            for (std::size_t i = 0; i < devices.size(); ++i) {
                // Null records get no row, so a row's item data (the cache index i) can differ
                // from its row number.
                if (devices[i])
                    rows.push_back({{TextFromField(devices[i]->DeviceName), TextFromField(devices[i]->SerialNumber)}, i});
            }
        }
        // Replacing the rows drops a moved but unapplied order; m_bRankingMoved is not reset here.
        m_lstDevices->SetItems(rows);
        if (selected >= 0 && selected < m_lstDevices->GetItemCount())
            m_lstDevices->SelectItem(selected);
    }
    UpdateControls();
    ShowDeviceCount();
}

void CDlgPgDevices::ShowDeviceCount()
{
    CPageHost* host = CPageHost::Active();
    if (!host)
        return;
    // The cache's count, also when its refresh failed part-way and fewer rows are shown.
    const int count = static_cast<int>(g_Drv.m_DeviceProperties.size());
    host->SetStatusPaneText(kDeviceCountPane, FormatResString(IDS_DEVICES_CONNECTED, {count}));
}

// Example: 3 rows with row 2 selected gives Up enabled and Down disabled. The hint shows only when
// a move is possible, so it needs a selection and at least two rows. Apply follows m_bRankingMoved
// alone.
void CDlgPgDevices::UpdateControls()
{
    if (!m_lstDevices)
        return;
    const int rows = m_lstDevices->GetItemCount();
    const int selected = m_lstDevices->GetFirstSelectedItem();
    const bool hasSelection = selected >= 0;
    const bool canMoveUp = hasSelection && selected > 0;
    const bool canMoveDown = hasSelection && selected < rows - 1;

    m_btnEditName->setEnabled(hasSelection);
    m_btnUp->setEnabled(canMoveUp);
    m_btnDown->setEnabled(canMoveDown);
    m_btnApply->setEnabled(m_bRankingMoved);
    m_wndHint->setVisible(canMoveUp || canMoveDown);
}

void CDlgPgDevices::OnItemChanged()
{
    if (!m_bUpdating)
        UpdateControls();
}

// The button and a double-click share this path; the row's item data is passed on as the cache
// index.
void CDlgPgDevices::OnEditDeviceName()
{
    const int selected = m_lstDevices->GetFirstSelectedItem();
    if (selected >= 0)
        EditDeviceName(m_lstDevices->GetItemData(selected));
}

void CDlgPgDevices::OnMove(bool up)
{
    if (m_lstDevices->GetFirstSelectedItem() >= 0)
        MoveSelected(up);
}

void CDlgPgDevices::MoveSelected(bool up)
{
    if (!m_lstDevices)
        return;
    const int selected = m_lstDevices->GetFirstSelectedItem();
    if (selected < 0)
        return;
    const std::uintptr_t index = m_lstDevices->GetItemData(selected);
    const auto& devices = g_Drv.m_DeviceProperties;
    // The index was taken when the row was filled, so it is checked against the cache as it is
    // now.
    if (index >= devices.size()) {
        ReportInvalidArgument(this);
        return;
    }
    const _ZAV_USB_DEVICE_PROPERTIES* device = devices[index].get();
    if (!device)
        return;

    const int rows = m_lstDevices->GetItemCount();
    // At an edge the target stays the selected row: the row is taken and put back in place, and
    // the move still counts.
    int target = selected;
    if (up && selected > 0)
        target = selected - 1;
    else if (!up && selected < rows - 1)
        target = selected + 1;

    {
        const QScopedValueRollback<bool> updating(m_bUpdating, true);
        // takeTopLevelItem hands the item to the caller, so it is deleted here.
        delete m_lstDevices->takeTopLevelItem(selected);
        // The row is rebuilt from the cache record and keeps the same cache index as item data.
        const int row = m_lstDevices->InsertItem(target, TextFromField(device->DeviceName));
        m_lstDevices->SetItemText(row, 1, TextFromField(device->SerialNumber));
        m_lstDevices->SetItemData(row, index);
        m_lstDevices->SelectItem(row);
    }
    m_bRankingMoved = true;
    UpdateControls();
}

// Example: rows showing B, A, C store Ranking 0 on B, 1 on A and 2 on C. Rows whose record is null
// keep their old ranking.
void CDlgPgDevices::ApplyRanking()
{
    if (!m_lstDevices)
        return;
    auto& devices = g_Drv.m_DeviceProperties;
    const int rows = m_lstDevices->GetItemCount();
    // Every row is checked before the first ranking is stored, so a stale row
    // leaves the cache as it was.
    for (int row = 0; row < rows; ++row) {
        if (m_lstDevices->GetItemData(row) >= devices.size()) {
            ReportInvalidArgument(this);
            return;
        }
    }
    for (int row = 0; row < rows; ++row) {
        if (auto& device = devices[m_lstDevices->GetItemData(row)])
            device->Ranking = static_cast<std::uint32_t>(row);
    }
    // A failed write leaves the driver's order, which the refill below shows.
    const std::uint32_t status = g_Drv.ApplyDevices();
    // The refill comes before the refusal message, so the message appears over the order the
    // driver reports.
    FillList();
    if (status != 0)
        ReportRefusal(IDS_REFUSED_DEVICE_RANKING, status);
    if (CPageHost* host = CPageHost::Active())
        host->RefreshChannelPages();
    // Reset after the refill, so Apply is disabled whatever the driver answered.
    m_bRankingMoved = false;
    UpdateControls();
}

void CDlgPgDevices::EditDeviceName(std::uintptr_t index)
{
    const auto& devices = g_Drv.m_DeviceProperties;
    if (index >= devices.size()) {
        ReportInvalidArgument(this);
        return;
    }
    if (!devices[index])
        return;

    // The dialog edits a copy: a refresh during its modal loop replaces the cache's records.
    _ZAV_USB_DEVICE_PROPERTIES record = *devices[index];
    // Owned by the main window: a window manager keeps it above the panel
    // and centres it there.
    CSubDlgDeviceNameEdit dialog(&record, window());
    // On cancel nothing is written and the list is not refilled.
    if (RunModal(dialog) != IDOK)
        return;

    // A refused name leaves the driver's, which the refill below shows.
    const std::uint32_t status = g_Drv.SetDeviceProperties(&record);
    FillList();
    if (status != 0)
        ReportRefusal(IDS_REFUSED_DEVICE_NAME, status);
    if (CPageHost* host = CPageHost::Active())
        host->RefreshChannelPages();
}
