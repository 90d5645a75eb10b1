// SPDX-License-Identifier: GPL-2.0-or-later
// The Devices page: the connected devices with their names and serial
// numbers, renaming, and the device ranking.
#pragma once

#include "ui/DialogPage.h"

#include <QString>

#include <cstdint>

class CListCtrlEx;
class QLabel;
class QPushButton;

class CDlgPgDevices : public CDialogPage {
public:
    CDlgPgDevices();
    ~CDlgPgDevices() override;

    // Rebuilds the list from the driver; an order moved but not applied is
    // dropped, while Apply stays as it was.
    void Refresh() override;

    void FillList();
    // The one place that derives the enabled state of the page's controls.
    void UpdateControls();
    void MoveSelected(bool up);
    // Writes the list order as the devices' ranking.
    void ApplyRanking();
    // `index` is a row's item data: an index into the cache's device records.
    void EditDeviceName(std::uintptr_t index);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;

private:
    void OnItemChanged();
    void OnEditDeviceName();
    void OnMove(bool up);
    void ShowDeviceCount();

    QLabel* m_wndHint = nullptr;
    QPushButton* m_btnUp = nullptr;
    QPushButton* m_btnDown = nullptr;
    QPushButton* m_btnApply = nullptr;
    QPushButton* m_btnEditName = nullptr;
    CListCtrlEx* m_lstDevices = nullptr;
    QString m_strHint;
    bool m_bRankingMoved = false; // a move not yet applied: enables Apply
    bool m_bUpdating = false;     // set while rows are rebuilt, so item changes are ignored
};
