#include "pages/SubDlgChannelNameEdit.h"

CSubDlgChannelNameEdit::CSubDlgChannelNameEdit(_ZAV_USB_CHANNEL_PROPERTIES* record, QWidget* parent)
    : QDialog(parent)
    , m_pRecord(record)
{
}

CSubDlgChannelNameEdit::~CSubDlgChannelNameEdit() = default;

void CSubDlgChannelNameEdit::accept()
{
    QDialog::accept();
}

void CSubDlgChannelNameEdit::DoDataExchange(bool) {}
