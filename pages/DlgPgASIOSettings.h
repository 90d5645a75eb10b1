// The ASIO settings page: USB streaming mode and ASIO buffer size, each sent
// to the driver as soon as it is chosen, and the driver's drop-out count.
#pragma once

#include "ui/DialogPage.h"

class CDlgPgASIOSettings : public CDialogPage {
public:
    CDlgPgASIOSettings();
    ~CDlgPgASIOSettings() override;

    // Selects the driver's current streaming mode and buffer size.
    void Refresh() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
};
