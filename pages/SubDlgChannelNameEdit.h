// Modal dialog that edits the name in a channel record owned by the caller.
#pragma once

#include "driver/control_interface.h"

#include <QDialog>
#include <QString>

class QLineEdit;

class CSubDlgChannelNameEdit : public QDialog {
public:
    // `record` must outlive the dialog; it is written only when OK is pressed.
    explicit CSubDlgChannelNameEdit(_ZAV_USB_CHANNEL_PROPERTIES* record, QWidget* parent = nullptr);
    ~CSubDlgChannelNameEdit() override;

    // Stores the typed name in the record, then closes with OK.
    void accept() override;

private:
    void DoDataExchange(bool save);

    QLineEdit* m_edtName = nullptr;
    QString m_strName;
    _ZAV_USB_CHANNEL_PROPERTIES* m_pRecord;
};
