// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/DeviceIo.h"

#include "driver/control_interface.h"
#include "platform/Namespace.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace plat {

namespace {

constexpr std::size_t kRequestHeader = 12;
constexpr const char kDevicePrefix[] = "\\\\.\\";

void PutU32(unsigned char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t GetU32(const unsigned char* at)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

void CloseDescriptor(int fd)
{
    // Linux releases the descriptor even when close reports EINTR: never retry.
    close(fd);
}

// The descriptor named by a register-event input, or -1 when it is not open.
int DescriptorToSend(const void* in)
{
    std::int32_t fd = -1;
    std::memcpy(&fd, in, sizeof fd);
    if (fd < 0 || fcntl(fd, F_GETFD) < 0)
        return -1;
    return fd;
}

using Clock = std::chrono::steady_clock;

} // namespace

CDeviceHandle::~CDeviceHandle()
{
    Close();
}

CDeviceHandle::CDeviceHandle(CDeviceHandle&& other) noexcept
    : m_fd(other.m_fd), m_failure(other.m_failure)
{
    other.m_fd = -1;
    other.m_failure = 0;
}

CDeviceHandle& CDeviceHandle::operator=(CDeviceHandle&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        m_failure = other.m_failure;
        other.m_fd = -1;
        other.m_failure = 0;
    }
    return *this;
}

void CDeviceHandle::Close()
{
    if (m_fd >= 0)
        CloseDescriptor(m_fd);
    m_fd = -1;
    m_failure = 0;
}

std::uint32_t SocketPathOf(const std::string& devicePath, std::string& socketPath)
{
    if (devicePath.size() > kMaxDevicePath)
        return ERROR_FILENAME_EXCED_RANGE;
    const std::size_t prefix = sizeof kDevicePrefix - 1;
    if (devicePath.compare(0, prefix, kDevicePrefix) != 0)
        return ERROR_FILE_NOT_FOUND;
    const std::string name = devicePath.substr(prefix);
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return ERROR_FILE_NOT_FOUND;
    std::string path = NamespaceRoot() + "/dev/" + name;
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return ERROR_FILENAME_EXCED_RANGE;
    socketPath = std::move(path);
    return ERROR_SUCCESS;
}

