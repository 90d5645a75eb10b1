// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/common/DesktopSession.h"

#include "tests/common/WaitUntil.h"

#include <QtGlobal>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <signal.h>

#include <stdexcept>

namespace e2e {

namespace {

constexpr int kStartTimeoutMs = 15000;
constexpr int kToolTimeoutMs = 10000;
constexpr int kSecondInstanceTimeoutMs = 15000;
// Milliseconds between keystrokes, passed to xdotool's --delay by Keys() and Type().
constexpr int kKeyDelayMs = 40;

// The first line a starting program writes: Xvfb's display number, the bus
// daemon's address, the tray host's "ready".
QString FirstLine(CChildProcess& child, int timeoutMs)
{
    QProcess& process = child.Process();
    // A line already buffered is taken at once; otherwise each poll blocks up to 100 ms for more
    // output. A child that never started, or one that prints no full line before the timeout,
    // gives an empty string.
    if (!child.Started()
        || !WaitUntil([&] { return process.canReadLine() || (process.waitForReadyRead(100) && process.canReadLine()); },
                      timeoutMs))
        return {};
    // trimmed() drops the line end, so callers compare the bare text.
    return QString::fromLatin1(process.readLine()).trimmed();
}

} // namespace

CDesktopSession::CDesktopSession(const QString& artifactsFolder, ETray tray, bool windowManager)
    : m_artifacts(artifactsFolder)
    , m_environment(QProcessEnvironment::systemEnvironment())
{
    QDir().mkpath(m_artifacts);
    // -displayfd 1 makes Xvfb pick a free display number and write it to its standard output,
    // which FirstLine() reads; -nolisten tcp keeps the display off the network.
    m_server = std::make_unique<CChildProcess>(
        QStringLiteral("Xvfb"),
        QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1024x600x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")},
        m_environment);
    const QString display = FirstLine(*m_server, kStartTimeoutMs);
    if (display.isEmpty())
        throw std::runtime_error("Xvfb did not start");
    // Xvfb prints only the number, so the colon is added: "99" becomes ":99".
    m_environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);
    // xcb and the missing WAYLAND_DISPLAY keep every Qt program started with this environment on
    // the X display, even inside a Wayland session.
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    // A bus of the test's own: no host or watcher of the machine's session counts.
    m_bus = std::make_unique<CChildProcess>(
        QStringLiteral("dbus-daemon"),
        QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")},
        m_environment);
    // --print-address=1 writes the bus address to standard output as the daemon's first line.
    const QString bus = FirstLine(*m_bus, kStartTimeoutMs);
    if (bus.isEmpty())
        throw std::runtime_error("dbus-daemon did not start");
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);

    if (windowManager) {
        // The window manager counts as up once the root window carries _NET_SUPPORTING_WM_CHECK,
        // which xprop then prints with a window id.
        m_windowManager = StartHelper(QStringLiteral("openbox"), {}, QStringLiteral("openbox"), [&] {
            return Tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QStringLiteral("window id"));
        });
    }
    // The tray host starts last, so its environment already holds both DISPLAY and the private bus
    // address.
    StartTray(tray);
}

// The tray host and the window manager go first: they must not outlive their display.
CDesktopSession::~CDesktopSession()
{
    m_tray.reset();
    m_windowManager.reset();
    // A hung bus daemon ends only once it runs again.
    if (m_bus && m_bus->Running())
        ::kill(static_cast<pid_t>(m_bus->Pid()), SIGCONT);
    m_bus.reset();
    // The X server goes last, after every client of its display.
    m_server.reset();
}

void CDesktopSession::ExportToThisProcess() const
{
    // Only these three variables are copied into this process; the rest of m_environment stays
    // with the child processes.
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        qputenv(name, m_environment.value(QString::fromLatin1(name)).toLocal8Bit());
    qunsetenv("WAYLAND_DISPLAY");
}

