// SPDX-License-Identifier: GPL-2.0-or-later
// Modal dialog that edits one name field of a record owned by the caller.
#pragma once

#include <QDialog>
#include <QString>

#include <cstddef>

class QLineEdit;

class CNameEditDialog : public QDialog {
public:
    ~CNameEditDialog() override;

    // Stores an edited name in the field, then closes with OK. A name left
    // as it was leaves the field, and so the driver's bytes, untouched.
    void accept() override;

protected:
    // `field` must outlive the dialog; it is written only when OK is pressed
    // on an edited name. `parent` owns the dialog: it opens centred over it.
    CNameEditDialog(unsigned templateId, int editId, char* field, std::size_t fieldSize, QWidget* parent);

private:
    void DoDataExchange(bool save);

    QLineEdit* m_edtName = nullptr;
    QString m_strName;
    char* m_pField;
    std::size_t m_nFieldSize;
};
