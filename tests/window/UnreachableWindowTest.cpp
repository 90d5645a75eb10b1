// SPDX-License-Identifier: GPL-2.0-or-later
// A main window that cannot take its place among instances (its socket
// folder open to others, or a runtime folder too long for a socket path)
// still works, but says so in one line on stderr: otherwise "-exit" and
// second starts would do nothing without a trace.
#include "platform/Namespace.h"
#include "tests/common/SimProcess.h"
#include "window/MainFrame.h"

#include <QIcon>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What this process writes to stderr while it lives.
class CCapturedStderr {
public:
    CCapturedStderr()
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        m_file = std::tmpfile();
        dup2(fileno(m_file), STDERR_FILENO);
    }
    ~CCapturedStderr()
    {
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        std::fclose(m_file);
    }
    CCapturedStderr(const CCapturedStderr&) = delete;
    CCapturedStderr& operator=(const CCapturedStderr&) = delete;

    // The lines the program wrote itself, not the toolkit's warnings.
    std::vector<std::string> ProgramLines()
    {
        std::fflush(stderr);
        std::rewind(m_file);
        std::vector<std::string> lines;
        std::string text;
        for (int c = std::fgetc(m_file); c != EOF; c = std::fgetc(m_file))
            text.push_back(static_cast<char>(c));
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) {
            if (line.rfind("merlox-usb-cpl:", 0) == 0)
                lines.push_back(line);
        }
        return lines;
    }

private:
    int m_saved = -1;
    std::FILE* m_file = nullptr;
};

TEST(UnreachableWindowTest, WindowThatCannotListenSaysWhereAndWhy)
{
    // Long enough that <runtime>/merlox-usb/windows/<title> passes the 107
    // bytes of a socket path, short enough for every other path.
    const std::string longFolder(90, 'r');
    const struct {
        const char* name;
        std::function<void(const std::string& runtime)> prepare;
        std::vector<std::string> expected; // parts of the one line; none: no line
    } cases[] = {
        {"private folder", [](const std::string&) {}, {}},
        {"windows folder open to others",
         [](const std::string&) {
             std::string folder;
             ASSERT_EQ(plat::PrepareNamespaceFolder("windows", folder), 0u);
             ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
         },
         {"/merlox-usb/windows (error 5: ", "open to others"}},
        {"runtime folder too long for a socket",
         [&longFolder](const std::string& runtime) {
             const std::string path = runtime + "/" + longFolder;
             ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
             setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
         },
         {"...", "/merlox-usb/windows (error 206: ", "too long"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        simtest::CTempRuntimeDir runtime;
        c.prepare(runtime.Path());
        std::vector<std::string> lines;
        {
            CCapturedStderr captured;
            const std::unique_ptr<CMainFrame> frame(CMainFrame::CreateWithView(QIcon(), false));
            ASSERT_NE(frame, nullptr);
            lines = captured.ProgramLines();
        }
        setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        if (c.expected.empty()) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        const std::string& line = lines.front();
        EXPECT_EQ(line.rfind("merlox-usb-cpl: cannot listen for other instances in ", 0), 0u) << line;
        for (const std::string& part : c.expected)
            EXPECT_NE(line.find(part), std::string::npos) << part << " missing from: " << line;
        // The folder is named once, and a long one is cut.
        EXPECT_EQ(line.find("/merlox-usb/windows"), line.rfind("/merlox-usb/windows")) << line;
        EXPECT_EQ(line.find(longFolder), std::string::npos) << line;
    }
}

} // namespace
