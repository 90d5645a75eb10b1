// SPDX-License-Identifier: GPL-2.0-or-later
// Modal dialog that edits the name in a channel record owned by the caller.
#pragma once

#include "driver/control_interface.h"
#include "pages/NameEditDialog.h"

class CSubDlgChannelNameEdit : public CNameEditDialog {
public:
    // `record` must outlive the dialog; it is written only when OK is pressed.
    explicit CSubDlgChannelNameEdit(_ZAV_USB_CHANNEL_PROPERTIES* record, QWidget* parent = nullptr);
};
