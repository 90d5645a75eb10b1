// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/common/ChildProcess.h"

#include <QFile>

namespace e2e {

namespace {

// How long the destructor waits after terminate() before it falls back to kill().
constexpr int kTerminateGraceMs = 3000;

} // namespace

CChildProcess::CChildProcess(const QString& program, const QStringList& arguments,
                             const QProcessEnvironment& environment, const QString& stderrFile)
    : m_stderrFile(stderrFile)
{
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setProcessEnvironment(environment);
    // Standard input comes from the null device, so the child never reads the test runner's input.
    m_process.setStandardInputFile(QProcess::nullDevice());
    if (!stderrFile.isEmpty())
        m_process.setStandardErrorFile(stderrFile);
    m_process.start();
    // waitForStarted() is false when the program cannot be run, for example when it is not found;
    // the constructor reports that through Started() and does not throw.
    m_started = m_process.waitForStarted();
}

CChildProcess::~CChildProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // A child that ignores the termination request is killed after 3 s, followed by an unbounded
    // wait, so it has ended before the QProcess is destroyed.
    if (!m_process.waitForFinished(kTerminateGraceMs)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool CChildProcess::Running()
{
    if (m_process.state() == QProcess::NotRunning)
        return false;
    // Without an event loop QProcess learns of the end only while it waits.
    return !m_process.waitForFinished(1);
}

bool CChildProcess::WaitFinished(int timeoutMs)
{
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
}

int CChildProcess::ExitCode() const
{
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString CChildProcess::ErrorTail(qint64 maxBytes) const
{
    QFile file(m_stderrFile);
    if (m_stderrFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > maxBytes)
        file.seek(file.size() - maxBytes);
    return QString::fromUtf8(file.readAll());
}

} // namespace e2e
