// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary driver answers to the device model cache, in process: each
// answer is decoded by the socket path's own checks (plat::TakeAnswer), but no
// socket is involved, so a run costs microseconds. The input is an answer
// script (tests/driver/AnswerScript.h).
#include "tests/driver/AnswerScript.h"
#include "tests/driver/InProcessDrv.h"

#include <cstdint>
#include <cstdlib>

namespace {

template <typename Record>
void CheckArray(const CRecordArray<Record>& records, std::uint32_t capacity)
{
    if (records.size() > capacity)
        std::abort();
    for (const auto& record : records) {
        if (!record)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static drvtest::CAnswerScript script;
    script.Reset(data, size);
    drvtest::CInProcessDrv drv(
        [](const drvtest::PeerRequest& request, drvtest::PeerReply& reply) { script.Next(request, reply); });
    drvtest::ExerciseCache(drv, nullptr);
    CheckArray(drv.m_DeviceProperties, zav::kMaxDevices);
    CheckArray(drv.m_SynchModeInfos, zav::kMaxDevices);
    CheckArray(drv.m_InputChannels, zav::kMaxChannels);
    CheckArray(drv.m_OutputChannels, zav::kMaxChannels);
    script.Reset(nullptr, 0);
    return 0;
}
