// The Streams page: the state of the four isochronous plugs of every device,
// with the selected device's plugs described in full below the list.
#pragma once

#include "ui/DialogPage.h"

class CDlgPgStreams : public CDialogPage {
public:
    CDlgPgStreams();
    ~CDlgPgStreams() override;

    // Rebuilds the list from the driver; the selection and the details go.
    void Refresh() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
};
