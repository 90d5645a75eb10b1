// SPDX-License-Identifier: GPL-2.0-or-later
// A private headless PipeWire for tests: the packaged daemon in a fresh
// temporary runtime folder, and PipeWire's own tools run against it.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <optional>
#include <string>
#include <vector>

namespace pwtest {

class CPipeWireProcess {
public:
    enum class EStart { Now, Later };
    // WirePlumber runs beside the daemon on a private session bus; slow to
    // start, so only for tests that need what the session manager does.
    enum class ESessionManager { None, WirePlumber };

    // Makes the folder (runtime, configuration, home) and points this
    // process's XDG_RUNTIME_DIR, XDG_CONFIG_HOME and HOME at it, with no
    // session bus and no other remote, so that clients made by the test and
    // the tools it runs find this daemon only. Without a session manager the
    // daemon's configuration adds the `default` metadata it would make.
    // With EStart::Now, starts the daemon as Start() does.
    explicit CPipeWireProcess(EStart start = EStart::Now, ESessionManager sessionManager = ESessionManager::None);
    // Stops the daemon, restores the environment and removes the folder.
    ~CPipeWireProcess();
    CPipeWireProcess(const CPipeWireProcess&) = delete;
    CPipeWireProcess& operator=(const CPipeWireProcess&) = delete;

    // Starts the daemon and waits (up to 10 s) until its socket accepts a
    // connection, and the session manager if asked for until it has made the
    // `default` metadata; throws std::runtime_error with the logs when not.
    void Start();
    // SIGTERM, SIGKILL after 2 s; the session manager first.
    void Stop();
    // SIGKILL, as a crash would end it: its socket stays behind.
    void Kill();
    // SIGSTOP and SIGCONT: a daemon that holds connections but answers nothing.
    void Pause();
    void Resume();
    bool Running() const;

    const std::string& RuntimeDir() const { return m_runtimeDir; }
    // The daemon's and the session manager's output so far, for failure messages.
    std::string Log() const;

    // Runs a PipeWire tool (`pw-metadata`, `pw-cli` …) found on PATH against
    // the daemon; returns its exit code and its standard output in `out`.
    int Run(const std::vector<std::string>& words, std::string* out = nullptr) const;
    // `pw-metadata -n NAME 0 KEY`: the value, nullopt when the key is unset.
    std::optional<std::string> Metadata(const std::string& name, const std::string& key) const;
    // `pw-metadata -n NAME 0 KEY VALUE [TYPE]`; throws when the tool fails.
    void SetMetadata(const std::string& name, const std::string& key, const std::string& value,
                     const std::string& type = {}) const;
    // `pw-cli create-node adapter PROPS`, a node that outlives the tool.
    void CreateNode(const std::string& properties) const;
    // The id of the node named `nodeName`, nullopt when there is none.
    std::optional<std::uint32_t> NodeId(const std::string& nodeName) const;
    // Makes the sink `sinkNodeName` drive a running graph: another node's
    // output linked to it, the ports of both set up by hand as a session
    // manager would. The sink drives when its priority.driver is above 1.
    // Throws when a step fails.
    void Feed(const std::string& sinkNodeName) const;

private:
    struct SSavedVariable {
        std::string name;
        std::optional<std::string> value;
    };

    void StartSessionManager();
    void WaitForDefaultMetadata();

    std::string m_root;
    std::string m_runtimeDir;
    std::string m_logPath;
    std::vector<SSavedVariable> m_saved;
    ESessionManager m_sessionManager = ESessionManager::None;
    pid_t m_pid = -1;
    pid_t m_busPid = -1;
    pid_t m_managerPid = -1;
};

} // namespace pwtest
