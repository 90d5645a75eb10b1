/*
 * Starts a headless X server and a tray host as child processes for one test run, and stops both
 * when the object is destroyed. Start runs Xvfb with its display number written to a pipe and
 * reads that number. It then exports DISPLAY and QT_QPA_PLATFORM, and only after that spawns
 * trayer, which inherits the new environment. The destructor stops the tray before the server it
 * draws on.
 */
#include "TrayDesktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace traytest {
namespace {

// Each poll for the next byte of the display number may wait up to 15 s.
constexpr int kServerStartLimitMs = 15000;

// `outputFd` becomes the child's standard output (-1: /dev/null); its
// standard error always goes to /dev/null.
pid_t Spawn(std::vector<const char*> argv, int outputFd)
{
    // posix_spawnp needs a null-terminated argv; argv is taken by value, so the caller's list is
    // not changed.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned
        = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

void End(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Waiting reaps the child, so no zombie is left, and blocks until it has exited.
    waitpid(pid, nullptr, 0);
}

// Xvfb writes the display number it chose, then a line feed.
std::string ReadDisplayNumber(int fd)
{
    std::string number;
    char c = 0;
    pollfd ready{fd, POLLIN, 0};
    // Reading stops after 16 characters, on a timeout, at end of file or at the line feed; only a
    // line feed yields a number.
    while (number.size() < 16 && poll(&ready, 1, kServerStartLimitMs) == 1 && read(fd, &c, 1) == 1 && c != '\n')
        number += c;
    return c == '\n' ? number : std::string();
}

} // namespace

CTrayDesktop::~CTrayDesktop()
{
    End(m_tray);
    End(m_server);
}

std::string CTrayDesktop::Start()
{
    int pipeFds[2];
    // The duplicate that the spawn places on Xvfb's standard output does not carry the
    // close-on-exec flag, so only Xvfb writes to the pipe.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return "no pipe for the X server's display number";
    m_server = Spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x600x24", "-nolisten", "tcp"}, pipeFds[1]);
    // With the parent's write end closed, an Xvfb that exits early ends the read at end of file
    // instead of waiting out the limit.
    close(pipeFds[1]);
    const std::string number = m_server > 0 ? ReadDisplayNumber(pipeFds[0]) : std::string();
    close(pipeFds[0]);
    if (number.empty())
        return "Xvfb did not start";
    // Set before trayer is spawned, because Spawn passes environ on to the child.
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    m_tray = Spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                    "--height", "24"},
                   -1);
    return m_tray > 0 ? std::string() : "trayer did not start";
}

} // namespace traytest