void CDesktopSession::StartTray(ETray tray)
{
    // The running host is ended before a new one starts, so at most one tray host is up at a time.
    m_tray.reset();
    if (tray == ETray::XEmbed) {
        m_tray = StartHelper(QStringLiteral("trayer"),
                             {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                              QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                              QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                              QStringLiteral("24")},
                             QStringLiteral("trayer"), [&] {
                                 // trayer counts as up once xdotool finds a window of class
                                 // "trayer"; empty output means none yet.
                                 return !Tool(QStringLiteral("xdotool"),
                                              {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")})
                                             .isEmpty();
                             });
    } else if (tray == ETray::StatusNotifier || tray == ETray::StatusNotifierWatcher) {
        // The script's first argument picks its role: "host" registers at once, "watcher" waits
        // for RegisterStatusNotifierHost().
        StartStatusNotifierHost({tray == ETray::StatusNotifier ? QStringLiteral("host") : QStringLiteral("watcher")});
    }
}

void CDesktopSession::StartSlowStatusNotifierHost(const QString& answerAfter)
{
    m_tray.reset();
    // answerAfter goes to the script as its second argument.
    StartStatusNotifierHost({QStringLiteral("host"), answerAfter});
}

void CDesktopSession::StartStatusNotifierHost(const QStringList& arguments)
{
    m_tray = std::make_unique<CChildProcess>(QStringLiteral(MERLOX_SYSTEM_PYTHON),
                                             QStringList{QStringLiteral(MERLOX_SNI_HOST)} + arguments, m_environment);
    // The host must print exactly "ready" as its first line; a timeout gives an empty line and so
    // a throw, with the process left in m_tray.
    if (FirstLine(*m_tray, kStartTimeoutMs) != QStringLiteral("ready"))
        throw std::runtime_error("the StatusNotifierItem host did not start");
}

void CDesktopSession::StopBus()
{
    // Destroying the CChildProcess terminates the daemon and kills it if it does not end.
    m_bus.reset();
}

// A stopped daemon cannot act on the termination request, which is why the destructor sends
// SIGCONT first.
void CDesktopSession::HangBus()
{
    ::kill(static_cast<pid_t>(m_bus->Pid()), SIGSTOP);
}

// A window manager or tray host that ends or hangs before it is up (seen now
// and then on a loaded machine) gets one more try; its error output is kept
// beside the screenshots either way.
std::unique_ptr<CChildProcess> CDesktopSession::StartHelper(const QString& program, const QStringList& arguments,
                                                            const QString& name, const std::function<bool()>& up) const
{
    std::unique_ptr<CChildProcess> helper;
    // Two attempts at most. The old helper is destroyed before the next starts, so the two never
    // run side by side. Both attempts write to the same .stderr file, which the next start
    // truncates.
    for (int attempt = 0; attempt < 2; ++attempt) {
        helper.reset();
        helper = std::make_unique<CChildProcess>(program, arguments, m_environment,
                                                 m_artifacts + QLatin1Char('/') + name + QStringLiteral(".stderr"));
        // The wait ends early when the helper dies, so a crash costs no full timeout.
        const bool ready = WaitUntil([&] { return !helper->Running() || up(); }, kStartTimeoutMs, 100);
        // Running() tells the two early exits apart: up and alive is success, while a dead helper
        // or a timeout leads to the retry.
        if (ready && helper->Running())
            return helper;
    }
    // helper holds the last attempt here, so the message carries that attempt's error output.
    throw std::runtime_error(QStringLiteral("%1 did not start: %2").arg(name, helper->ErrorTail()).toStdString());
}

std::unique_ptr<CChildProcess> CDesktopSession::StartPanel(const QStringList& arguments, const QString& logName) const
{
    const QString log = m_artifacts + QLatin1Char('/') + logName + QStringLiteral(".stderr");
    // Removing the old file means ErrorTail() shows only this run's output.
    QFile::remove(log);
    return std::make_unique<CChildProcess>(QStringLiteral(MERLOX_CPL_PROGRAM), arguments, m_environment, log);
}

bool CDesktopSession::RunSecondInstance(const QStringList& arguments) const
{
    CChildProcess second(QStringLiteral(MERLOX_CPL_PROGRAM), arguments, m_environment);
    // On a timeout, WaitFinished() fails, the exit code is not read, and the destructor of
    // `second` terminates the process.
    return second.Started() && second.WaitFinished(kSecondInstanceTimeoutMs) && second.ExitCode() == 0;
}

QString CDesktopSession::Tool(const QString& program, const QStringList& arguments) const
{
    QProcess tool;
    tool.setProcessEnvironment(m_environment);
    // The null device as input keeps a tool from waiting on the test's standard input.
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.start(program, arguments);
    // waitForFinished() is also false when the tool could not start; kill() and the wait then end
    // it or do nothing, and the result is empty.
    if (!tool.waitForFinished(kToolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    // Only standard output is read; the tool's error output is dropped.
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

QStringList CDesktopSession::Windows(const QString& title) const
{
    // The title is escaped and anchored, so "A.b" matches only that exact title and neither "Axb"
    // nor "A.bc".
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    return Tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--name"), pattern})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString CDesktopSession::WaitForWindow(const QString& title, int timeoutMs) const
{
    QStringList found;
    // The assignment inside the predicate keeps the last list seen, so the match is returned
    // without another search.
    WaitUntil([&] { return !(found = Windows(title)).isEmpty(); }, timeoutMs, 100);
    // The last entry is taken when several windows share the title.
    return found.isEmpty() ? QString() : found.last();
}

bool CDesktopSession::WaitForNoWindow(const QString& title, int timeoutMs) const
{
    return WaitUntil([&] { return Windows(title).isEmpty(); }, timeoutMs, 100);
}

QRect CDesktopSession::Geometry(const QString& window) const
{
    QRect rect;
    const QStringList lines = Tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                               QStringLiteral("--shell"), window})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // Each --shell line is KEY=value, so section 1 is the number. A malformed value gives 0,
        // and lines such as WINDOW= or SCREEN= are ignored.
        const int value = line.section(QLatin1Char('='), 1).toInt();
        // moveLeft() and moveTop() keep the size, and setWidth() and setHeight() keep the corner,
        // so the lines may come in any order: X=10 and WIDTH=200 give left 10 and width 200. A
        // failed tool leaves the default empty rect.
        if (line.startsWith(QLatin1String("X=")))
            rect.moveLeft(value);
        else if (line.startsWith(QLatin1String("Y=")))
            rect.moveTop(value);
        else if (line.startsWith(QLatin1String("WIDTH=")))
            rect.setWidth(value);
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            rect.setHeight(value);
    }
    return rect;
}

void CDesktopSession::Focus(const QString& window) const
{
    // --sync makes xdotool return only once the focus has moved.
    Tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

void CDesktopSession::Keys(const QStringList& keys) const
{
    // --clearmodifiers releases held modifiers during the keys, so a stuck Ctrl does not change
    // them.
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                          QString::number(kKeyDelayMs)};
    Tool(QStringLiteral("xdotool"), arguments + keys);
}

void CDesktopSession::Type(const QString& text) const
{
    Tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--clearmodifiers"),
                                     QStringLiteral("--delay"), QString::number(kKeyDelayMs), text});
}

void CDesktopSession::Click(const QString& window, int x, int y, int count, int button) const
{
    // No --sync: it waits for the pointer to move, forever when it is there already.
    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
          QString::number(x), QString::number(y), QStringLiteral("click"), QStringLiteral("--repeat"),
          QString::number(count), QStringLiteral("--delay"), QStringLiteral("80"), QString::number(button)});
}

