// SPDX-License-Identifier: GPL-2.0-or-later
// The program as real processes: hand-over from a second instance, "-hide"
// and "-exit" there, and a first instance that crashed.
#include "tests/common/PanelWindow.h"

#include "driver/control_interface.h"
#include "platform/InstanceChannel.h"
#include "platform/Namespace.h"
#include "platform/SingleInstance.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/SimProcess.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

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

// The panel as a process of its own; `launcher` (a program and its
// arguments) starts it, when given.
class CPanelProcess {
public:
    explicit CPanelProcess(const QStringList& arguments = {}, bool withDisplay = true,
                           const QStringList& launcher = {}, const QString& stderrFile = {})
        : m_process(launcher.isEmpty() ? QStringLiteral(MERLOX_CPL_PROGRAM) : launcher.constFirst(),
                    launcher.isEmpty() ? arguments
                                       : launcher.mid(1) + QStringList{QStringLiteral(MERLOX_CPL_PROGRAM)} + arguments,
                    Environment(withDisplay), stderrFile)
    {
    }

    // Exit code, or -1 when it does not end in time.
    int Wait(int timeoutMs = 10000) { return m_process.WaitFinished(timeoutMs) ? m_process.ExitCode() : -1; }
    bool Running() { return m_process.Running(); }
    qint64 Pid() const { return m_process.Pid(); }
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

struct SInstanceRun {
    int exitCode = -1;
    QString err;
};

SInstanceRun RunInstanceReadingErrors(const QStringList& arguments)
{
    QProcess other;
    other.start(QStringLiteral(MERLOX_CPL_PROGRAM), arguments);
    SInstanceRun run;
    if (other.waitForFinished(10000) && other.exitStatus() == QProcess::NormalExit)
        run.exitCode = other.exitCode();
    run.err = QString::fromUtf8(other.readAllStandardError());
    return run;
}

bool LockHeld()
{
    return plat::CSingleInstance::IsHeld("D987CD53-7FFA-4800-B1E4-ACC4EE7456AD");
}

// The lowest descriptor number the process `pid` has free.
int LowestFreeDescriptor(qint64 pid)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
    int fd = 0;
    while (std::filesystem::exists(std::filesystem::symlink_status(folder + std::to_string(fd))))
        ++fd;
    return fd;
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
    // It did not start, and reached nobody.
    EXPECT_EQ(panel.exitCode(), 1);
    const QString error = QString::fromUtf8(panel.readAllStandardError());
    EXPECT_EQ(error.count(QLatin1Char('\n')), 1) << error.toStdString();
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
    EXPECT_EQ(panel.exitCode(), 1);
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

// A running panel that cannot listen for other instances cannot be reached:
// every later start says so and fails, and the panel itself runs on.
TEST_F(InstanceProcessTest, AStartThatCannotReachTheRunningPanelFailsWithOneLine)
{
    struct Case {
        const char* what;
        std::string runtime; // XDG_RUNTIME_DIR, or the test's own when empty
        const char* reason;
    };
    const Case cases[] = {
        {"windows folder open to others", {}, "(error 5: the folder is open to others"},
        // The lock's path has no such bound; the socket's has.
        {"socket path too long", m_runtime.Path() + "/" + std::string(60, 'r'), "(error 206: the path is too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.runtime.empty())
            setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
        const std::string root = plat::NamespaceRoot();
        std::filesystem::create_directories(root + "/windows");
        ASSERT_EQ(chmod(root.c_str(), 0700), 0);
        ASSERT_EQ(chmod((root + "/windows").c_str(), c.runtime.empty() ? 0777 : 0700), 0);
        const QString errors = QString::fromStdString(m_runtime.Path()) + QStringLiteral("/first.err");
        CPanelProcess first({QStringLiteral("-hide")}, true, {}, errors);
        ASSERT_TRUE(WaitFor(
            [&] {
                QFile file(errors);
                return file.open(QIODevice::ReadOnly) && file.readAll().contains("cannot listen for other instances");
            },
            10000));
        ASSERT_TRUE(LockHeld());

        for (const QStringList& arguments : {QStringList{"-exit"}, QStringList{"-asio"}, QStringList{}}) {
            const SInstanceRun run = RunInstanceReadingErrors(arguments);
            EXPECT_EQ(run.exitCode, 1) << arguments.join(' ').toStdString();
            EXPECT_TRUE(run.err.startsWith(QStringLiteral("merlox-usb-cpl: cannot reach the running panel in ")))
                << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.reason))) << run.err.toStdString();
            EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
        }
        EXPECT_TRUE(first.Running());
        first.Crash();
    }
}

// Started with a soft limit on descriptors too low for the toolkit, the panel
// raises it to the hard limit and runs.
TEST_F(InstanceProcessTest, StartsWithASoftDescriptorLimitOfSixteen)
{
    CPanelProcess first({QStringLiteral("-hide")}, true, {QStringLiteral("prlimit"), QStringLiteral("--nofile=16:4096")});
    ASSERT_TRUE(WaitFor([] { return WindowAnswers(); }, 10000));
    EXPECT_EQ(RunInstance({QStringLiteral("-exit")}, false), 0);
    EXPECT_EQ(first.Wait(), 0);
}

// With one descriptor left, accepting -exit's connection takes it and the
// next accept fails: the connection just accepted carries the request and
// must be read, not dropped to make room.
TEST_F(InstanceProcessTest, ExitReachesAPanelWithOneDescriptorLeft)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers need descriptors of their own to check a type they meet for the first "
                    "time, and report a fault where there are none";
#endif
    CPanelProcess first({QStringLiteral("-hide")});
    ASSERT_TRUE(WaitFor([] { return WindowAnswers(); }, 10000));
    QTest::qWait(500);
    const auto oneLeft = static_cast<rlim_t>(LowestFreeDescriptor(first.Pid()) + 1);
    const rlimit limit{oneLeft, oneLeft};
    ASSERT_EQ(prlimit(static_cast<pid_t>(first.Pid()), RLIMIT_NOFILE, &limit, nullptr), 0);
    EXPECT_EQ(RunInstance({QStringLiteral("-exit")}, false), 0);
    EXPECT_EQ(first.Wait(), 0);
}

} // namespace
