// SPDX-License-Identifier: GPL-2.0-or-later
// What both start-up probes report about their window, on standard output:
// "shown" at its first paint, then "resident <VmRSS kB> <VmHWM kB>" one
// second later, after which the process ends.
//
// A widget paints only once its window is exposed; on X that takes the
// server's MapNotify and Expose, so the "shown" line follows the window
// system's own events, not just Qt's wish to show the window.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace startupbench {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"), or -1.
inline long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix(field);
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// Installed on the application object; `match` picks the widget whose
// first paint counts as the window shown.
class CMapReporter : public QObject {
public:
    static constexpr int kSettleMs = 1000;

    using Match = std::function<bool(QObject*)>;
    explicit CMapReporter(Match match) : m_match(std::move(match)) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (!m_bShown && event->type() == QEvent::Paint && m_match(object)) {
            m_bShown = true;
            std::printf("shown\n");
            std::fflush(stdout);
            QTimer::singleShot(kSettleMs, this, [] {
                std::printf("resident %ld %ld\n", StatusKb("VmRSS:"), StatusKb("VmHWM:"));
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(object, event);
    }

private:
    Match m_match;
    bool m_bShown = false;
};

} // namespace startupbench
