// SPDX-License-Identifier: GPL-2.0-or-later
// A device model cache answered in this process: the requests go to a
// handler, as CFakeDevicePeer's go over its socket, and the handler's bytes
// are decoded by the very checks of the socket path (plat::TakeAnswer). No
// socket, no thread: what the fuzz targets need to reach depth.
#pragma once

#include "driver/Drv.h"
#include "tests/driver/FakeDevicePeer.h"

#include <cstdint>
#include <functional>

namespace drvtest {

class CInProcessDrv : public CDrv {
public:
    // Fills the reply for a request; the reply object is reused from one
    // request to the next.
    using Handler = std::function<void(const PeerRequest&, PeerReply&)>;

    explicit CInProcessDrv(Handler handler);

    // As DeviceIoControl on a handle: a reply that hangs up or does not decode
    // fails this request or the next with ERROR_DEVICE_NOT_CONNECTED, a silent
    // one with ERROR_SEM_TIMEOUT, and every later request with the same, as
    // on a handle marked failed.
    std::uint32_t Control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                          std::uint32_t outSize) override;

private:
    Handler m_handler;
    // Reused, so that their buffers are allocated once.
    PeerRequest m_request;
    PeerReply m_reply;
    std::uint32_t m_failure = 0;
};

} // namespace drvtest
