// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/AboutDlg.h"

#include "driver/Drv.h"
#include "res/DialogTemplates.h"
#include "res/Strings.h"
#include "res/resource.h"
#include "ui/DialogBuilder.h"

#include <QAbstractButton>
#include <QLabel>

// The text is built first and the controls after it, so the call to DoDataExchange at the end has
// both the text and the label it fills.
CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    const QString title = LoadResString(IDS_APP_TITLE);
    const QString version = LoadResString(IDS_ABOUT_VERSION);
    const QString driverCopyright = LoadResString(IDS_ABOUT_DRIVER_COPYRIGHT);

    _ZAV_USB_DRIVER_INFO info{};
    if (g_Drv.GetDriverInfo(&info) == ERROR_SUCCESS) {
        // The build number is read as a signed 32-bit value before it is formatted, so a build of
        // 0xFFFFFFFF shows as -1.
        m_strAboutText = FormatResString(IDS_ABOUT_FORMAT,
                                         {title, version, int{info.InterfaceVersionMajor},
                                          int{info.InterfaceVersionMinor}, int{info.DriverVersionMajor},
                                          int{info.DriverVersionMinor},
                                          static_cast<int>(static_cast<std::int32_t>(info.DriverVersionBuild)),
                                          driverCopyright});
    } else {
        m_strAboutText = FormatResString(IDS_ABOUT_NO_DRIVER_FORMAT, {title, version, driverCopyright})
            + LoadResString(IDS_ABOUT_PANEL_COPYRIGHT);
    }

    // Without a template for IDD_ABOUTBOX the window title is left as Qt sets it.
    if (const DialogTemplate* form = FindDialogTemplate(IDD_ABOUTBOX))
        setWindowTitle(LoadTemplateText(form->caption));
    const QHash<int, QWidget*> controls = BuildDialogControls(IDD_ABOUTBOX, this);
    // The OK control closes the box only if it is a button.
    if (auto* ok = qobject_cast<QAbstractButton*>(controls.value(IDOK)))
        connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    DoDataExchange();
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange()
{
    // The label is found by the object name "ctl_" followed by the control id. Without such a
    // label nothing is shown, and the text is still available through AboutText().
    if (auto* text = findChild<QLabel*>(QStringLiteral("ctl_%1").arg(IDC_ABOUT_TEXT)))
        text->setText(m_strAboutText);
}
