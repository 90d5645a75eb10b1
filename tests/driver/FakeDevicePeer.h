// SPDX-License-Identifier: GPL-2.0-or-later
// A control device played by the test itself, for the wire-level faults the
// real service never produces: it listens on <ns>/dev/NAME and answers each
// request with whatever bytes the test's handler returns.
#pragma once

#include "platform/Event.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace drvtest {

struct PeerRequest {
    std::uint32_t code = 0;
    std::uint32_t inSize = 0;
    std::uint32_t outSize = 0;
    std::vector<unsigned char> input;
    int passedFd = -1; // a descriptor that came along; closed after the handler
};

struct PeerReply {
    std::vector<unsigned char> bytes; // written as they are
    bool closeAfter = false;          // hang up once the bytes are out
    bool silent = false;              // write nothing, keep the connection
};

// A well-formed answer: status, byte count, bytes.
PeerReply Answer(std::uint32_t status, const std::vector<unsigned char>& data = {});
// The bytes of an answer that announces `announced` bytes and carries `data`,
// which need not agree: for building malformed answers.
std::vector<unsigned char> AnswerBytes(std::uint32_t status, std::uint32_t announced,
                                       const std::vector<unsigned char>& data = {});

class CFakeDevicePeer {
public:
    using Handler = std::function<PeerReply(const PeerRequest&)>;

    // Listens in the current namespace root (creating it); serves one
    // connection at a time on its own thread.
    CFakeDevicePeer(std::string name, Handler handler);
    ~CFakeDevicePeer();
    CFakeDevicePeer(const CFakeDevicePeer&) = delete;
    CFakeDevicePeer& operator=(const CFakeDevicePeer&) = delete;

    // "\\.\NAME", the path a client opens.
    std::string DevicePath() const;
    // Requests that reached the peer so far.
    int RequestCount() const { return m_requests.load(); }
    // Connections the peer has closed so far.
    int HangUps() const { return m_hangUps.load(); }

private:
    void Serve();
    void ServeConnection(int fd);
    bool ReadRequest(int fd, PeerRequest& request, plat::CUniqueFd& passed);
    bool ReadFull(int fd, void* data, std::size_t size, plat::CUniqueFd* passed);

    std::string m_name;
    std::string m_socketPath;
    Handler m_handler;
    plat::CUniqueFd m_listenFd;
    plat::CEvent m_stop;
    std::atomic<int> m_requests{0};
    std::atomic<int> m_hangUps{0};
    std::thread m_thread;
};

} // namespace drvtest
