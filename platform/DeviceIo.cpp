// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/DeviceIo.h"

#include "platform/Namespace.h"
#include "platform/Status.h"
#include "platform/WriteAll.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace plat {

namespace {

// Every device path must start with these characters; SocketPathOf strips them and maps the rest
// to a socket under the namespace's dev folder.
constexpr const char kDevicePrefix[] = "\\\\.\\";

using Clock = std::chrono::steady_clock;

// True for the statuses that leave the stream out of step: the handle then
// fails every later request with them.
bool BreaksStream(std::uint32_t status)
{
    return status == ERROR_DEVICE_NOT_CONNECTED || status == ERROR_SEM_TIMEOUT;
}

bool IsOpenDescriptor(int fd)
{
    // F_GETFD fails on a descriptor that is not open, so only one open in this process passes.
    return fd >= 0 && fcntl(fd, F_GETFD) >= 0;
}

// Sends the whole request, `passFd` (when given) with its first byte.
std::uint32_t SendRequest(int fd, const SRequestHeader& header, const void* in, std::optional<int> passFd)
{
    // Header and payload share one buffer; DeviceIoControl has already bounded inSize by
    // kMaxRequestBuffer, so it fits.
    unsigned char request[kRequestHeader + kMaxRequestBuffer];
    const RequestHeaderBytes headerBytes = EncodeRequestHeader(header);
    std::memcpy(request, headerBytes.data(), kRequestHeader);
    if (header.inSize != 0)
        std::memcpy(request + kRequestHeader, in, header.inSize);
    const std::size_t requestSize = kRequestHeader + header.inSize;

    std::size_t sent = 0;
    while (sent < requestSize) {
        // The descriptor is offered only while no byte has gone out yet, so it travels once, with
        // the first byte.
        const ssize_t n = SendWithDescriptor(fd, request + sent, requestSize - sent,
                                             sent == 0 ? passFd : std::nullopt);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        // With the SO_SNDTIMEO that OpenDevice sets, a blocked send ends in EAGAIN; BreaksStream
        // then latches this timeout on the handle, whether or not part of the request left.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return ERROR_SEM_TIMEOUT;
        const std::uint32_t status = StatusFromErrno(errno);
        // Half a request on the wire leaves the stream out of step.
        return sent != 0 ? ERROR_DEVICE_NOT_CONNECTED : status;
    }
    return ERROR_SUCCESS;
}

// Waits until `fd` is readable or `deadline` has passed: 0 when readable,
// otherwise the status the exchange fails with.
std::uint32_t WaitReadable(int fd, Clock::time_point deadline)
{
    // The time left is truncated to whole milliseconds, so under 1 ms left counts as expired
    // instead of polling with zero.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return ERROR_SEM_TIMEOUT;
    pollfd waitFor{fd, POLLIN, 0};
    const int ready = poll(&waitFor, 1, static_cast<int>(left));
    if (ready == 0)
        return ERROR_SEM_TIMEOUT;
    // An interrupted poll reports readable; the caller's MSG_DONTWAIT recv then finds nothing and
    // loops back here to wait again.
    if (ready < 0 && errno != EINTR)
        return ERROR_DEVICE_NOT_CONNECTED;
    return ERROR_SUCCESS;
}

// Reads one answer of at most `outSize` bytes and takes it: 0 with the
// driver's `status` and `returned` count, or the transport's failure.
std::uint32_t ReceiveAnswer(int fd, Clock::time_point deadline, void* out, std::uint32_t outSize,
                            std::uint32_t& status, std::uint32_t& returned)
{
    // One byte more than the largest answer shows a peer that sends too much.
    unsigned char answer[kAnswerHeader + kMaxRequestBuffer + 1];
    // need starts at the header size and becomes header plus bytesReturned once the header is in.
    std::size_t got = 0;
    std::size_t need = kAnswerHeader;
    bool first = true;
    while (got < need) {
        int flags = 0;
        if (!first) {
            // Later reads share what is left of the limit with poll, so a
            // peer that trickles cannot stretch it.
            const std::uint32_t waited = WaitReadable(fd, deadline);
            if (waited != ERROR_SUCCESS)
                return waited;
            flags = MSG_DONTWAIT;
        }
        first = false;
        // Each recv may take all the buffer left, so surplus bytes make got exceed need and
        // TakeAnswer rejects the size; the first, blocking recv is bounded by SO_RCVTIMEO.
        const ssize_t n = recv(fd, answer + got, sizeof answer - got, flags);
        if (n == 0)
            return ERROR_DEVICE_NOT_CONNECTED;
        if (n < 0) {
            if (errno == EINTR || (flags != 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
                continue;
            // Only the blocking first recv gets here with EAGAIN, meaning SO_RCVTIMEO ran out.
            return errno == EAGAIN || errno == EWOULDBLOCK ? ERROR_SEM_TIMEOUT : ERROR_DEVICE_NOT_CONNECTED;
        }
        // The length is decoded once, on the read that first completes the header: with
        // bytesReturned 8, need becomes kAnswerHeader + 8.
        const bool hadHeader = got >= kAnswerHeader;
        got += static_cast<std::size_t>(n);
        if (!hadHeader && got >= kAnswerHeader) {
            need = AnswerLength(answer, outSize);
            if (need == 0)
                return ERROR_DEVICE_NOT_CONNECTED;
        }
    }
    return TakeAnswer(answer, got, out, outSize, status, returned) ? ERROR_SUCCESS : ERROR_DEVICE_NOT_CONNECTED;
}

} // namespace

CDeviceHandle::CDeviceHandle(CDeviceHandle&& other) noexcept
    : m_fd(std::move(other.m_fd)), m_failure(std::exchange(other.m_failure, 0))
{
}

CDeviceHandle& CDeviceHandle::operator=(CDeviceHandle&& other) noexcept
{
    if (this != &other) {
        m_fd = std::move(other.m_fd);
        m_failure = std::exchange(other.m_failure, 0);
    }
    return *this;
}

// Clearing the latched failure lets a handle reopened after a broken stream send requests again.
void CDeviceHandle::Close()
{
    m_fd.Reset();
    m_failure = 0;
}

std::uint32_t SocketPathOf(const std::string& devicePath, std::string& socketPath)
{
    // All checks come before touching the filesystem: an empty, dot or dot-dot name, or one
    // holding a slash or NUL, is refused, so the name stays one entry in dev.
    if (devicePath.size() > kMaxDevicePath)
        return ERROR_FILENAME_EXCED_RANGE;
    const std::size_t prefix = sizeof kDevicePrefix - 1;
    if (devicePath.compare(0, prefix, kDevicePrefix) != 0)
        return ERROR_FILE_NOT_FOUND;
    const std::string name = devicePath.substr(prefix);
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return ERROR_FILE_NOT_FOUND;
    std::string path = NamespaceRoot() + "/dev/" + name;
    // sun_path must also hold the NUL that OpenDevice copies, hence >= rather than >.
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return ERROR_FILENAME_EXCED_RANGE;
    socketPath = std::move(path);
    return ERROR_SUCCESS;
}

std::uint32_t OpenDevice(const std::string& devicePath, CDeviceHandle& handle)
{
    // Closing first means any failure leaves the caller's handle closed rather than still on the
    // previous device.
    handle.Close();
    std::string socketPath;
    std::uint32_t status = SocketPathOf(devicePath, socketPath);
    if (status != ERROR_SUCCESS)
        return status;
    status = CheckPrivateFolder(NamespaceRoot());
    if (status != ERROR_SUCCESS)
        return status;

    // The socket is set up in a local handle and moved in only after connect succeeds.
    CDeviceHandle fresh;
    fresh.m_fd.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fresh.m_fd.Valid())
        return StatusFromErrno(errno);
    // The first wait for each answer and every send rely on these limits;
    // connect honours the send limit while the accept queue is full.
    timeval limit{kAnswerTimeoutMs / 1000, (kAnswerTimeoutMs % 1000) * 1000};
    if (setsockopt(fresh.m_fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0
        || setsockopt(fresh.m_fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
        return StatusFromErrno(errno);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (connect(fresh.m_fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EAGAIN || errno == EINPROGRESS)
            return ERROR_SEM_TIMEOUT;
        return StatusFromErrno(errno);
    }
    handle = std::move(fresh);
    return ERROR_SUCCESS;
}

std::uint32_t DeviceIoControl(CDeviceHandle& handle, std::uint32_t code, const void* in,
                              std::uint32_t inSize, void* out, std::uint32_t outSize,
                              std::uint32_t* bytesReturned, std::optional<int> passFd)
{
    // bytesReturned stays 0 on every failure path and is set only from a complete answer.
    if (bytesReturned != nullptr)
        *bytesReturned = 0;
    if (!handle.IsValid())
        return ERROR_INVALID_HANDLE;
    // A stream broken by an earlier timeout or disconnect fails at once with that same status
    // until Close or a new OpenDevice.
    if (handle.m_failure != ERROR_SUCCESS)
        return handle.m_failure;
    if (inSize > kMaxRequestBuffer || outSize > kMaxRequestBuffer
        || (in == nullptr && inSize != 0) || (out == nullptr && outSize != 0)
        || (passFd && !IsOpenDescriptor(*passFd)))
        return ERROR_INVALID_PARAMETER;

    // Fixed before sending, so time spent sending also shortens the later waits for the answer.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    std::uint32_t transport = SendRequest(handle.m_fd.Get(), {code, inSize, outSize}, in, passFd);
    std::uint32_t status = 0;
    std::uint32_t returned = 0;
    if (transport == ERROR_SUCCESS)
        transport = ReceiveAnswer(handle.m_fd.Get(), deadline, out, outSize, status, returned);
    if (transport != ERROR_SUCCESS) {
        if (BreaksStream(transport))
            handle.m_failure = transport;
        return transport;
    }
    if (bytesReturned != nullptr)
        *bytesReturned = returned;
    // A complete answer returns the driver's own status, which may be an error even though out and
    // bytesReturned carry data.
    return status;
}

std::size_t AnswerLength(const unsigned char* header, std::uint32_t outSize)
{
    const std::optional<SAnswerHeader> decoded = DecodeAnswerHeader(header, outSize);
    // A rejected header gives 0, which both callers treat as a broken stream.
    return decoded ? kAnswerHeader + decoded->bytesReturned : 0;
}

bool TakeAnswer(const unsigned char* answer, std::size_t size, void* out, std::uint32_t outSize,
                std::uint32_t& status, std::uint32_t& returned)
{
    // Short and surplus byte counts both fail, so extra bytes after one answer are caught here.
    if (size < kAnswerHeader || size != AnswerLength(answer, outSize))
        return false;
    // AnswerLength has just decoded these same bytes to a length matching size, so the optional
    // holds a value.
    const SAnswerHeader header = *DecodeAnswerHeader(answer, outSize);
    returned = header.bytesReturned;
    if (returned != 0)
        std::memcpy(out, answer + kAnswerHeader, returned);
    status = header.status;
    return true;
}

} // namespace plat
