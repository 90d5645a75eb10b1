// SPDX-License-Identifier: GPL-2.0-or-later
// The Streams page: the state of the four isochronous plugs of every device,
// with the selected device's plugs described in full below the list.
#pragma once

#include "driver/control_interface.h"
#include "ui/DialogPage.h"

#include <QString>

#include <cstdint>

class CListCtrlEx;

class CDlgPgStreams : public CDialogPage {
public:
    CDlgPgStreams();
    ~CDlgPgStreams() override;

    // Rebuilds the list from the driver; the selection and the details go.
    void Refresh() override;

    // The four plugs in column order, each with its title for the details.
    struct PlugField {
        _ZAV_USB_PLUG_INFO _ZAV_USB_STREAM_INFO::*plug;
        unsigned titleId;
    };
    static const PlugField kPlugs[4];

    // The texts of the page, from their arguments and the string table alone.
    static QString FormatPlugState(const _ZAV_USB_PLUG_INFO& plug);
    static QString FormatPlugDetails(const _ZAV_USB_PLUG_INFO& plug, const QString& title);
    static QString FormatSamplingRates(const std::uint32_t (&rates)[zav::kMaxSamplingRates],
                                       std::uint32_t count, std::uint32_t currentRate);
    static QString FormatDriverStatus(std::uint32_t status);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    void OnShowWindow(bool show) override;

private:
    void RefreshStreamList();
    void OnItemChangedStreamList();

    CListCtrlEx* m_lstStreams = nullptr;
    QString m_strStreamDetails;
    bool m_bUpdating = false; // set while the list is rebuilt from the driver
};
