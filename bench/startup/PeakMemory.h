// What both start-up probes report once their window is on screen.
#pragma once

#include <QEvent>
#include <QObject>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace startupbench {

// The process's peak resident set (VmHWM) in kB, or -1.
inline long PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Installed on the application: at the first paint of a widget that `match`
// accepts, reports "shown <VmHWM>" on stdout and ends the process; the
// benchmark times the line's arrival.
class CFirstPaintReporter : public QObject {
public:
    using Match = std::function<bool(QObject*)>;
    explicit CFirstPaintReporter(Match match) : m_match(std::move(match)) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_match(object)) {
            std::printf("shown %ld\n", PeakResidentKb());
            std::fflush(stdout);
            std::_Exit(0);
        }
        return QObject::eventFilter(object, event);
    }

private:
    Match m_match;
};

} // namespace startupbench
