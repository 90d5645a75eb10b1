// SPDX-License-Identifier: GPL-2.0-or-later
// The options typed in a terminal, run as a person runs them: no display,
// text on standard output, a running panel left alone, and the diagnostics
// report the same as the one the Info menu copies.
#include "tests/common/PanelWindow.h"

#include "app/ZAV_USB_CPLApp.h"
#include "res/resource.h"
#include "tests/common/OutputEnd.h"
#include "tests/common/SimProcess.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSysInfo>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The panel program with these arguments, without a display, in `language`.
SRun RunPanel(const QStringList& arguments, const QString& language = QStringLiteral("C"))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), language);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(MERLOX_CPL_PROGRAM), arguments);
    SRun run;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The report without the lines that differ between two runs of the same
// state: the moment it was made and the platform of the process that made it.
QString WithoutRunLines(const QString& report)
{
    QStringList lines = report.split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) {
        return line.startsWith(QStringLiteral("Date: ")) || line.startsWith(QStringLiteral("Desktop platform: "));
    });
    return lines.join(QLatin1Char('\n'));
}

class TerminalCommandTest : public testing::Test {
protected:
    // Whether anything of the panel's namespace (lock, window channel) exists.
    bool NamespaceTouched() const
    {
        return QDir(QString::fromStdString(m_runtime.Path()) + QStringLiteral("/merlox-usb")).exists();
    }

    simtest::CTempRuntimeDir m_runtime;
};

TEST_F(TerminalCommandTest, HelpAndVersionPrintAndEndWithoutADisplay)
{
    struct Case {
        QStringList arguments;
        bool help;
    };
    const Case cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"-hide", "--help"}, true},
        {{"--version", "-h"}, true},
        {{"--version"}, false},
        {{"-asio", "--version"}, false},
        {{"--diagnostics", "--version"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const SRun run = RunPanel(c.arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, QString());
        if (c.help) {
            EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: merlox-usb-cpl [-hide] [-asio] [-exit]\n")));
            for (const char* option : {"-hide", "-asio", "-exit", "--diagnostics", "--version", "-h, --help"})
                EXPECT_TRUE(run.out.contains(QString::fromLatin1(option))) << option;
        } else {
            EXPECT_EQ(run.out, QStringLiteral("merlox-usb-cpl 1.20\n"));
        }
        EXPECT_FALSE(NamespaceTouched());
    }

    // Only the whole, exact word counts: "-exit" then runs as it always did,
    // quietly with nothing to end.
    for (const char* word : {"--HELP", "-H", "--help2", "--versions"}) {
        const SRun run = RunPanel({QStringLiteral("-exit"), QString::fromLatin1(word)});
        EXPECT_EQ(run.exitCode, 0) << word;
        EXPECT_EQ(run.out, QString()) << word;
    }
}

