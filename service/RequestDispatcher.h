// SPDX-License-Identifier: GPL-2.0-or-later
// Turns one control request into its answer: checks the code and the buffer
// sizes against the request table, decodes the input record, asks the device
// model and encodes the output record.
#pragma once

#include "service/ClientSession.h"
#include "service/DeviceModel.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace svc {

struct SAnswer {
    std::uint32_t status = 0;
    std::vector<std::uint8_t> out;
    EChange change = EChange::None;
    // With ERROR_IO_PENDING: the model's ticket for the final outcome.
    std::uint64_t ticket = 0;
};

class CRequestDispatcher {
public:
    explicit CRequestDispatcher(IDeviceModel& model) : m_model(model) {}

    SAnswer Handle(CClientSession& session, std::uint32_t code, const std::uint8_t* in,
                   std::size_t inSize, std::uint32_t outSize);

    // After the next `skip` requests with `code` pass, the `count` following
    // ones fail with `status`; a count of 0 withdraws what is pending for
    // that code.
    void InjectFailure(std::uint32_t code, std::uint32_t status, std::uint32_t count, std::uint32_t skip);

private:
    struct SPendingFailure {
        std::uint32_t status = 0;
        std::uint32_t count = 0;
        std::uint32_t skip = 0;
    };

    SAnswer Dispatch(CClientSession& session, std::uint32_t code, const std::uint8_t* in);
    bool TakeFailure(std::uint32_t code, std::uint32_t& status);

    IDeviceModel& m_model;
    std::map<std::uint32_t, SPendingFailure> m_failures;
};

} // namespace svc
