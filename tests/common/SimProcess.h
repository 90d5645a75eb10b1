// SPDX-License-Identifier: GPL-2.0-or-later
// Test harness around the substitute driver: a private runtime folder and a
// real `merlox-usb-sim serve` process in it.
#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace simtest {

// Points XDG_RUNTIME_DIR at a fresh private temporary folder for its lifetime
// (restores the old value and removes the folder on destruction).
class CTempRuntimeDir {
public:
    CTempRuntimeDir();
    ~CTempRuntimeDir();
    CTempRuntimeDir(const CTempRuntimeDir&) = delete;
    CTempRuntimeDir& operator=(const CTempRuntimeDir&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::optional<std::string> m_previous;
};

// A real `merlox-usb-sim serve` process in the current XDG_RUNTIME_DIR.
class CSimProcess {
public:
    // scenarioJson empty: the built-in demonstration devices. Waits (up to 10 s)
    // until the service has published everything; throws std::runtime_error
    // (with the service's own message) if not.
    explicit CSimProcess(std::string scenarioJson = {}, std::vector<std::string> extraServeArgs = {});
    // `quit`, SIGKILL after 2 s.
    ~CSimProcess();
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;

    // merlox-usb-sim <args> in the same namespace; returns its exit code.
    int Run(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr) const;
    // `state` and `log`, parsed; throw std::runtime_error when the command fails.
    nlohmann::json State() const;
    nlohmann::json Log() const;
    // `log --clear`.
    void ClearLog() const;
    // SIGKILL and reap.
    void Kill();
    // Serve again with the same scenario and arguments.
    void Start();
    bool Running() const;
    pid_t Pid() const { return m_pid; }

    // Where the service serves the control device, and its commands.
    static std::string DevicePath();
    static std::string ControlPath();
    static std::string SimPath();

private:
    std::string m_scenarioPath;
    std::string m_stderrPath;
    std::vector<std::string> m_extraArgs;
    mutable pid_t m_pid = -1;
};

} // namespace simtest
