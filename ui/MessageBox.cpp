// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/MessageBox.h"

#include "res/Strings.h"

#include <QDialog>
#include <QMessageBox>

#include <utility>

namespace {

// Function-local statics, created on first use. An empty std::function means no handler is
// installed.
MessageBoxHandler& InstalledMessageBoxHandler()
{
    static MessageBoxHandler handler;
    return handler;
}

ModalHandler& InstalledModalHandler()
{
    static ModalHandler handler;
    return handler;
}

// The type packs the buttons into the low nibble and the icon into the next one. For example,
// MB_YESNO | MB_ICONQUESTION = 0x24 gives Yes and No buttons with the question icon.
constexpr unsigned kButtonsMask = 0xF;
constexpr unsigned kIconMask = 0xF0;

QMessageBox::Icon IconFor(unsigned type)
{
    switch (type & kIconMask) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    // Any other icon value shows no icon.
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsFor(unsigned type)
{
    switch (type & kButtonsMask) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    // Any other button value, including MB_OK, gives a single Ok button.
    default:
        return QMessageBox::Ok;
    }
}

int ResultFor(int button)
{
    switch (button) {
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    // exec() returns the pressed StandardButton; Ok and any button not listed map to IDOK.
    default:
        return IDOK;
    }
}

} // namespace

int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned type)
{
    // An installed handler takes over the whole call: no box is built, and its return value is
    // passed back as given.
    if (const MessageBoxHandler& handler = InstalledMessageBoxHandler())
        return handler(parent, text, caption, type);
    QMessageBox box(IconFor(type), caption, text, ButtonsFor(type), parent);
    // Texts can carry names from the driver: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    return ResultFor(box.exec());
}

void ReportInvalidArgument(QWidget* parent)
{
    ShowMessageBox(parent, LoadResString(IDS_INVALID_ARGUMENT), LoadResString(IDS_APP_TITLE), MB_OK | MB_ICONERROR);
}

int RunModal(QDialog& dialog)
{
    if (const ModalHandler& handler = InstalledModalHandler())
        return handler(dialog);
    // Any result but Accepted, including a close or Escape, reads as IDCANCEL.
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void SetMessageBoxHandler(MessageBoxHandler handler)
{
    // Moving in an empty function uninstalls the handler, so the next call shows a real box.
    InstalledMessageBoxHandler() = std::move(handler);
}

void SetModalHandler(ModalHandler handler)
{
    InstalledModalHandler() = std::move(handler);
}
