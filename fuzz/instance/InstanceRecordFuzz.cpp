// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the decoding of the records one instance sends
// another: the input is cut into records as a connection's stream would be.
// A record is accepted only as its own canonical encoding, and every record
// the sender can make comes back as sent.
#include "platform/InstanceRecord.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t at = 0; at + plat::kInstanceRecordSize <= size; at += plat::kInstanceRecordSize) {
        plat::InstanceRecordBytes bytes;
        std::memcpy(bytes.data(), data + at, bytes.size());

        plat::SInstanceRecord received;
        if (plat::DecodeInstanceRecord(bytes, received))
            Check(plat::EncodeInstanceRecord(received) == bytes);

        // The same bytes taken as the fields of a record to send.
        plat::SInstanceRecord sent;
        std::memcpy(&sent.kind, bytes.data(), 4);
        std::memcpy(&sent.message, bytes.data() + 4, 4);
        std::memcpy(&sent.wParam, bytes.data() + 8, 8);
        std::memcpy(&sent.lParam, bytes.data() + 16, 8);
        plat::SInstanceRecord back;
        const bool accepted = plat::DecodeInstanceRecord(plat::EncodeInstanceRecord(sent), back);
        const bool sendable = sent.kind == plat::kInstanceMessage
            || (sent.kind == plat::kInstanceActivation && sent.message == 0 && sent.wParam == 0 && sent.lParam == 0);
        Check(accepted == sendable);
        if (accepted)
            Check(back.kind == sent.kind && back.message == sent.message && back.wParam == sent.wParam
                  && back.lParam == sent.lParam);
    }
    return 0;
}
