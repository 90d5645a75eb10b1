#include "pages/DlgPgDevices.h"

CDlgPgDevices::CDlgPgDevices()
    : CDialogPage(104)
{
}

CDlgPgDevices::~CDlgPgDevices() = default;

void CDlgPgDevices::Refresh()
{
    FillList();
}

void CDlgPgDevices::FillList() {}
void CDlgPgDevices::UpdateControls() {}
void CDlgPgDevices::MoveSelected(bool) {}
void CDlgPgDevices::ApplyRanking() {}
void CDlgPgDevices::EditDeviceName(std::uintptr_t) {}
bool CDlgPgDevices::OnInitDialog() { return CDialogPage::OnInitDialog(); }
void CDlgPgDevices::DoDataExchange(bool) {}
void CDlgPgDevices::OnEditDeviceName() {}
void CDlgPgDevices::OnMove(bool) {}
