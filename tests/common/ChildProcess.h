// SPDX-License-Identifier: GPL-2.0-or-later
// A program started by a test that never outlives it: terminated, then
// killed, when the test lets go of it.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace e2e {

class CChildProcess {
public:
    // Starts `program`; with `stderrFile` set, its error output goes there so
    // a sanitizer report or a crash message survives the process.
    CChildProcess(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                  const QString& stderrFile = {});
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Started() const { return m_started; }
    bool Running();
    // True once the process has ended within `timeoutMs`.
    bool WaitFinished(int timeoutMs);
    // Exit code of a process that ended normally; -1 after a crash or a signal.
    int ExitCode() const;
    qint64 Pid() const { return m_process.processId(); }
    QProcess& Process() { return m_process; }
    // The last `maxBytes` of the error output file, for failure messages.
    QString ErrorTail(qint64 maxBytes = 4000) const;

private:
    QProcess m_process;
    QString m_stderrFile;
    bool m_started = false;
};

} // namespace e2e
