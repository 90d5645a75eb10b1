#include "pages/SubDlgDeviceNameEdit.h"

#include "res/resource.h"
#include "ui/DialogBuilder.h"
#include "ui/TextField.h"

#include <QLineEdit>
#include <QPushButton>

CSubDlgDeviceNameEdit::CSubDlgDeviceNameEdit(_ZAV_USB_DEVICE_PROPERTIES* record, QWidget* parent)
    : QDialog(parent)
    , m_pRecord(record)
{
    const QHash<int, QWidget*> controls = BuildDialogControls(IDD_SUBDLG_DEVICE_NAME_EDIT, this);
    m_edtName = qobject_cast<QLineEdit*>(controls.value(IDC_DEVICE_NAME));
    if (auto* ok = qobject_cast<QPushButton*>(controls.value(IDOK)))
        connect(ok, &QPushButton::clicked, this, &CSubDlgDeviceNameEdit::accept);
    if (auto* cancel = qobject_cast<QPushButton*>(controls.value(IDCANCEL)))
        connect(cancel, &QPushButton::clicked, this, &CSubDlgDeviceNameEdit::reject);

    m_strName = TextFromField(m_pRecord->DeviceName);
    DoDataExchange(false);
}

CSubDlgDeviceNameEdit::~CSubDlgDeviceNameEdit() = default;

void CSubDlgDeviceNameEdit::DoDataExchange(bool save)
{
    if (!m_edtName)
        return;
    if (save)
        m_strName = m_edtName->text();
    else
        m_edtName->setText(m_strName);
}

void CSubDlgDeviceNameEdit::accept()
{
    DoDataExchange(true);
    // At most 39 bytes and never half a character; the rest of the field,
    // its last byte included, becomes NUL.
    TextToField(m_strName, m_pRecord->DeviceName);
    QDialog::accept();
}