TEST_F(TerminalCommandTest, ARunningPanelIsLeftAlone)
{
    simtest::CSimProcess sim;
    CZAV_USB_CPLApp panel;
    ASSERT_TRUE(panel.InitInstance({"-hide"}));

    for (const QStringList& arguments : {QStringList{"-exit", "--version"}, QStringList{"-exit", "-h"},
                                         QStringList{"-asio", "--diagnostics"}}) {
        const SRun run = RunPanel(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(run.out.isEmpty());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_NE(panel.MainWindow(), nullptr) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_NE(panel.MainWindow()->GetActiveView()->SelectedItem()->text(0), QStringLiteral("Settings"));
    }
}

// The report from the Info menu and from --diagnostics, with the driver
// answering everything and with requests that fail: the same text, and the
// values the driver did not give say so.
TEST_F(TerminalCommandTest, DiagnosticsFromTheMenuAndTheCommandLineAreTheSame)
{
    simtest::CSimProcess sim;
    CZAV_USB_CPLApp panel;
    ASSERT_TRUE(panel.InitInstance({"-hide"}));
    CMainFrame* frame = panel.MainWindow();

    struct Case {
        const char* name;
        std::vector<std::string> failure; // merlox-usb-sim fail CODE STATUS COUNT
        // Requests of that code the program's own start passes first: opening
        // the driver reads the driver information to check the interface.
        const char* passedOnOpen;
        std::vector<QString> lines;
    };
    const Case cases[] = {
        {"everything answered",
         {},
         "0",
         {"Control panel version: Merlox USB Control Panel V 1.20", "Driver interface version: 3.1",
          "Driver version: 1.20.300", "Devices: 3", "Device 1: Merlox Studio 2x2", "   Device ID: 0x00001000",
          "   Serial number: MX22-000123", "   Ranking: 0", "   Connected: yes", "   Clock source: Internal",
          "   AudioOutPlug: not connected (state 0)", "Input Channels: 12", "Output Channels: 12",
          "Sampling rate selection mode: automatic", "Sampling rate: 48.0 kHz", "Stream buffer depth: Standard (4)",
          "ASIO buffer depth: 512 samples", "ASIO latency: 10.7 ms", "Drop outs detected: 0"}},
        {"versions refused",
         {std::to_string(IOCTL_ZAV_USB_GET_DRIVER_INFO), "31", "1"},
         "1",
         {"Driver interface version: not available (error 0x0000001F)",
          "Driver version: not available (error 0x0000001F)", "Devices: 3"}},
        {"statistics refused",
         {std::to_string(IOCTL_ZAV_USB_GET_ASIO_STATISTICS), "0xE0000013", "1"},
         "0",
         {"Driver version: 1.20.300", "Drop outs detected: not available (error 0xE0000013)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whatever the panel still had to do from the last round is done first.
        QCoreApplication::processEvents();
        std::vector<std::string> fail = {"fail"};
        fail.insert(fail.end(), c.failure.begin(), c.failure.end());
        if (!c.failure.empty()) {
            ASSERT_EQ(sim.Run(fail), 0);
        }
        frame->menuBar()->actions().at(1)->menu()->actions().at(1)->trigger();
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_EQ(frame->PaneText(0), QStringLiteral("Diagnostics copied to the clipboard."));

        fail.push_back(c.passedOnOpen);
        if (!c.failure.empty()) {
            ASSERT_EQ(sim.Run(fail), 0);
        }
        const SRun printed = RunPanel({QStringLiteral("--diagnostics")});
        EXPECT_EQ(printed.exitCode, 0);
        EXPECT_EQ(printed.err, QString());
        EXPECT_EQ(WithoutRunLines(printed.out).toStdString(), WithoutRunLines(copied).toStdString());

        const QStringList lines = copied.split(QLatin1Char('\n'));
        for (const QString& line : c.lines)
            EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\nin:\n" << copied.toStdString();
    }
}

// Support reads the report: it is English whatever the user's language, and
// it starts with when and where it was made.
TEST_F(TerminalCommandTest, DiagnosticsAreEnglishInEveryLanguageAndSayWhereTheyWereMade)
{
    simtest::CSimProcess sim;
    const SRun english = RunPanel({QStringLiteral("--diagnostics")});
    ASSERT_EQ(english.exitCode, 0);
    for (const char* language : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
        SCOPED_TRACE(language);
        const SRun run = RunPanel({QStringLiteral("--diagnostics")}, QString::fromLatin1(language));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(WithoutRunLines(run.out).toStdString(), WithoutRunLines(english.out).toStdString());
        const QStringList lines = run.out.split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 5);
        const QDateTime date = QDateTime::fromString(lines[0].mid(6), Qt::ISODate);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Date: ")) && date.isValid()) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Operating system: "))) << lines[1].toStdString();
        EXPECT_EQ(lines[2], QStringLiteral("Kernel: ") + QSysInfo::kernelType() + ' ' + QSysInfo::kernelVersion());
        EXPECT_EQ(lines[3], QStringLiteral("Qt version: ") + QString::fromLatin1(qVersion()));
        // Started without a display and without a platform named.
        EXPECT_EQ(lines[4], QStringLiteral("Desktop platform: none"));
        EXPECT_TRUE(lines.contains(QStringLiteral("Sampling rate: 48.0 kHz"))) << run.out.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("ASIO latency: 10.7 ms"))) << run.out.toStdString();
    }
}

// Without a driver the report is still printed, and the exit status says
// that the driver could not be opened.
TEST_F(TerminalCommandTest, DiagnosticsWithoutADriverPrintTheReportAndEndWithOne)
{
    const SRun run = RunPanel({QStringLiteral("--diagnostics")}, QStringLiteral("de_DE.UTF-8"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("\nDriver version: not available (error 0xE0000013)\n")))
        << run.out.toStdString();
}

