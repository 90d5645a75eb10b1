// SPDX-License-Identifier: GPL-2.0-or-later
#include "pages/SubDlgChannelNameEdit.h"

#include "res/resource.h"

// record is dereferenced at once, so it must not be null; the sizeof of ChannelName bounds what
// the dialog writes there.
CSubDlgChannelNameEdit::CSubDlgChannelNameEdit(_ZAV_USB_CHANNEL_PROPERTIES* record, QWidget* parent)
    : CNameEditDialog(IDD_SUBDLG_CHANNEL_NAME_EDIT, IDC_CHANNEL_NAME, record->ChannelName, sizeof(record->ChannelName), parent)
{
}
