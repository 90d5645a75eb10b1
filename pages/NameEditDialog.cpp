// SPDX-License-Identifier: GPL-2.0-or-later
#include "pages/NameEditDialog.h"

#include "res/resource.h"
#include "ui/DialogBuilder.h"
#include "ui/TextField.h"

#include <QLineEdit>
#include <QPushButton>

CNameEditDialog::CNameEditDialog(unsigned templateId, int editId, char* field, std::size_t fieldSize,
                                 QWidget* parent)
    : QDialog(parent)
    , m_pField(field)
    , m_nFieldSize(fieldSize)
{
    const QHash<int, QWidget*> controls = BuildDialogControls(templateId, this);
    m_edtName = qobject_cast<QLineEdit*>(controls.value(editId));
    if (auto* ok = qobject_cast<QPushButton*>(controls.value(IDOK)))
        connect(ok, &QPushButton::clicked, this, &CNameEditDialog::accept);
    if (auto* cancel = qobject_cast<QPushButton*>(controls.value(IDCANCEL)))
        connect(cancel, &QPushButton::clicked, this, &CNameEditDialog::reject);

    m_strName = TextFromField(m_pField, m_nFieldSize);
    DoDataExchange(false);
}

CNameEditDialog::~CNameEditDialog() = default;

void CNameEditDialog::DoDataExchange(bool save)
{
    if (!m_edtName)
        return;
    if (save)
        m_strName = m_edtName->text();
    else
        m_edtName->setText(m_strName);
}

void CNameEditDialog::accept()
{
    const QString shown = m_strName;
    DoDataExchange(true);
    // A name the user left as it was keeps the driver's own bytes: the text
    // shown stands in for bytes that are not valid UTF-8, and encoding it
    // would rewrite the driver's name behind the user's back.
    if (m_strName != shown) {
        // At most size - 1 bytes and never half a character; the rest of the
        // field, its last byte included, becomes NUL.
        TextToField(m_strName, m_pField, m_nFieldSize);
    }
    QDialog::accept();
}
