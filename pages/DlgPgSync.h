// The Synchronisation page: sampling-rate selection mode, sampling rate and
// clock source, each group applied on its own; the clock-master group is
// read from the driver but never shown.
#pragma once

#include "ui/DialogPage.h"

class QComboBox;
class QPushButton;
class QRadioButton;

class DlgPgSync : public CDialogPage {
public:
    DlgPgSync();
    ~DlgPgSync() override;

    // Re-reads every group from the driver; changes not yet applied are dropped.
    void Refresh() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
};
