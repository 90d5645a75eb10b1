// SPDX-License-Identifier: GPL-2.0-or-later
// Message boxes and modal dialogs, replaceable so tests can read and answer them.
#pragma once

#include "res/resource.h"

#include <QString>

#include <functional>

class QDialog;
class QWidget;

enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};

// IDOK and IDCANCEL come with the control ids.
enum : int { IDYES = 6, IDNO = 7 };

using MessageBoxHandler = std::function<int(QWidget* parent, const QString& text, const QString& caption, unsigned type)>;
using ModalHandler = std::function<int(QDialog& dialog)>;

// Shows a QMessageBox (or calls the installed handler) and returns IDOK, IDYES ...
int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned type);
// The framework's standard report of an invalid argument.
void ReportInvalidArgument(QWidget* parent);
// Runs the dialog modally (or hands it to the installed handler); IDOK or IDCANCEL.
int RunModal(QDialog& dialog);

// Installing an empty handler restores the real one.
void SetMessageBoxHandler(MessageBoxHandler handler);
void SetModalHandler(ModalHandler handler);
