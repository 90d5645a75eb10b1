// SPDX-License-Identifier: GPL-2.0-or-later
// Device I/O on the driver's control device: the one interface between the
// panel and the driver service.
//
// A device path "\\.\NAME" names the Unix stream socket <ns>/dev/NAME (see
// Namespace.h). A request is one framed exchange on that socket, strictly in
// turn: the request, then its answer (see WireFrame.h).
//
// Threads: a handle is not synchronised. Any thread may use it, but only one
// at a time; the owner serialises (CZavuUsbDriver holds its lock around every
// call). Different handles are independent.
//
// Statuses are Win32 codes: 0, or one of those listed per operation.
#pragma once

#include "platform/UniqueFd.h"
#include "platform/WireFrame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace plat {

// Longest device path accepted, terminator excluded.
constexpr std::size_t kMaxDevicePath = 299;
// How long a request waits for its answer.
constexpr int kAnswerTimeoutMs = 5000;

// An open control device. Move-only; closes its socket on destruction.
class CDeviceHandle {
public:
    CDeviceHandle() = default;
    CDeviceHandle(CDeviceHandle&& other) noexcept;
    CDeviceHandle& operator=(CDeviceHandle&& other) noexcept;

    bool IsValid() const { return m_fd.Valid(); }
    // 0 while the stream can be trusted. Once a request ended in
    // ERROR_DEVICE_NOT_CONNECTED or ERROR_SEM_TIMEOUT on the transport, that
    // status: the stream may hold half an answer, so every later request on
    // this handle fails with it, without a system call, until Close.
    std::uint32_t Failure() const { return m_failure; }
    // Closes the socket (if any) and forgets the failure. Never blocks.
    void Close();

private:
    friend std::uint32_t OpenDevice(const std::string& devicePath, CDeviceHandle& handle);
    friend std::uint32_t DeviceIoControl(CDeviceHandle& handle, std::uint32_t code, const void* in,
                                         std::uint32_t inSize, void* out, std::uint32_t outSize,
                                         std::uint32_t* bytesReturned, std::optional<int> passFd);

    CUniqueFd m_fd;
    std::uint32_t m_failure = 0;
};

// The socket path for a device path "\\.\NAME": <ns>/dev/NAME. NAME must be a
// plain file name (not empty, no '/', not "." or ".."). Does not block.
//  0                            `socketPath` holds the path
//  ERROR_FILE_NOT_FOUND         not of the form "\\.\NAME" with a plain NAME
//  ERROR_FILENAME_EXCED_RANGE   devicePath longer than kMaxDevicePath, or the
//                               socket path too long for a Unix socket
[[nodiscard]] std::uint32_t SocketPathOf(const std::string& devicePath, std::string& socketPath);

// Opens the control device. `handle` is closed first; on success it holds the
// new connection, on failure it stays closed. Blocks at most
// kAnswerTimeoutMs while the service's accept queue is full. Any thread.
//  0                            opened
//  ERROR_FILE_NOT_FOUND         no such device, nothing listening, or a bad path
//  ERROR_ACCESS_DENIED          the namespace root belongs to another user or is
//                               open to others, or the socket refuses us
//  ERROR_FILENAME_EXCED_RANGE   the path is too long
//  ERROR_TOO_MANY_OPEN_FILES    out of descriptors
//  ERROR_SEM_TIMEOUT            the service did not take the connection in time
//  ERROR_GEN_FAILURE            anything else
[[nodiscard]] std::uint32_t OpenDevice(const std::string& devicePath, CDeviceHandle& handle);

// Issues one request and waits for its answer. `in` is sent as `inSize`
// bytes; the answer's bytes are copied to the start of `out` only when the
// whole answer arrived (the rest of `out` keeps its content). A null pointer
// goes with a size of 0. `passFd`, when given, is a descriptor of this
// process that travels along (SCM_RIGHTS), so that the service acts on that
// very object. `bytesReturned` (may be null) receives
// the count the driver returned, 0 on failure. Blocks until the answer is in,
// at most kAnswerTimeoutMs. Never raises SIGPIPE. One thread per handle at a
// time.
//  0 or the driver's status     the answer's status (bytes copied either way)
//  ERROR_INVALID_HANDLE         a closed handle; no system call
//  ERROR_INVALID_PARAMETER      a size above kMaxRequestBuffer, a null buffer
//                               with a size, or a `passFd` that is not open;
//                               nothing is sent
//  ERROR_DEVICE_NOT_CONNECTED   the peer has gone (EPIPE, ECONNRESET, closed
//                               mid-answer) or answered short or malformed
//                               (bytesReturned above outSize, extra bytes);
//                               the handle is marked failed
//  ERROR_SEM_TIMEOUT            no complete answer within kAnswerTimeoutMs;
//                               the handle is marked failed
//  the handle's Failure()       on a handle marked failed, without a system call
//  ERROR_GEN_FAILURE            anything else
[[nodiscard]] std::uint32_t DeviceIoControl(CDeviceHandle& handle, std::uint32_t code, const void* in,
                                            std::uint32_t inSize, void* out, std::uint32_t outSize,
                                            std::uint32_t* bytesReturned, std::optional<int> passFd = std::nullopt);

// The checks DeviceIoControl makes on an answer, apart from the socket, so
// that the decoding can also be driven in process (the fuzz targets do).
//
// The length of the whole answer whose kAnswerHeader bytes are at `header`,
// or 0 when it announces more bytes than `outSize`. Pure.
std::size_t AnswerLength(const unsigned char* header, std::uint32_t outSize);
// Takes one answer exactly as received, `size` bytes: false, and `out`
// untouched, when it is shorter than its header, announces more than
// `outSize` bytes or is not exactly as long as it announces. Otherwise the
// bytes go to the start of `out` and the answer's status and count to
// `status` and `returned`. Pure.
[[nodiscard]] bool TakeAnswer(const unsigned char* answer, std::size_t size, void* out, std::uint32_t outSize,
                              std::uint32_t& status, std::uint32_t& returned);

} // namespace plat
