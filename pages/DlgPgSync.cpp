#include "pages/DlgPgSync.h"

#include "res/resource.h"

DlgPgSync::DlgPgSync()
    : CDialogPage(IDD_PG_SYNC)
{
}

DlgPgSync::~DlgPgSync() = default;

void DlgPgSync::Refresh()
{
}

bool DlgPgSync::OnInitDialog()
{
    return CDialogPage::OnInitDialog();
}

void DlgPgSync::DoDataExchange(bool save)
{
    CDialogPage::DoDataExchange(save);
}
