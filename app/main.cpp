// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/TerminalCommand.h"
#include "app/ZAV_USB_CPLApp.h"
#include "platform/DescriptorLimit.h"

#include <QApplication>

#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The descriptor limit is raised before anything else runs, including a terminal command.
    plat::RaiseDescriptorLimit();
    // When the arguments name a terminal command, it runs without any window and its status ends
    // the program; an empty optional goes on to the panel.
    if (const std::optional<int> status = RunTerminalCommand(argc, argv))
        return *status;
    // Taken before QApplication removes the words it understands itself.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    CZAV_USB_CPLApp app(argc, argv);
    // When InitInstance declines to start, the program ends with the application's chosen status
    // instead of entering the event loop.
    if (!app.InitInstance(arguments))
        return app.ExitStatus();
    return QApplication::exec();
}
