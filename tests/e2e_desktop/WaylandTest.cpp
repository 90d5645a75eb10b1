// SPDX-License-Identifier: GPL-2.0-or-later
// The panel as a native Wayland client on a headless compositor (weston):
// its application id is the desktop entry's, and its tray is a
// StatusNotifierItem whose Activate brings the window. What the client tells
// the compositor is read from the protocol log (WAYLAND_DEBUG), not from Qt.
#include "tests/common/ChildProcess.h"
#include "tests/common/SimProcess.h"
#include "tests/common/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <memory>

namespace {

using e2e::CChildProcess;
using e2e::WaitUntil;

// The limit for every wait in the file: the compositor's socket, the bus address, the host's
// "ready", the registered items and the lines in the protocol log.
constexpr int kTimeoutMs = 15000;
// weston is given this socket name, and the panel gets it later through WAYLAND_DISPLAY. SetUp
// watches for the file in the runtime folder to know the compositor is listening.
const QString kSocket = QStringLiteral("merlox-test-wayland");
// The WAYLAND_DEBUG client log shows this request once the panel gives a surface the desktop
// entry's id, so finding it means a toplevel window was made.
const QString kAppId = QStringLiteral("set_app_id(\"com.merlox.UsbControlPanel\")");

QString FirstLine(CChildProcess& child)
{
    QProcess& process = child.Process();
    // canReadLine is checked both before and after each 100 ms wait, so a line already buffered is
    // taken at once. A partial line keeps polling until it ends or the limit passes, and then
    // readLine yields an empty string, which callers treat as failure.
    WaitUntil([&] { return process.canReadLine() || (process.waitForReadyRead(100) && process.canReadLine()); },
              kTimeoutMs);
    return QString::fromLatin1(process.readLine()).trimmed();
}

// A file that cannot be opened reads as empty, so checks for text in a missing log simply find
// nothing.
QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class WaylandTest : public testing::Test {
protected:
    void SetUp() override
    {
        // weston writes its log into this folder, so the folder must exist before the compositor
        // starts.
        QDir().mkpath(m_artifacts);
        // Without DISPLAY no child can fall back to an X server, so any window the panel makes
        // must go through Wayland.
        m_environment.remove(QStringLiteral("DISPLAY"));
        // Pixman draws the screen, and --debug lets a client photograph it.
        m_compositor = std::make_unique<CChildProcess>(
            QStringLiteral("weston"),
            QStringList{QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + kSocket,
                        QStringLiteral("--idle-time=0"), QStringLiteral("--use-pixman"), QStringLiteral("--width=1024"),
                        QStringLiteral("--height=600"),
                        QStringLiteral("--debug")},
            m_environment, m_artifacts + QStringLiteral("/weston.log"));
        const QString socket = QString::fromStdString(m_runtime.Path()) + QLatin1Char('/') + kSocket;
        // A host without weston or its headless back end skips these cases instead of failing
        // them.
        if (!m_compositor->Started() || !WaitUntil([&] { return QFileInfo::exists(socket); }, kTimeoutMs))
            GTEST_SKIP() << "weston (headless back end) did not start here, so the Wayland cases cannot run: "
                         << m_compositor->ErrorTail().toStdString();
        // Set only after the compositor is up; every later child (the bus, the host, the panel,
        // the screenshooter) connects to it, and Qt picks its Wayland plugin.
        m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));

