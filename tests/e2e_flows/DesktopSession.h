// A private X display (Xvfb) with a notification-area host (trayer) for
// tests that run the panel as a real program, and the X tools that drive
// and photograph it: xdotool for keys, clicks and window lookup, `import`
// for screenshots.
#pragma once

#include "tests/e2e_flows/ChildProcess.h"

#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

namespace e2e {

class CDesktopSession {
public:
    // Starts the display and the tray host with the current environment
    // (XDG_RUNTIME_DIR included, so take the runtime folder first); artifacts
    // (screenshots, the panel's error output) go to `artifactsFolder`.
    // Throws std::runtime_error when the display or the tray does not come up.
    explicit CDesktopSession(const QString& artifactsFolder);
    ~CDesktopSession();
    CDesktopSession(const CDesktopSession&) = delete;
    CDesktopSession& operator=(const CDesktopSession&) = delete;

    const QProcessEnvironment& Environment() const { return m_environment; }
    const QString& ArtifactsFolder() const { return m_artifacts; }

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

    // Input focus to `window` (there is no window manager to give it).
    void Focus(const QString& window) const;
    // Key presses in order, e.g. {"Down", "Tab", "ctrl+a", "Return"}.
    void Keys(const QStringList& keys) const;
    void Type(const QString& text) const;
    // A click (or `count` clicks) at `x`, `y` inside `window`.
    void Click(const QString& window, int x, int y, int count = 1) const;

    // Whether a window of the panel sits inside the tray host.
    bool IconInTray() const;
    // The whole screen as `<artifacts>/<name>.png`; returns the file's path.
    QString Screenshot(const QString& name) const;

private:
    QString m_artifacts;
    QProcessEnvironment m_environment;
    std::unique_ptr<CChildProcess> m_server;
    std::unique_ptr<CChildProcess> m_tray;
};

} // namespace e2e
