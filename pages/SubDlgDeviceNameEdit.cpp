// SPDX-License-Identifier: GPL-2.0-or-later
#include "pages/SubDlgDeviceNameEdit.h"

#include "res/resource.h"

// As for channels: record must not be null, and the sizeof of DeviceName is the most the dialog
// writes there.
CSubDlgDeviceNameEdit::CSubDlgDeviceNameEdit(_ZAV_USB_DEVICE_PROPERTIES* record, QWidget* parent)
    : CNameEditDialog(IDD_SUBDLG_DEVICE_NAME_EDIT, IDC_DEVICE_NAME, record->DeviceName, sizeof(record->DeviceName), parent)
{
}