        // With --print-address=1 the daemon writes its address as the first line on standard
        // output, which FirstLine reads.
        m_bus = std::make_unique<CChildProcess>(
            QStringLiteral("dbus-daemon"),
            QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")},
            m_environment);
        const QString address = FirstLine(*m_bus);
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start";
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        m_host = std::make_unique<CChildProcess>(QStringLiteral(MERLOX_SYSTEM_PYTHON),
                                                 QStringList{QStringLiteral(MERLOX_SNI_HOST), QStringLiteral("host")},
                                                 m_environment);
        // The host script prints "ready" once it serves on the bus; waiting for it means the panel
        // finds a host when it starts.
        ASSERT_EQ(FirstLine(*m_host), QStringLiteral("ready"));
    }

    // Runs the host script once more with a sub-command on the same bus and returns its trimmed
    // output, which is empty if the call fails.
    QString HostCall(const QStringList& arguments) const
    {
        QProcess call;
        call.setProcessEnvironment(m_environment);
        call.start(QStringLiteral(MERLOX_SYSTEM_PYTHON), QStringList{QStringLiteral(MERLOX_SNI_HOST)} + arguments);
        call.waitForFinished(kTimeoutMs);
        return QString::fromUtf8(call.readAllStandardOutput()).trimmed();
    }

    void Shot(const QString& name) const
    {
        QThread::msleep(500);
        QProcess shooter;
        shooter.setProcessEnvironment(m_environment);
        shooter.setWorkingDirectory(m_artifacts);
        // weston-screenshooter writes a new wayland-screenshot*.png into the artifacts folder.
        // Only a file missing from the earlier listing is renamed, so older shots stay untouched.
        const QStringList before = QDir(m_artifacts).entryList({QStringLiteral("wayland-screenshot*.png")});
        shooter.start(QStringLiteral("weston-screenshooter"), {});
        shooter.waitForFinished(kTimeoutMs);
        const QStringList after = QDir(m_artifacts).entryList({QStringLiteral("wayland-screenshot*.png")});
        for (const QString& file : after) {
            if (before.contains(file))
                continue;
            const QString target = m_artifacts + QLatin1Char('/') + name + QStringLiteral(".png");
            // QFile::rename does not overwrite an existing file, so a shot from an earlier run is
            // removed first.
            QFile::remove(target);
            QFile::rename(m_artifacts + QLatin1Char('/') + file, target);
        }
    }

    // Declared first, so destroyed last: the host, the bus and the compositor end before the
    // runtime folder goes.
    simtest::CTempRuntimeDir m_runtime;
    simtest::CSimProcess m_sim;
    QString m_artifacts = QStringLiteral(MERLOX_ARTIFACTS_DIR);
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<CChildProcess> m_compositor;
    std::unique_ptr<CChildProcess> m_bus;
    std::unique_ptr<CChildProcess> m_host;
};

// "-hide" with a D-Bus tray: no surface until the host's Activate, then a
// toplevel with the desktop entry's id, from the Wayland plugin itself (no X
// display is there to fall back to).
TEST_F(WaylandTest, RunsNativelyWithTheDesktopIdAndItsStatusNotifierItem)
{
    QProcessEnvironment environment = m_environment;
    // Only the panel gets WAYLAND_DEBUG=client; libwayland then logs each request to its error
    // output, which lands in the log file.
    environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    const QString log = m_artifacts + QStringLiteral("/wayland-panel.stderr");
    // A log left from an earlier run could otherwise satisfy the checks below.
    QFile::remove(log);
    CChildProcess panel(QStringLiteral(MERLOX_CPL_PROGRAM), {QStringLiteral("-hide")}, environment, log);
    ASSERT_TRUE(panel.Started());

    QStringList items;
    // The assignment inside the lambda keeps the last non-empty list, so items[0] is valid after
    // the wait.
    ASSERT_TRUE(WaitUntil([&] { return !(items = HostCall({QStringLiteral("items")}).split(QLatin1Char('\n'),
                                                                                             Qt::SkipEmptyParts))
                                             .isEmpty(); },
                          kTimeoutMs))
        << panel.ErrorTail().toStdString();
    EXPECT_EQ(HostCall({QStringLiteral("property"), items[0], QStringLiteral("Id")}),
              QStringLiteral("com.merlox.UsbControlPanel"));
    EXPECT_TRUE(panel.Running());
    EXPECT_TRUE(ReadAll(log).contains(QStringLiteral("wl_display@1.get_registry"))) << "not a Wayland client";
    // With "-hide" no toplevel may get an application id before the host's Activate.
    EXPECT_FALSE(ReadAll(log).contains(kAppId)) << "a window showed before it was asked for";
    Shot(QStringLiteral("wayland-hidden"));

    HostCall({QStringLiteral("activate"), items[0]});
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(log).contains(kAppId); }, kTimeoutMs)) << panel.ErrorTail().toStdString();
    Shot(QStringLiteral("wayland-shown"));

    panel.Process().terminate();
    EXPECT_TRUE(panel.WaitFinished(kTimeoutMs));
}

} // namespace
