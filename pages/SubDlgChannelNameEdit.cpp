#include "pages/SubDlgChannelNameEdit.h"

#include "res/resource.h"
#include "ui/DialogBuilder.h"
#include "ui/TextField.h"

#include <QLineEdit>
#include <QPushButton>

CSubDlgChannelNameEdit::CSubDlgChannelNameEdit(_ZAV_USB_CHANNEL_PROPERTIES* record, QWidget* parent)
    : QDialog(parent)
    , m_pRecord(record)
{
    const QHash<int, QWidget*> controls = BuildDialogControls(IDD_SUBDLG_CHANNEL_NAME_EDIT, this);
    m_edtName = qobject_cast<QLineEdit*>(controls.value(IDC_CHANNEL_NAME));
    if (auto* ok = qobject_cast<QPushButton*>(controls.value(IDOK)))
        connect(ok, &QPushButton::clicked, this, &CSubDlgChannelNameEdit::accept);
    if (auto* cancel = qobject_cast<QPushButton*>(controls.value(IDCANCEL)))
        connect(cancel, &QPushButton::clicked, this, &CSubDlgChannelNameEdit::reject);

    m_strName = TextFromField(m_pRecord->ChannelName);
    DoDataExchange(false);
}

CSubDlgChannelNameEdit::~CSubDlgChannelNameEdit() = default;

void CSubDlgChannelNameEdit::DoDataExchange(bool save)
{
    if (!m_edtName)
        return;
    if (save)
        m_strName = m_edtName->text();
    else
        m_edtName->setText(m_strName);
}

void CSubDlgChannelNameEdit::accept()
{
    DoDataExchange(true);
    // At most 39 bytes and never half a character; the rest of the field,
    // its last byte included, becomes NUL.
    TextToField(m_strName, m_pRecord->ChannelName);
    QDialog::accept();
}
