// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/driver/AnswerScript.h"

#include "platform/WireFrame.h"

#include <algorithm>
#include <cstring>

namespace drvtest {

namespace {

// Appends raw bytes in the host's byte order and struct layout. Two runs on the same build
// therefore compare byte for byte.
void Append(std::vector<unsigned char>* transcript, const void* data, std::size_t size)
{
    // A null transcript is the fuzz target's case: every call still runs, but nothing is recorded.
    if (transcript == nullptr)
        return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    transcript->insert(transcript->end(), bytes, bytes + size);
}

// Records one refreshed array as its status, its element count and then each record's bytes. The
// array holds pointers, so each element is written through get() at the size of the pointee.
template <typename Record>
void AppendRecords(std::vector<unsigned char>* transcript, std::uint32_t status, const CRecordArray<Record>& records)
{
    Append(transcript, &status, sizeof status);
    const auto count = static_cast<std::uint32_t>(records.size());
    Append(transcript, &count, sizeof count);
    for (const auto& record : records)
        Append(transcript, record.get(), sizeof *record);
}

// One read into a zeroed record: its status and the record as it stands.
template <typename Record>
void AppendRead(std::vector<unsigned char>* transcript, std::uint32_t status, const Record& record)
{
    Append(transcript, &status, sizeof status);
    Append(transcript, &record, sizeof record);
}

} // namespace

// The mutex keeps a rewind from landing between the reads of a Next on another thread.
void CAnswerScript::Reset(const std::uint8_t* data, std::size_t size)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_data = data;
    m_left = size;
}

PeerReply CAnswerScript::Next(const PeerRequest& request)
{
    PeerReply reply;
    Next(request, reply);
    return reply;
}

// Clearing all three reply fields first matters because the caller reuses one reply, so a flag
// left from the previous answer would otherwise carry over.
void CAnswerScript::Next(const PeerRequest& request, PeerReply& reply)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Built in place rather than through Answer: this runs for every request
    // of every fuzz input, and a reused reply allocates nothing.
    reply.bytes.clear();
    reply.closeAfter = false;
    reply.silent = false;
    // Appends the encoded header announcing count, then exactly count bytes from bytes; with count
    // 0 and null bytes it adds only the header.
    const auto putAnswer = [&reply](std::uint32_t status, const std::uint8_t* bytes, std::uint32_t count) {
        const plat::AnswerHeaderBytes header = plat::EncodeAnswerHeader({status, count});
        reply.bytes.insert(reply.bytes.end(), header.begin(), header.end());
        reply.bytes.insert(reply.bytes.end(), bytes, bytes + count);
    };
    // The version check consumes no script bytes, so the script's first entry answers the first
    // request after it.
    if (request.code == IOCTL_ZAV_USB_GET_DRIVER_INFO) {
        _ZAV_USB_DRIVER_INFO info{};
        info.InterfaceVersionMajor = zav::kInterfaceVersionMajor;
        putAnswer(ERROR_SUCCESS, reinterpret_cast<const std::uint8_t*>(&info), sizeof info);
        return;
    }
    // Fewer than the three bytes of a kind and a length means the script is spent. Since nothing
    // is taken here, every later request fails the same way.
    if (m_left < 3) {
        putAnswer(ERROR_GEN_FAILURE, nullptr, 0);
        return;
    }
    const std::uint8_t kind = Take(1)[0];
    const std::uint8_t* lengthBytes = Take(2);
    // The length is little-endian and clamped to what remains. For example, 05 00 gives 5, and 00
    // 01 with only 40 bytes left gives 40.
    const std::size_t length = std::min<std::size_t>(lengthBytes[0] | (lengthBytes[1] << 8), m_left);
    // An odd kind sends the bytes with no header and then hangs up; the in-process side turns that
    // hang-up into a lasting failure.
    if ((kind & 1) != 0) {
        reply.bytes.assign(m_data, m_data + length);
        Take(length);
        reply.closeAfter = true;
        return;
    }
    std::uint32_t status = ERROR_SUCCESS;
    // The status is read only when four bytes remain; otherwise the answer reports success and
    // whatever is left becomes its payload.
    if (m_left >= 4)
        std::memcpy(&status, Take(4), 4);
    const std::size_t available = std::min<std::size_t>(length, m_left);
    // Every available byte is consumed, but only outSize of them are sent. For example, kind 02,
    // length 05 00, a status and five bytes against an outSize of 3 announces and sends the first
    // three and skips the last two.
    const auto payload = static_cast<std::uint32_t>(std::min<std::size_t>(available, request.outSize));
    putAnswer(status, Take(available), payload);
}

// Returns the current position and advances by count. It checks nothing itself, so callers keep
// count within m_left through the tests and clamps above.
const std::uint8_t* CAnswerScript::Take(std::size_t count)
{
    const std::uint8_t* at = m_data;
    m_data += count;
    m_left -= count;
    return at;
}

// The calls run in a fixed order so that two runs over one script spend the same entries on the
// same requests. Reordering them changes every transcript.
void ExerciseCache(CDrv& drv, std::vector<unsigned char>* transcript)
{
    AppendRecords(transcript, drv.RefreshDevices(), drv.m_DeviceProperties);
    AppendRecords(transcript, drv.RefreshSynchModeInfos(), drv.m_SynchModeInfos);
    AppendRecords(transcript, drv.RefreshChannels(drv.m_InputChannels, false), drv.m_InputChannels);
    AppendRecords(transcript, drv.RefreshChannels(drv.m_OutputChannels, true), drv.m_OutputChannels);
    const std::uint32_t applied[] = {drv.ApplyDevices(), drv.ApplySynchModes()};
    Append(transcript, applied, sizeof applied);

    // A failed mode read must leave the caller's value; starting from one a
    // driver is unlikely to send makes a read that touched it show.
    std::uint32_t mode = 0xA5A5A5A5;
    const std::uint32_t modeStatus = drv.GetSamplingRateMode(&mode);
    AppendRead(transcript, modeStatus, mode);
    _ZAV_USB_SAMPLING_RATE_INFO rates{};
    AppendRead(transcript, drv.GetSamplingRateInfo(&rates), rates);
    _ZAV_USB_CLOCK_MASTER master{};
    AppendRead(transcript, drv.GetClockMaster(&master), master);
    std::uint32_t bufferSize = 0;
    AppendRead(transcript, drv.GetAsioBufferSize(&bufferSize), bufferSize);
    std::uint32_t streamingMode = 0;
    AppendRead(transcript, drv.GetStreamingMode(&streamingMode), streamingMode);
    _ZAV_USB_ASIO_STATISTICS statistics{};
    AppendRead(transcript, drv.GetAsioStatistics(&statistics), statistics);
    _ZAV_USB_NOTIFICATION notification{};
    AppendRead(transcript, drv.GetNotification(&notification), notification);
    // The stream read asks about the first cached device, or about id 0 when the device refresh
    // left the array empty.
    const std::uint32_t deviceId = drv.m_DeviceProperties.empty() ? 0 : drv.m_DeviceProperties.front()->DeviceId;
    _ZAV_USB_STREAM_INFO stream{};
    AppendRead(transcript, drv.GetStreamInfo(&deviceId, &stream), stream);
}

} // namespace drvtest