QString CDesktopSession::AnyWindow(const QString& title) const
{
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    // Unlike Windows(), there is no --onlyvisible, so unmapped and iconic windows are found too.
    const QStringList found = Tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), pattern})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return found.isEmpty() ? QString() : found.last();
}

CDesktopSession::EWindow CDesktopSession::WindowState(const QString& title) const
{
    const QString window = AnyWindow(title);
    // No window, or a failed search, reads as Hidden.
    if (window.isEmpty())
        return EWindow::Hidden;
    // Iconic is checked first, from the WM_STATE property; only after that does the map state
    // decide between Normal and Hidden.
    if (Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")})
            .contains(QStringLiteral("window state: Iconic")))
        return EWindow::Iconic;
    if (Tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
            .contains(QStringLiteral("Map State: IsViewable")))
        return EWindow::Normal;
    return EWindow::Hidden;
}

bool CDesktopSession::WaitForWindowState(const QString& title, EWindow state, int timeoutMs) const
{
    return WaitUntil([&] { return WindowState(title) == state; }, timeoutMs, 100);
}

QString CDesktopSession::TransientFor(const QString& window) const
{
    const QString text = Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_TRANSIENT_FOR")});
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("window id # (0x[0-9a-fA-F]+)")).match(text);
    bool ok = false;
    // xprop prints the id in hex. It is turned into decimal, the form xdotool's search prints, so
    // the result compares with Windows() entries: 0x1a00003 becomes "27262979". With no property
    // or a bad number, ok stays false.
    const qulonglong id = match.hasMatch() ? match.captured(1).toULongLong(&ok, 16) : 0;
    return ok ? QString::number(id) : QString();
}

