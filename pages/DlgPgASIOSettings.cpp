#include "pages/DlgPgASIOSettings.h"

#include "res/resource.h"

CDlgPgASIOSettings::CDlgPgASIOSettings()
    : CDialogPage(IDD_PG_ASIO_SETTINGS)
{
}

CDlgPgASIOSettings::~CDlgPgASIOSettings() = default;

void CDlgPgASIOSettings::Refresh()
{
}

bool CDlgPgASIOSettings::OnInitDialog()
{
    return CDialogPage::OnInitDialog();
}

void CDlgPgASIOSettings::DoDataExchange(bool save)
{
    CDialogPage::DoDataExchange(save);
}
