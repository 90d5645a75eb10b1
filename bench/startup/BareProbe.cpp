// SPDX-License-Identifier: GPL-2.0-or-later
// The floor: a bare Qt Widgets window with the panel's title.
#include "MapReporter.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Merlox USB Control Panel"));
    window.setWindowTitle(window.text());
    startupbench::CMapReporter reporter([&window](QObject* object) { return object == &window; });
    app.installEventFilter(&reporter);
    window.show();
    return QApplication::exec();
}
