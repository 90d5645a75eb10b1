// SPDX-License-Identifier: GPL-2.0-or-later
// What closing the main window and "-hide" do, checked the same way on a
// desktop with a notification area and on one without.
#pragma once

#include <string>
#include <vector>

namespace traytest {

// How the main window stands after it was sent away.
enum class Away {
    Hidden,    // unmapped; the notification-area icon brings it back
    Minimised, // still on the desktop, minimised to the task bar
};

// Builds a main frame, shows it and closes it, once for each way a user can
// (caption button, Alt+F4, the "Close" menu item, the window manager's Close),
// and checks each time that it ends up `expected`, with the
// notification-area icon still there.
void CheckEveryCloseLeaves(Away expected);

// Starts the application with `arguments` and checks that its main window
// stands `expected` (or shown normally when `expected` is null).
void CheckStartLeaves(const std::vector<std::string>& arguments, const Away* expected);

} // namespace traytest
