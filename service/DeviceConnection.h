// SPDX-License-Identifier: GPL-2.0-or-later
// One client connection to the control device: reads framed requests without
// ever blocking and queues the answers.
#pragma once

#include "platform/UniqueFd.h"
#include "platform/WireFrame.h"
#include "service/ClientSession.h"
#include "service/OutputBuffer.h"

#include <cstdint>
#include <vector>

namespace svc {

struct SRequestFrame {
    std::uint32_t code = 0;
    std::uint32_t outSize = 0;
    std::vector<std::uint8_t> in;
};

class CDeviceConnection {
public:
    // Neither buffer of a request may be larger; a client that announces more
    // breaks the protocol and loses its connection.
    static constexpr std::uint32_t kMaxBuffer = plat::kMaxRequestBuffer;

    enum class EReceive { Pending, Frame, Closed };

    CDeviceConnection(plat::CUniqueFd socket, std::uint32_t number);

    int Fd() const { return m_socket.Get(); }
    CClientSession& Session() { return m_session; }
    // Strictly one request then one answer: nothing more is read while an
    // answer is still going out.
    short PollEvents() const;

    // Reads what has arrived, never past the end of the current request, so
    // a descriptor always belongs to the request it came with.
    EReceive Receive(SRequestFrame& frame);
    // Queues the answer and sends what the socket takes. False when the
    // connection is gone.
    [[nodiscard]] bool Answer(std::uint32_t status, const std::vector<std::uint8_t>& out, std::uint32_t outSize);
    [[nodiscard]] bool Flush() { return m_output.Flush(m_socket.Get()); }
    // While the answer to the request read last waits for the device model,
    // nothing more is read.
    void SetAwaiting(bool awaiting) { m_awaiting = awaiting; }
    bool Awaiting() const { return m_awaiting; }

private:
    plat::CUniqueFd m_socket;
    CClientSession m_session;
    std::vector<std::uint8_t> m_header;
    bool m_haveHeader = false;
    SRequestFrame m_frame;
    std::uint32_t m_inSize = 0;
    COutputBuffer m_output;
    bool m_awaiting = false;
};

} // namespace svc
