// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/driver/InProcessDrv.h"

#include "platform/DeviceIo.h"

#include <utility>

namespace drvtest {

CInProcessDrv::CInProcessDrv(Handler handler)
    : m_handler(std::move(handler))
{
}

std::uint32_t CInProcessDrv::Control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                                     std::uint32_t outSize)
{
    // Once a request has failed the connection, every later request returns that failure without
    // reaching the handler.
    if (m_failure != ERROR_SUCCESS)
        return m_failure;
    // These checks run before the handler, so a refused request spends no script bytes.
    if (inSize > plat::kMaxRequestBuffer || outSize > plat::kMaxRequestBuffer || (in == nullptr && inSize != 0)
        || (out == nullptr && outSize != 0))
        return ERROR_INVALID_PARAMETER;
    m_request.code = code;
    m_request.inSize = inSize;
    m_request.outSize = outSize;
    // Cleared rather than rebuilt so the buffer is reused. passedFd stays -1, since no descriptor
    // travels here.
    m_request.input.clear();
    if (inSize != 0) {
        const auto* input = static_cast<const unsigned char*>(in);
        m_request.input.assign(input, input + inSize);
    }
    m_handler(m_request, m_reply);
    const PeerReply& reply = m_reply;
    // A silent reply would block a socket client, so here it fails at once and for good.
    if (reply.silent) {
        m_failure = ERROR_SEM_TIMEOUT;
        return m_failure;
    }
    std::uint32_t status = ERROR_SUCCESS;
    std::uint32_t returned = 0;
    const bool taken = plat::TakeAnswer(reply.bytes.data(), reply.bytes.size(), out, outSize, status, returned);
    // A well-formed answer that closes still returns its status now; only the next request fails.
    if (!taken || reply.closeAfter)
        m_failure = ERROR_DEVICE_NOT_CONNECTED;
    return taken ? status : m_failure;
}

} // namespace drvtest
