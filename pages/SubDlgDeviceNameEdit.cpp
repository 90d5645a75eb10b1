#include "pages/SubDlgDeviceNameEdit.h"

CSubDlgDeviceNameEdit::CSubDlgDeviceNameEdit(_ZAV_USB_DEVICE_PROPERTIES* record, QWidget* parent)
    : QDialog(parent)
    , m_pRecord(record)
{
}

CSubDlgDeviceNameEdit::~CSubDlgDeviceNameEdit() = default;

void CSubDlgDeviceNameEdit::accept()
{
    QDialog::accept();
}

void CSubDlgDeviceNameEdit::DoDataExchange(bool) {}
