#include "app/TerminalCommand.h"
#include "app/ZAV_USB_CPLApp.h"

#include <QApplication>

#include <optional>
#include <string>

int main(int argc, char** argv)
{
    if (const std::optional<int> status = RunTerminalCommand(argc, argv))
        return *status;
    // Taken before QApplication removes the words it understands itself.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    CZAV_USB_CPLApp app(argc, argv);
    if (!app.InitInstance(commandLine))
        return 0;
    return QApplication::exec();
}
