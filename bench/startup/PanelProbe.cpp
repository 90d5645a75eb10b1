// SPDX-License-Identifier: GPL-2.0-or-later
// The panel's real start-up through its application object, shown once its
// Devices page first paints.
#include "MapReporter.h"

#include "app/ZAV_USB_CPLApp.h"
#include "res/resource.h"
#include "ui/DialogPage.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    startupbench::CMapReporter reporter([](QObject* object) {
        const auto* page = dynamic_cast<const CDialogPage*>(object);
        return page != nullptr && page->TemplateId() == IDD_PG_DEVICES;
    });
    qtApp.installEventFilter(&reporter);
    CZAV_USB_CPLApp app;
    if (!app.InitInstance({}))
        return 1;
    return QApplication::exec();
}
