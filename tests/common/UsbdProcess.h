// SPDX-License-Identifier: GPL-2.0-or-later
// Test harness around the Linux driver service: a real `merlox-usbd` process,
// a child of the test so that it inherits the test's umockdev test bed and
// PipeWire's runtime folder, with a state file and a folder of card files
// (cardN/stream0) that the test writes and rewrites.
#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <string>
#include <vector>

namespace usbdtest {

class CUsbdProcess {
public:
    enum class EStart { Now, Later };

    // Makes a private folder for the state file and the card files in
    // XDG_RUNTIME_DIR (or /tmp); with EStart::Now, starts as Start() does.
    explicit CUsbdProcess(EStart start = EStart::Now);
    // Ends a running service (SIGTERM, SIGKILL after 2 s) and removes the folder.
    ~CUsbdProcess();
    CUsbdProcess(const CUsbdProcess&) = delete;
    CUsbdProcess& operator=(const CUsbdProcess&) = delete;

    // Starts `merlox-usbd --state … --proc-asound …` and waits (up to 10 s)
    // until the control device answers a request; throws std::runtime_error
    // with the service's error output when it ends or stays silent.
    void Start();
    // SIGTERM; throws std::runtime_error unless it ends within 5 s with exit 0.
    void Stop();
    // SIGKILL and reap, as a crash would end it.
    void Kill();
    bool Running() const;
    pid_t Pid() const { return m_pid; }

    // merlox-usbd <args> in the same namespace (its commands, or a second
    // start); returns its exit code.
    int Run(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr) const;
    // The `state` command's picture, parsed; throws when the command fails.
    nlohmann::json State() const;
    // Waits (up to 10 s) until the `state` command says the service is
    // connected to PipeWire, or with `connected` false, that it is not;
    // false when that does not come. The service answers the control device
    // before its connection to PipeWire is made.
    bool WaitPipeWire(bool connected = true) const;
    // What the running or last service wrote to its error output.
    std::string ErrorOutput() const;

    // <folder>/card<number>/stream0 holds `text` from now on.
    void WriteStreamFile(unsigned int card, const std::string& text) const;
    void RemoveStreamFile(unsigned int card) const;
    const std::string& ProcAsound() const { return m_procAsound; }
    const std::string& StatePath() const { return m_statePath; }
    // The state file's content, empty when there is none.
    std::string StateText() const;

    static std::string UsbdPath();
    static std::string ControlPath();

private:
    std::string m_folder;
    std::string m_procAsound;
    std::string m_statePath;
    std::string m_stderrPath;
    mutable pid_t m_pid = -1;
};

} // namespace usbdtest
