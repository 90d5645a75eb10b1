// A display with a notification area for this test run: an X server and a
// tray host, started before the QApplication connects to the display and
// ended with this object.
#pragma once

#include <sys/types.h>

#include <string>

namespace traytest {

class CTrayDesktop {
public:
    CTrayDesktop() = default;
    ~CTrayDesktop();
    CTrayDesktop(const CTrayDesktop&) = delete;
    CTrayDesktop& operator=(const CTrayDesktop&) = delete;

    // Starts Xvfb, points DISPLAY at it and starts trayer there. Returns an
    // empty text on success, otherwise what went wrong.
    std::string Start();

private:
    pid_t m_server = -1;
    pid_t m_tray = -1;
};

} // namespace traytest
