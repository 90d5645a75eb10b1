#include "pages/DlgPgStreams.h"

#include "res/resource.h"

CDlgPgStreams::CDlgPgStreams()
    : CDialogPage(IDD_PG_STREAMS)
{
}

CDlgPgStreams::~CDlgPgStreams() = default;

void CDlgPgStreams::Refresh()
{
}

bool CDlgPgStreams::OnInitDialog()
{
    return CDialogPage::OnInitDialog();
}

void CDlgPgStreams::DoDataExchange(bool save)
{
    CDialogPage::DoDataExchange(save);
}