// A first start without a display it could open says so in one line and
// ends with 1, instead of the abort that leaves a core dump.
TEST_F(TerminalCommandTest, StartWithoutADisplaySaysSoInOneLine)
{
    const struct {
        const char* what;
        QStringList variables;
        const char* line;
    } cases[] = {
        {"empty environment", {}, "merlox-usb-cpl: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
        {"X display that refuses", {"DISPLAY=:987"}, "merlox-usb-cpl: cannot open the display that DISPLAY names\n"},
        {"Wayland display that refuses", {"WAYLAND_DISPLAY=merlox-absent-0"},
         "merlox-usb-cpl: cannot open the display that WAYLAND_DISPLAY names\n"},
        {"both refuse", {"DISPLAY=:987", "WAYLAND_DISPLAY=merlox-absent-0"},
         "merlox-usb-cpl: cannot open the display that WAYLAND_DISPLAY or DISPLAY names\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing else from the test's environment; only the runtime folder
        // is the test's own, so the instance lock is not taken in the user's.
        QStringList arguments{QStringLiteral("-i"),
                              QStringLiteral("XDG_RUNTIME_DIR=") + QString::fromStdString(m_runtime.Path())};
        arguments << c.variables << QStringLiteral(MERLOX_CPL_PROGRAM);
        QProcess process;
        process.start(QStringLiteral("env"), arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()).toStdString(), c.line);
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }
}

// Whether `text` holds a character a terminal would obey rather than show:
// C0 controls other than the report's own line ends, DEL, C1 controls, the
// bidirectional controls.
bool HasControlCharacters(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\n') || (u >= 0x7F && u <= 0x9F) || (u >= 0x202A && u <= 0x202E)
            || (u >= 0x2066 && u <= 0x2069))
            return true;
    }
    return false;
}

// Device names come from USB descriptors, which any device sets as it likes.
// The report shows each one escaped, printed and copied alike.
TEST_F(TerminalCommandTest, HostileDeviceNamesAreShownEscapedNeverObeyed)
{
    struct Case {
        const char* what;
        const char* json;  // the name as the scenario writes it
        const char* shown; // as the report shows it
    };
    const Case cases[] = {
        {"terminal title (OSC)", R"(\u001b]0;PWNED\u0007\u001b[2J)", R"(\x1B]0;PWNED\x07\x1B[2J)"},
        {"clear screen (CSI)", R"(Studio\u001b[2J\u001b[H)", R"(Studio\x1B[2J\x1B[H)"},
        {"C1 CSI (U+009B)", R"(\u009b2J\u009b3J Mixer)", R"(\x9B2J\x9B3J Mixer)"},
        {"right-to-left override", R"(Interface \u202egnp.exe)", R"(Interface \u202Egnp.exe)"},
        {"a line of its own", R"(A\nDevice 9: forged)", R"(A\x0ADevice 9: forged)"},
        {"39 bytes of mixed controls", R"(\u001b[31m\u009b1m\u202eX\u2066\u007f\\ok\u0007\u001b]0;T\u0007abcdefghijkl)",
         R"(\x1B[31m\x9B1m\u202EX\u2066\x7F\\ok\x07\x1B]0;T\x07abcdefghijkl)"},
    };
    std::string scenario = R"({"devices": [)";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        scenario += (i == 0 ? "" : ",") + std::string(R"({"id": )") + std::to_string(4096 + i) + R"(, "name": ")"
            + cases[i].json + R"(", "inputs": [], "outputs": []})";
    scenario += "]}";
    simtest::CSimProcess sim(scenario);

    const SRun printed = RunPanel({QStringLiteral("--diagnostics")});
    EXPECT_EQ(printed.exitCode, 0);
    CZAV_USB_CPLApp panel;
    ASSERT_TRUE(panel.InitInstance({"-hide"}));
    panel.MainWindow()->menuBar()->actions().at(1)->menu()->actions().at(1)->trigger();
    const QString copied = QGuiApplication::clipboard()->text();

    for (const QString& report : {printed.out, copied}) {
        EXPECT_FALSE(HasControlCharacters(report)) << report.toStdString();
        const QStringList lines = report.split(QLatin1Char('\n'));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const QString line = QStringLiteral("Device %1: %2").arg(i + 1).arg(QString::fromUtf8(cases[i].shown));
            EXPECT_TRUE(lines.contains(line)) << cases[i].what << ": " << line.toStdString() << "\nin:\n"
                                              << report.toStdString();
        }
    }
    // Past the header, which names the moment and the desktop platform of
    // each program, both say the same.
    const auto body = [](const QString& report) {
        return report.mid(report.indexOf(QStringLiteral("Control panel version"))).toStdString();
    };
    EXPECT_EQ(body(printed.out), body(copied));
}

// What was printed must have arrived: a full disk fails with one line; a
// reader that has gone away ends the program as SIGPIPE ends any other.
TEST_F(TerminalCommandTest, OutputThatCannotBeWrittenFailsAndAGoneReaderEndsQuietly)
{
    simtest::CSimProcess sim;
    for (const char* option : {"--help", "--version", "--diagnostics"})
        EXPECT_EQ(simtest::OutputEndFaults({MERLOX_CPL_PROGRAM, option}, "merlox-usb-cpl"), "") << option;
}

} // namespace
