// SPDX-License-Identifier: GPL-2.0-or-later
// The floor of the idle measurement: a bare Qt Widgets window that is shown
// and then left alone until it is ended.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Merlox USB Control Panel"));
    window.show();
    return QApplication::exec();
}
