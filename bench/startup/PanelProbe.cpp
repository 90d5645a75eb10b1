// SPDX-License-Identifier: GPL-2.0-or-later
// The panel's real start-up, as its program starts it: the application object
// creates Qt's own, builds the main window and shows it; shown once its
// Devices page first paints.
#include "MapReporter.h"

#include "app/ZAV_USB_CPLApp.h"
#include "res/resource.h"
#include "ui/DialogPage.h"

#include <QApplication>

int main(int argc, char** argv)
{
    CZAV_USB_CPLApp app(argc, argv);
    if (!app.InitInstance({}))
        return 1;
    // The window shows from the event loop, the first paint included.
    startupbench::CMapReporter reporter([](QObject* object) {
        const auto* page = dynamic_cast<const CDialogPage*>(object);
        return page != nullptr && page->TemplateId() == IDD_PG_DEVICES;
    });
    QApplication::instance()->installEventFilter(&reporter);
    return QApplication::exec();
}