void CDesktopSession::Activate(const QString& window) const
{
    Tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), window});
}

void CDesktopSession::RegisterStatusNotifierHost() const
{
    // SIGUSR1 goes to the tray host process; with no tray host running nothing is sent.
    if (m_tray)
        kill(static_cast<pid_t>(m_tray->Pid()), SIGUSR1);
}

QString CDesktopSession::TrayIconWindow() const
{
    // The icon is a window of ours somewhere below the tray host's panel in
    // the window tree: deeper indented than the panel's line, before the
    // next line at the panel's depth.
    const QStringList lines = Tool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
                                  .split(QLatin1Char('\n'));
    // Depth is the whitespace that trimmed() strips, which in xwininfo's tree is the leading
    // indentation.
    const auto indent = [](const QString& line) { return line.size() - line.trimmed().size(); };
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains(QStringLiteral("(\"panel\" \"trayer\")")))
            continue;
        const int panelIndent = indent(lines[i]);
        // Blank lines do not end the panel's subtree; the first line at or above the panel's depth
        // does.
        for (int j = i + 1; j < lines.size() && (lines[j].trimmed().isEmpty() || indent(lines[j]) > panelIndent); ++j)
            if (lines[j].contains(QStringLiteral("(\"merlox-usb-cpl\"")))
                return lines[j].trimmed().section(QLatin1Char(' '), 0, 0);
    }
    // No trayer panel, or no window of ours below it, gives an empty string, which IconInTray()
    // reads as false.
    return {};
}

QStringList CDesktopSession::RegisteredItems() const
{
    // The script prints one bus name per line; blank lines are dropped.
    return ItemCall({QStringLiteral("items")}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString CDesktopSession::ItemCall(const QStringList& arguments) const
{
    // The script runs as a one-shot client of the running host, and trailing newlines are trimmed
    // from its answer.
    return Tool(QStringLiteral(MERLOX_SYSTEM_PYTHON), QStringList{QStringLiteral(MERLOX_SNI_HOST)} + arguments).trimmed();
}

QString CDesktopSession::Screenshot(const QString& name) const
{
    const QString shot = m_artifacts + QLatin1Char('/') + name + QStringLiteral(".png");
    // Removing the old file first means a failed import cannot pass off an earlier screenshot as
    // this one.
    QFile::remove(shot);
    Tool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
    // The path is returned only if import wrote the file; otherwise the result is empty.
    return QFileInfo::exists(shot) ? shot : QString();
}

} // namespace e2e
