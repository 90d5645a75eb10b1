// SPDX-License-Identifier: GPL-2.0-or-later
// A Channels page: the input or the output channels of all devices, with
// their names and ASIO display names.
#pragma once

#include "driver/Drv.h"
#include "ui/DialogPage.h"

#include <QString>

#include <cstdint>

class CListCtrlEx;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDlgPgChannels : public CDialogPage {
public:
    explicit CDlgPgChannels(bool outputs);
    ~CDlgPgChannels() override;

    void Refresh() override;

    void FillList();
    // Column 2 of every row from columns 0 and 1 and the include setting.
    void ComposeAsioDisplayNames();
    // The one place that derives the hardware name and the enabled state of
    // the selection-dependent controls.
    void UpdateSelectionInfo();
    // `index` is a row's item data: an index into this direction's channel records.
    void EditChannelName(std::uintptr_t index);

    // Shows the include setting without writing it (the other page has written it).
    void SetIncludeDeviceName(int include);
    bool IsOutputPage() const { return m_bOutputPage; }

    // A channel's ASIO display name as column 2 shows it: the channel name,
    // after the device name when it is included, cut to the characters ASIO
    // programs show.
    static QString AsioDisplayName(const QString& deviceName, const QString& channelName, bool includeDeviceName);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;

private:
    CRecordArray<_ZAV_USB_CHANNEL_PROPERTIES>& Channels() const;
    void OnItemChanged();
    void OnIncludeDeviceNameClicked();
    void OnEditChannelName();

    QCheckBox* m_chkIncludeDeviceName = nullptr;
    QLineEdit* m_edtHardwareName = nullptr;
    QLabel* m_lblHardwareName = nullptr;
    QPushButton* m_btnEditName = nullptr;
    CListCtrlEx* m_lstChannels = nullptr;
    int m_nIncludeDeviceName = 0;
    QString m_strHardwareName;
    const bool m_bOutputPage;
    bool m_bUpdating = false; // set while controls are filled, so nothing is written back
};
