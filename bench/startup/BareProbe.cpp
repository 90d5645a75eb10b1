// The floor: a bare Qt Widgets window, ended at its first paint.
#include "PeakMemory.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Merlox USB Control Panel"));
    startupbench::CFirstPaintReporter reporter([&window](QObject* object) { return object == &window; });
    app.installEventFilter(&reporter);
    window.show();
    return QApplication::exec();
}
