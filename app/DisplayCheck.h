// SPDX-License-Identifier: GPL-2.0-or-later
// Whether this process can open a window, asked before Qt is: Qt ends a
// process without a display with an abort and a core dump.
#pragma once

#include <optional>
#include <string>

// The one-line reason (without the program's name) why no display named by
// DISPLAY or WAYLAND_DISPLAY can be opened, or nothing when one can. An
// explicit QT_QPA_PLATFORM is left to Qt: nothing. Connects to the display
// servers and closes the connections again; may block while a remote X
// server is reached.
std::optional<std::string> MissingDisplay();

// The desktop platform the variables name, for a process without a window:
// QT_QPA_PLATFORM as given (when it is a plain name), else "wayland" or
// "xcb" as WAYLAND_DISPLAY or DISPLAY is set, else "none".
std::string NamedDesktopPlatform();
