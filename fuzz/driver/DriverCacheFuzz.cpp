// Feeds arbitrary driver answers to the device model cache: every answer of
// an in-process control device comes from the fuzz input, framed well or not.
//
// Input: a sequence of answers, one per request after the version check.
// Each answer is a kind byte, a little-endian u16 length L and then:
//  kind odd:  L raw bytes put on the wire as they are, then a hang-up;
//  kind even: a u32 status and L bytes, sent as a well-formed answer
//             (at most the request's output size of them).
// When the input runs out every request fails with ERROR_GEN_FAILURE.
#include "driver/Drv.h"
#include "tests/common/SimProcess.h"
#include "tests/driver/FakeDevicePeer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

using drvtest::Answer;
using drvtest::PeerReply;
using drvtest::PeerRequest;

constexpr const char* kDeviceName = "fuzz-device";

// The bytes the current run hands out, one answer at a time.
class CAnswerSource {
public:
    void Reset(const std::uint8_t* data, std::size_t size)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_data = data;
        m_left = size;
    }

    PeerReply Next(const PeerRequest& request)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (request.code == IOCTL_ZAV_USB_GET_DRIVER_INFO) {
            _ZAV_USB_DRIVER_INFO info{};
            info.InterfaceVersionMajor = zav::kInterfaceVersionMajor;
            std::vector<unsigned char> bytes(sizeof info);
            std::memcpy(bytes.data(), &info, sizeof info);
            return Answer(ERROR_SUCCESS, bytes);
        }
        if (m_left < 3)
            return Answer(ERROR_GEN_FAILURE);
        const std::uint8_t kind = Take(1)[0];
        const std::uint8_t* lengthBytes = Take(2);
        const std::size_t length = std::min<std::size_t>(lengthBytes[0] | (lengthBytes[1] << 8), m_left);
        if ((kind & 1) != 0) {
            PeerReply reply;
            reply.bytes.assign(m_data, m_data + length);
            Take(length);
            reply.closeAfter = true;
            return reply;
        }
        std::uint32_t status = ERROR_SUCCESS;
        if (m_left >= 4)
            std::memcpy(&status, Take(4), 4);
        const std::size_t payload = std::min<std::size_t>(std::min<std::size_t>(length, m_left), request.outSize);
        const std::uint8_t* bytes = Take(std::min<std::size_t>(length, m_left));
        return Answer(status, std::vector<unsigned char>(bytes, bytes + payload));
    }

private:
    const std::uint8_t* Take(std::size_t count)
    {
        const std::uint8_t* at = m_data;
        m_data += count;
        m_left -= count;
        return at;
    }

    std::mutex m_mutex;
    const std::uint8_t* m_data = nullptr; // guarded by m_mutex
    std::size_t m_left = 0;               // guarded by m_mutex
};

struct Fixture {
    simtest::CTempRuntimeDir runtime;
    CAnswerSource source;
    drvtest::CFakeDevicePeer peer{kDeviceName, [this](const PeerRequest& request) { return source.Next(request); }};
};

template <typename Record>
void CheckArray(const CRecordArray<Record>& records, std::uint32_t capacity)
{
    if (records.size() > capacity)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Fixture fixture;
    fixture.source.Reset(data, size);
    {
        CDrv drv;
        if (drv.Open(kDeviceName) != ERROR_SUCCESS)
            std::abort();
        drv.RefreshDevices();
        drv.RefreshSynchModeInfos();
        drv.RefreshChannels(drv.m_InputChannels, false);
        drv.RefreshChannels(drv.m_OutputChannels, true);
        drv.ApplyDevices();
        drv.ApplySynchModes();
        CheckArray(drv.m_DeviceProperties, zav::kMaxDevices);
        CheckArray(drv.m_SynchModeInfos, zav::kMaxDevices);
        CheckArray(drv.m_InputChannels, zav::kMaxChannels);
        CheckArray(drv.m_OutputChannels, zav::kMaxChannels);
    }
    fixture.source.Reset(nullptr, 0);
    return 0;
}
