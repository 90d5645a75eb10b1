// SPDX-License-Identifier: GPL-2.0-or-later
// One X desktop for tests that run the panel as a real program: a private X
// display (Xvfb), optionally a window manager (openbox), a private session
// bus (dbus-daemon) so nothing outside the test is seen, and a notification
// area of a chosen kind that can come and go: an XEmbed tray (trayer), a
// StatusNotifierItem host on the bus (tests/common/StatusNotifierHost.py),
// or none. Also the X tools that drive, read and photograph it: xdotool for
// keys, clicks and window lookup, xprop and xwininfo for window states as the
// window system has them, `import` for screenshots.
#pragma once

#include "tests/common/ChildProcess.h"

#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace e2e {

class CDesktopSession {
public:
    // StatusNotifierWatcher: the watcher is up, its host registers only on
    // RegisterStatusNotifierHost() (as KDE's watcher starts before the shell).
    enum class ETray { None, XEmbed, StatusNotifier, StatusNotifierWatcher };

    // How a top-level window stands, read from the X server.
    enum class EWindow {
        Hidden,   // not mapped and not iconic: withdrawn, or never shown
        Iconic,   // WM_STATE IconicState: minimised to the task bar
        Normal,   // mapped and viewable
    };

    // Starts the display, the session bus, the window manager when asked and
    // the tray host of `tray` with the current environment (XDG_RUNTIME_DIR
    // included, so take the runtime folder first); artifacts (screenshots,
    // the panel's error output) go to `artifactsFolder`. Throws
    // std::runtime_error when a part does not come up.
    explicit CDesktopSession(const QString& artifactsFolder, ETray tray = ETray::XEmbed, bool windowManager = false);
    ~CDesktopSession();
    CDesktopSession(const CDesktopSession&) = delete;
    CDesktopSession& operator=(const CDesktopSession&) = delete;

    const QProcessEnvironment& Environment() const { return m_environment; }
    const QString& ArtifactsFolder() const { return m_artifacts; }
    // Points this process at the display and the bus (for a QApplication
    // made after it, in the test process itself).
    void ExportToThisProcess() const;

    // Starts a tray host of `tray` (ending the one running first); returns
    // once it has announced itself. None only ends the running one.
    void StartTray(ETray tray);
    void StopTray() { StartTray(ETray::None); }
    // A StatusNotifierItem host whose watcher answers property reads only
    // after `answerAfter` seconds, or never ("never").
    void StartSlowStatusNotifierHost(const QString& answerAfter);
    // Ends the session bus daemon, as a session whose bus crashes.
    void StopBus();
    // Stops the session bus daemon (SIGSTOP), as a bus that hangs: the
    // kernel still takes connections to it, nothing answers them. It goes on
    // when the session ends.
    void HangBus();
    void RegisterStatusNotifierHost() const;

    // The panel program on this display; its error output lands in
    // `<artifacts>/<logName>.stderr`.
    std::unique_ptr<CChildProcess> StartPanel(const QStringList& arguments, const QString& logName) const;
    // A second start of the panel that hands `arguments` over and ends;
    // true when it ended by itself with exit code 0.
    bool RunSecondInstance(const QStringList& arguments) const;

    // Standard output of a tool run on this display (empty when it fails or
    // hangs for 10 s).
    QString Tool(const QString& program, const QStringList& arguments) const;
    // Visible windows whose title is exactly `title`, newest last.
    QStringList Windows(const QString& title) const;
    // The newest visible window titled `title` once it shows, or empty.
    QString WaitForWindow(const QString& title, int timeoutMs) const;
    bool WaitForNoWindow(const QString& title, int timeoutMs) const;
    QRect Geometry(const QString& window) const;

    // The newest window titled `title`, mapped or not; empty when none.
    QString AnyWindow(const QString& title) const;
    // The state of that window.
    EWindow WindowState(const QString& title) const;
    bool WaitForWindowState(const QString& title, EWindow state, int timeoutMs) const;
    // The window `window` is transient for (WM_TRANSIENT_FOR), or empty.
    QString TransientFor(const QString& window) const;
    // Asks the window manager to activate (and so restore) `window`.
    void Activate(const QString& window) const;

    // Input focus to `window` (there is no window manager to give it).
    void Focus(const QString& window) const;
    // Key presses in order, e.g. {"Down", "Tab", "ctrl+a", "Return"}.
    void Keys(const QStringList& keys) const;
    void Type(const QString& text) const;
    // A click (or `count` clicks) of `button` at `x`, `y` inside `window`.
    void Click(const QString& window, int x, int y, int count = 1, int button = 1) const;

    // Whether a window of the panel sits inside the XEmbed tray host, and which.
    bool IconInTray() const { return !TrayIconWindow().isEmpty(); }
    QString TrayIconWindow() const;
    // StatusNotifierItem host: the bus names of the registered items, and
    // the host's calls on one (see StatusNotifierHost.py for the commands).
    QStringList RegisteredItems() const;
    QString ItemCall(const QStringList& arguments) const;

    // The whole screen as `<artifacts>/<name>.png`; returns the file's path.
    QString Screenshot(const QString& name) const;

private:
    void StartStatusNotifierHost(const QStringList& arguments);
    std::unique_ptr<CChildProcess> StartHelper(const QString& program, const QStringList& arguments,
                                               const QString& name, const std::function<bool()>& up) const;

    QString m_artifacts;
    QProcessEnvironment m_environment;
    std::unique_ptr<CChildProcess> m_server;
    std::unique_ptr<CChildProcess> m_bus;
    std::unique_ptr<CChildProcess> m_windowManager;
    std::unique_ptr<CChildProcess> m_tray;
};

} // namespace e2e