std::uint32_t OpenDevice(const std::string& devicePath, CDeviceHandle& handle)
{
    handle.Close();
    std::string socketPath;
    std::uint32_t status = SocketPathOf(devicePath, socketPath);
    if (status != ERROR_SUCCESS)
        return status;
    status = CheckPrivateFolder(NamespaceRoot());
    if (status != ERROR_SUCCESS)
        return status;

    CDeviceHandle fresh;
    fresh.m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fresh.m_fd < 0)
        return StatusFromErrno(errno);
    // The first wait for each answer and every send rely on these limits;
    // connect honours the send limit while the accept queue is full.
    timeval limit{kAnswerTimeoutMs / 1000, (kAnswerTimeoutMs % 1000) * 1000};
    if (setsockopt(fresh.m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0
        || setsockopt(fresh.m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
        return StatusFromErrno(errno);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (connect(fresh.m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EAGAIN || errno == EINPROGRESS)
            return ERROR_SEM_TIMEOUT;
        return StatusFromErrno(errno);
    }
    handle = std::move(fresh);
    return ERROR_SUCCESS;
}

std::uint32_t DeviceIoControl(CDeviceHandle& handle, std::uint32_t code, const void* in,
                              std::uint32_t inSize, void* out, std::uint32_t outSize,
                              std::uint32_t* bytesReturned)
{
    if (bytesReturned != nullptr)
        *bytesReturned = 0;
    if (!handle.IsValid())
        return ZAV_USB_STATUS_NOT_OPEN;
    if (handle.m_failure != ERROR_SUCCESS)
        return handle.m_failure;
    if (inSize > kMaxRequestBuffer || outSize > kMaxRequestBuffer
        || (in == nullptr && inSize != 0) || (out == nullptr && outSize != 0))
        return ERROR_INVALID_PARAMETER;
    int passed = -1;
    if (code == IOCTL_ZAV_USB_REGISTER_EVENT && inSize == sizeof(std::int32_t)) {
        passed = DescriptorToSend(in);
        if (passed < 0)
            return ERROR_INVALID_PARAMETER;
    }
    const auto fail = [&handle](std::uint32_t status) {
        handle.m_failure = status;
        return status;
    };
    const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);

    unsigned char request[kRequestHeader + kMaxRequestBuffer];
    PutU32(request, code);
    PutU32(request + 4, inSize);
    PutU32(request + 8, outSize);
    if (inSize != 0)
        std::memcpy(request + kRequestHeader, in, inSize);
    const std::size_t requestSize = kRequestHeader + inSize;

    std::size_t sent = 0;
    while (sent < requestSize) {
        iovec part{request + sent, requestSize - sent};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int))] = {};
        if (sent == 0 && passed >= 0) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &passed, sizeof(int));
        }
        const ssize_t n = sendmsg(handle.m_fd, &message, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return fail(ERROR_SEM_TIMEOUT);
        const std::uint32_t status = StatusFromErrno(errno);
        // Half a request on the wire leaves the stream out of step.
        if (status == ERROR_DEVICE_NOT_CONNECTED || sent != 0)
            return fail(ERROR_DEVICE_NOT_CONNECTED);
        return status;
    }

    // One byte more than the largest answer shows a peer that sends too much.
    unsigned char answer[kAnswerHeader + kMaxRequestBuffer + 1];
    std::size_t got = 0;
    std::size_t need = kAnswerHeader;
    bool first = true;
    while (got < need) {
        int flags = 0;
        if (!first) {
            // Later reads share what is left of the limit with poll, so a
            // peer that trickles cannot stretch it.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return fail(ERROR_SEM_TIMEOUT);
            pollfd waitFor{handle.m_fd, POLLIN, 0};
            const int ready = poll(&waitFor, 1, static_cast<int>(left));
            if (ready == 0)
                return fail(ERROR_SEM_TIMEOUT);
            if (ready < 0 && errno != EINTR)
                return fail(ERROR_DEVICE_NOT_CONNECTED);
            flags = MSG_DONTWAIT;
        }
        first = false;
        const ssize_t n = recv(handle.m_fd, answer + got, sizeof answer - got, flags);
        if (n == 0)
            return fail(ERROR_DEVICE_NOT_CONNECTED);
        if (n < 0) {
            if (errno == EINTR || (flags != 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return fail(ERROR_SEM_TIMEOUT);
            return fail(ERROR_DEVICE_NOT_CONNECTED);
        }
        const bool hadHeader = got >= kAnswerHeader;
        got += static_cast<std::size_t>(n);
        if (!hadHeader && got >= kAnswerHeader) {
            need = AnswerLength(answer, outSize);
            if (need == 0)
                return fail(ERROR_DEVICE_NOT_CONNECTED);
        }
    }
    std::uint32_t status = 0;
    std::uint32_t returned = 0;
    if (!TakeAnswer(answer, got, out, outSize, status, returned))
        return fail(ERROR_DEVICE_NOT_CONNECTED);
    if (bytesReturned != nullptr)
        *bytesReturned = returned;
    return status;
}

std::size_t AnswerLength(const unsigned char* header, std::uint32_t outSize)
{
    const std::uint32_t returned = GetU32(header + 4);
    return returned > outSize ? 0 : kAnswerHeader + returned;
}

bool TakeAnswer(const unsigned char* answer, std::size_t size, void* out, std::uint32_t outSize,
                std::uint32_t& status, std::uint32_t& returned)
{
    if (size < kAnswerHeader || size != AnswerLength(answer, outSize))
        return false;
    returned = static_cast<std::uint32_t>(size - kAnswerHeader);
    if (returned != 0)
        std::memcpy(out, answer + kAnswerHeader, returned);
    status = GetU32(answer);
    return true;
}

} // namespace plat
