// SPDX-License-Identifier: GPL-2.0-or-later
// A bare client of the control device's wire format, for tests that talk to
// the substitute driver directly: framed requests, descriptors passed along,
// and raw bytes for tests that break the protocol on purpose.
#pragma once

#include "platform/UniqueFd.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace simtest {

struct SReply {
    std::uint32_t status = 0;
    std::vector<std::uint8_t> out;
};

class CWireClient {
public:
    // Connects to `socketPath` (default: the control device of the current
    // namespace); throws std::runtime_error when nothing answers there.
    explicit CWireClient(const std::string& socketPath = {});
    int Fd() const { return m_fd.Get(); }

    // One request and its answer; `passFd` >= 0 rides along as SCM_RIGHTS.
    // Throws std::runtime_error when the connection fails or no answer comes
    // within 5 s.
    SReply Request(std::uint32_t code, const void* in, std::uint32_t inSize, std::uint32_t outSize,
                   int passFd = -1);
    SReply Request(std::uint32_t code, std::uint32_t outSize) { return Request(code, nullptr, 0, outSize); }
    // A request with a 4-byte input (an identifier or a single value).
    SReply RequestU32(std::uint32_t code, std::uint32_t value, std::uint32_t outSize);

    // Sends `size` bytes as they are; false when the peer is gone.
    bool SendRaw(const void* data, std::size_t size, int passFd = -1);
    // Reads one answer; false on end of stream, error or timeout.
    bool ReadReply(SReply& reply, int timeoutMs = 5000);
    // True when the service closes the connection within `timeoutMs`.
    bool WaitClosed(int timeoutMs = 5000);

    // The record type of an answer, zero-filled past what was returned (all
    // of it after a refusal, whose answer carries no bytes).
    template <typename Record>
    static Record As(const SReply& reply)
    {
        Record record {};
        if (!reply.out.empty())
            std::memcpy(&record, reply.out.data(), std::min(reply.out.size(), sizeof record));
        return record;
    }

private:
    bool ReadExactly(void* data, std::size_t size, int timeoutMs);

    plat::CUniqueFd m_fd;
};

// The bytes of one request, for tests that send it with SendRaw.
std::vector<std::uint8_t> RequestFrame(std::uint32_t code, const void* in, std::uint32_t inSize, std::uint32_t outSize);

// Registers a fresh eventfd on `client`; returns it, or throws when the
// driver refuses.
plat::CUniqueFd RegisterNewEvent(CWireClient& client);
// True when `eventFd` is set within `timeoutMs`; reading it resets it.
bool WaitEvent(int eventFd, int timeoutMs);

} // namespace simtest
