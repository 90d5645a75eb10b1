// The panel on a real X display with a notification-area host and the
// substitute driver: it starts, its icon lands in the tray, and a screenshot
// of the screen is kept for people to look at.
#include "tests/common/SimProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kTitle = QStringLiteral("Merlox USB Control Panel");

// A child process that is killed if the test leaves it running.
class CChild {
public:
    CChild(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessEnvironment(environment);
        m_process.start();
        m_process.waitForStarted();
    }
    ~CChild()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }
    CChild(const CChild&) = delete;
    CChild& operator=(const CChild&) = delete;

    QProcess& Process() { return m_process; }

private:
    QProcess m_process;
};

template <typename Predicate>
bool Poll(Predicate done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

// Output of a short tool run on the display.
QString RunTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

// Whether a window of our program sits inside the tray host's panel in the
// window tree: that is an icon the host has embedded.
bool IconEmbeddedInTray(const QString& tree)
{
    const QStringList lines = tree.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains(QStringLiteral("(\"panel\" \"trayer\")")))
            continue;
        const auto indent = [](const QString& line) { return line.size() - line.trimmed().size(); };
        const int panelIndent = indent(lines[i]);
        for (int j = i + 1; j < lines.size() && (lines[j].trimmed().isEmpty() || indent(lines[j]) > panelIndent); ++j)
            if (lines[j].contains(QStringLiteral("(\"merlox-usb-cpl\"")))
                return true;
    }
    return false;
}

TEST(PanelOnDesktopTest, StartsWithItsTrayIconAndLooksRight)
{
    simtest::CTempRuntimeDir runtime;
    simtest::CSimProcess sim;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    CChild server(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1024x600x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                  environment);
    ASSERT_TRUE(Poll([&] { return server.Process().canReadLine() || server.Process().waitForReadyRead(100); }, 15000))
        << "Xvfb did not start";
    const QString display = QString::fromLatin1(server.Process().readLine()).trimmed();
    ASSERT_FALSE(display.isEmpty());
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    CChild tray(QStringLiteral("trayer"),
                {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                 QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
                 QStringLiteral("120"), QStringLiteral("--height"), QStringLiteral("24")},
                environment);
    ASSERT_TRUE(Poll([&] {
        return !RunTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"),
                                                   QStringLiteral("trayer")}, environment).isEmpty();
    }, 10000)) << "the tray host did not start";

    CChild panel(QStringLiteral(MERLOX_CPL_PROGRAM), {}, environment);
    EXPECT_TRUE(Poll([&] {
        return !RunTool(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                         QLatin1Char('^') + kTitle + QLatin1Char('$')}, environment).isEmpty();
    }, 15000)) << "the main window did not show";
    EXPECT_TRUE(Poll([&] {
        return IconEmbeddedInTray(RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")},
                                          environment));
    }, 15000)) << "the icon did not reach the tray";
    // The pages have read the driver by now.
    QThread::msleep(1000);

    const QString artifacts = QStringLiteral(MERLOX_ARTIFACTS_DIR);
    QDir().mkpath(artifacts);
    const QString shot = artifacts + QStringLiteral("/panel-on-desktop.png");
    QFile::remove(shot);
    RunTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot}, environment);
    EXPECT_GT(QFileInfo(shot).size(), 0) << shot.toStdString();

    // "-exit" from a second start ends it, and with it the icon.
    CChild exit(QStringLiteral(MERLOX_CPL_PROGRAM), {QStringLiteral("-exit")}, environment);
    EXPECT_TRUE(exit.Process().waitForFinished(10000));
    EXPECT_TRUE(panel.Process().waitForFinished(10000));
    EXPECT_EQ(panel.Process().exitCode(), 0);
    EXPECT_FALSE(IconEmbeddedInTray(RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")},
                                            environment)));
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
