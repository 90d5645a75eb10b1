// SPDX-License-Identifier: GPL-2.0-or-later
// The program as real processes: hand-over from a second instance, "-hide"
// and "-exit" there, and a first instance that crashed.
#include "tests/common/PanelWindow.h"

#include "driver/control_interface.h"
#include "platform/InstanceChannel.h"
#include "platform/Namespace.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/SimProcess.h"

#include <QProcess>
#include <QTest>

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using apptest::CountRequests;
using apptest::WaitFor;

constexpr const char* kTitle = "Merlox USB Control Panel";

bool WindowAnswers()
{
    plat::CInstanceChannel channel;
    return channel.Connect(kTitle);
}

// The panel as a process of its own.
class CPanelProcess {
public:
    explicit CPanelProcess(const QStringList& arguments = {}, bool withDisplay = true)
        : m_process(QStringLiteral(MERLOX_CPL_PROGRAM), arguments, Environment(withDisplay))
    {
    }

    // Exit code, or -1 when it does not end in time.
    int Wait(int timeoutMs = 10000) { return m_process.WaitFinished(timeoutMs) ? m_process.ExitCode() : -1; }
    bool Running() { return m_process.Running(); }
    void Crash()
    {
        kill(static_cast<pid_t>(m_process.Pid()), SIGKILL);
        m_process.WaitFinished(30000);
    }

private:
    static QProcessEnvironment Environment(bool withDisplay)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A platform plugin that does not exist: any attempt to open a
        // window would end the process with an error.
        if (!withDisplay)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-display"));
        return environment;
    }

    e2e::CChildProcess m_process;
};

// Runs another instance to its end; its exit code.
int RunInstance(const QStringList& arguments, bool withDisplay = true)
{
    CPanelProcess other(arguments, withDisplay);
    return other.Wait();
}

class InstanceProcessTest : public testing::Test {
protected:
    simtest::CTempRuntimeDir m_runtime;
};

TEST_F(InstanceProcessTest, SecondInstanceAsksTheFirstForSettingsUnlessHidden)
{
    simtest::CSimProcess sim;
    CPanelProcess first;
    ASSERT_TRUE(WaitFor([&] { return WindowAnswers() && CountRequests(sim.Log(), IOCTL_ZAV_USB_REGISTER_EVENT) == 1; },
                        10000));
    QTest::qWait(500);
    sim.ClearLog();

    // The Settings page, once shown, reads the drop-out statistics every second.
    EXPECT_EQ(RunInstance({QStringLiteral("-asio"), QStringLiteral("-hide")}, false), 0);
    QTest::qWait(2500);
    EXPECT_EQ(CountRequests(sim.Log(), IOCTL_ZAV_USB_GET_ASIO_STATISTICS), 0);

    EXPECT_EQ(RunInstance({QStringLiteral("-ASIO")}), 0);
    EXPECT_TRUE(WaitFor([&] { return CountRequests(sim.Log(), IOCTL_ZAV_USB_GET_ASIO_STATISTICS) > 0; }, 5000));
    EXPECT_TRUE(first.Running());
}

TEST_F(InstanceProcessTest, ExitEndsTheFirstInstance)
{
    CPanelProcess first({QStringLiteral("-hide")});
    ASSERT_TRUE(WaitFor([] { return WindowAnswers(); }, 10000));
    // Ending the panel needs no display of its own, so a script can do it.
    EXPECT_EQ(RunInstance({QStringLiteral("-Exit")}, false), 0);
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_FALSE(WindowAnswers());
}

// The system hands the words over already split: one argument holding
// "-exit" among blanks is one word, and not the option.
TEST_F(InstanceProcessTest, OneArgumentWithExitAmongBlanksLeavesTheFirstInstanceRunning)
{
    CPanelProcess first({QStringLiteral("-hide")});
    ASSERT_TRUE(WaitFor([] { return WindowAnswers(); }, 10000));
    for (const char* argument : {"foo -exit", "-exit ", "\t-EXIT"})
        EXPECT_EQ(RunInstance({QString::fromUtf8(argument)}, false), 0) << argument;
    QTest::qWait(500);
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(WindowAnswers());
    EXPECT_EQ(RunInstance({QStringLiteral("-exit")}, false), 0);
    EXPECT_EQ(first.Wait(), 0);
}

TEST_F(InstanceProcessTest, ExitWithNoneRunningEndsQuietlyWithoutTakingTheLock)
{
    EXPECT_EQ(RunInstance({QStringLiteral("-exit")}, false), 0);
    std::string root = plat::NamespaceRoot();
    struct stat info {};
    EXPECT_NE(stat((root + "/mutex/D987CD53-7FFA-4800-B1E4-ACC4EE7456AD").c_str(), &info), 0);
}

// A namespace folder open to others is refused, and with it the lock: the
// start counts as a second instance, finds no window and ends, saying why.
TEST_F(InstanceProcessTest, AnUnusableLockEndsTheStartWithOneLineWhy)
{
    const std::string root = plat::NamespaceRoot();
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    ASSERT_EQ(chmod(root.c_str(), 0777), 0);
    QProcess panel;
    panel.start(QStringLiteral(MERLOX_CPL_PROGRAM), {});
    ASSERT_TRUE(panel.waitForFinished(10000));
    EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(panel.exitCode(), 0);
    const QString error = QString::fromUtf8(panel.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("cannot take the single-instance lock in %1 (error 5)")
                                   .arg(QString::fromStdString(root))))
        << error.toStdString();
}

// A runtime folder path beyond any the system takes fails the lock too; the
// line quotes the start and the end of it, not kilobytes of it.
TEST_F(InstanceProcessTest, AnOverlongLockFolderIsQuotedShort)
{
    const QString runtime =
        QString::fromStdString(m_runtime.Path()) + QLatin1Char('/') + QString(5000, QLatin1Char('r'));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QProcess panel;
    panel.setProcessEnvironment(environment);
    panel.start(QStringLiteral(MERLOX_CPL_PROGRAM), {});
    ASSERT_TRUE(panel.waitForFinished(10000));
    EXPECT_EQ(panel.exitCode(), 0);
    const QString error = QString::fromUtf8(panel.readAllStandardError()).trimmed();
    EXPECT_TRUE(error.startsWith(QStringLiteral("merlox-usb-cpl: cannot take the single-instance lock in ")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("...rrrr"))) << error.toStdString();
    EXPECT_LT(error.size(), 200) << error.toStdString();
}

TEST_F(InstanceProcessTest, LockOfACrashedInstanceDoesNotBlockTheNextStart)
{
    {
        CPanelProcess crashed({QStringLiteral("-hide")});
        ASSERT_TRUE(WaitFor([] { return WindowAnswers(); }, 10000));
        crashed.Crash();
    }
    CPanelProcess next({QStringLiteral("-hide")});
    // A second instance would end at once; the first one stays and answers.
    ASSERT_TRUE(WaitFor([] { return WindowAnswers(); }, 10000));
    QTest::qWait(500);
    EXPECT_TRUE(next.Running());
    EXPECT_EQ(RunInstance({QStringLiteral("-exit")}), 0);
    EXPECT_EQ(next.Wait(), 0);
}

} // namespace
