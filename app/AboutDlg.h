// SPDX-License-Identifier: GPL-2.0-or-later
// The About box: the panel's title and version and, when the driver answers,
// its interface and driver versions.
#pragma once

#include <QDialog>
#include <QString>

class CAboutDlg : public QDialog {
public:
    // Asks g_Drv for its versions and builds the text.
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    const QString& AboutText() const { return m_strAboutText; }

private:
    void DoDataExchange();

    QString m_strAboutText;
};
