// SPDX-License-Identifier: GPL-2.0-or-later
// The Synchronisation page: sampling-rate selection mode, sampling rate and
// clock source, each group applied on its own; the clock-master group is
// read from the driver but never shown.
#pragma once

#include "ui/DialogPage.h"

#include <QString>

#include <cstdint>

class QComboBox;
class QPushButton;
class QRadioButton;

class DlgPgSync : public CDialogPage {
public:
    DlgPgSync();
    ~DlgPgSync() override;

    // Re-reads every group from the driver; changes not yet applied are dropped.
    void Refresh() override;

    // A sampling rate as the page lists it, in kilohertz with one decimal.
    static QString FormatSamplingRate(std::uint32_t rate);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;

private:
    void RefreshSelectionMode();
    void RefreshClockMaster();
    void FillSampleRates();
    void FillClockSources();
    // After a refused write: the driver's value of that one control again.
    void ReadBackSamplingRate();
    void ReadBackClockSource();
    // Index 0 or 1 checks that button of the group; -1 checks none and
    // disables the group.
    void SetSelectionModeRadio(int index);
    void SetClockMasterRadio(int index);
    // The one place that derives every control's enabled state.
    void UpdateControls();

    void OnApplySelectionMode();
    void OnApplySamplingRate();
    void OnApplyClockSource();
    void OnApplyClockMaster();

    QPushButton* m_btnApplySamplingRate = nullptr;
    QPushButton* m_btnApplyClockMaster = nullptr;
    QComboBox* m_cbSamplingRate = nullptr;
    QComboBox* m_cbClockSource = nullptr;
    QRadioButton* m_rbPcClockMaster = nullptr;
    QRadioButton* m_rbDeviceClockMaster = nullptr;
    int m_nClockMasterRadio = -1;
    QPushButton* m_btnApplySelectionMode = nullptr;
    QRadioButton* m_rbAutomaticMode = nullptr;
    QRadioButton* m_rbManualMode = nullptr;
    int m_nSelectionModeRadio = -1;
    QPushButton* m_btnApplyClockSource = nullptr;

    // A group is "changed" from the user's choice until the driver accepts it
    // or the page is refreshed; its Apply button is enabled exactly then.
    bool m_bSelectionModeChanged = false;
    bool m_bSamplingRateChanged = false;
    bool m_bClockSourceChanged = false;
    bool m_bClockMasterChanged = false;
    bool m_bSamplingRateEnabled = false;
    bool m_bClockSourceEnabled = false;
};
