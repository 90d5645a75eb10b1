#include "pages/DlgPgChannels.h"

CDlgPgChannels::CDlgPgChannels(bool outputs)
    : CDialogPage(105)
    , m_bOutputPage(outputs)
{
}

CDlgPgChannels::~CDlgPgChannels() = default;

void CDlgPgChannels::Refresh()
{
    FillList();
}

void CDlgPgChannels::FillList() {}
void CDlgPgChannels::ComposeAsioDisplayNames() {}
void CDlgPgChannels::UpdateSelectionInfo() {}
void CDlgPgChannels::EditChannelName(std::uintptr_t) {}
void CDlgPgChannels::SetIncludeDeviceName(int include) { m_nIncludeDeviceName = include; }
bool CDlgPgChannels::OnInitDialog() { return CDialogPage::OnInitDialog(); }
void CDlgPgChannels::DoDataExchange(bool) {}
void CDlgPgChannels::OnIncludeDeviceNameClicked() {}
void CDlgPgChannels::OnEditChannelName() {}
