// SPDX-License-Identifier: GPL-2.0-or-later
// The shared test harness itself: other suites rely on it to leave nothing
// behind and to end every service it started.
#include "tests/common/SimProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace {

using simtest::CSimProcess;
using simtest::CTempRuntimeDir;

// XDG_RUNTIME_DIR is set to a known value first, so the test can see CTempRuntimeDir replace it
// while alive and put it back when destroyed.
TEST(SimHarness, TheRuntimeFolderIsPrivateAndGoesAwayWithItsOldValueRestored)
{
    setenv("XDG_RUNTIME_DIR", "/nowhere/at/all", 1);
    std::string path;
    {
        CTempRuntimeDir runtime;
        path = runtime.Path();
        EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), path);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // Only the permission bits are compared, and 0700 gives access to the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // sim is destroyed before runtime, the reverse of declaration order, so the folder must
        // still be removed after a service has been started and ended.
        CSimProcess sim;
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), "/nowhere/at/all");
    // Unset so that later tests in the same process do not inherit the made-up path.
    unsetenv("XDG_RUNTIME_DIR");
}

TEST(SimHarness, KillAndStartServeTheSameScenarioAgain)
{
    CTempRuntimeDir runtime;
    CSimProcess sim(R"({"devices": [{"id": 9}]})");
    const pid_t first = sim.Pid();
    sim.Kill();
    EXPECT_FALSE(sim.Running());
    sim.Start();
    EXPECT_TRUE(sim.Running());
    // A new pid shows that a fresh process was started rather than the old one resumed.
    EXPECT_NE(sim.Pid(), first);
    // Device id 9 is read back after the restart, so Start runs the same scenario again.
    EXPECT_EQ(sim.State()["devices"][0]["id"], 9);
}

TEST(SimHarness, AServiceThatCannotStartThrowsWithItsMessage)
{
    CTempRuntimeDir runtime;
    try {
        CSimProcess sim(R"({"devices": [{"id": "nine"}]})");
        FAIL() << "started";
    } catch (const std::runtime_error& error) {
        // The message must name the field that failed, here an id given as a string.
        EXPECT_NE(std::string(error.what()).find("devices[0].id"), std::string::npos) << error.what();
    }
}

TEST(SimHarness, AHungServiceIsStillEnded)
{
    CTempRuntimeDir runtime;
    pid_t pid = -1;
    {
        CSimProcess sim;
        pid = sim.Pid();
        // SIGSTOP cannot be caught or ignored, so the destructor has to end a process that will
        // not answer; kill with signal 0 fails once the pid is gone.
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
    }
    EXPECT_NE(kill(pid, 0), 0) << "the process is gone and reaped";
}

} // namespace
