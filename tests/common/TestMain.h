// SPDX-License-Identifier: GPL-2.0-or-later
// The one `main` of the GoogleTest programs that need a Qt application
// object. It reads the GoogleTest flags and lists the tests without any
// application or display. merlox_test_main then gives the widget tests a
// QApplication that keeps running when its last window closes, on the
// offscreen platform unless the environment names one, with XDG_RUNTIME_DIR
// at a private folder for the run; merlox_test_main_core gives the programs
// that start the panel as a process of its own a QCoreApplication and leaves
// the environment as it is.
//
// A program that needs more before its application object exists, such as a
// display of its own to point Qt at, defines one CBeforeApplication at
// namespace scope.
#pragma once

#include <functional>
#include <memory>

namespace testmain {

class CBeforeApplication {
public:
    // `prepare` runs once, after the command line is read and before the
    // application object is made. What it returns is kept until the
    // application object is gone; null ends the program with exit code 1.
    explicit CBeforeApplication(std::function<std::shared_ptr<void>()> prepare);
};

} // namespace testmain
