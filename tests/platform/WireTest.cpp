// SPDX-License-Identifier: GPL-2.0-or-later
// The control device's framing as every side writes and reads it, and whole
// writes to sockets and files.
#include "platform/UniqueFd.h"
#include "platform/WireFrame.h"
#include "platform/WriteAll.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>

namespace {

TEST(WireFrameTest, HeadersAreLittleEndianWordsInTheirOrder)
{
    // Each 32-bit field is written little-endian, in declaration order. The request header is 12
    // bytes (code, inSize, outSize), and the answer header is 8 bytes (status, bytesReturned).
    const plat::RequestHeaderBytes request = plat::EncodeRequestHeader({0x04030201, 0x08070605, 0x0C0B0A09});
    EXPECT_EQ(request, (plat::RequestHeaderBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    const plat::AnswerHeaderBytes answer = plat::EncodeAnswerHeader({0xE0000022, 0x00000102});
    EXPECT_EQ(answer, (plat::AnswerHeaderBytes{0x22, 0, 0, 0xE0, 2, 1, 0, 0}));

    const plat::RequestHeaderBytes sizes = plat::EncodeRequestHeader({0x80892820, 4, 4096});
    const std::optional<plat::SRequestHeader> decoded = plat::DecodeRequestHeader(sizes.data());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->code, 0x80892820u);
    EXPECT_EQ(decoded->inSize, 4u);
    EXPECT_EQ(decoded->outSize, 4096u);
    // DecodeAnswerHeader also takes the output size that was asked for, here 0x102, and accepts
    // only if bytesReturned does not exceed it.
    const std::optional<plat::SAnswerHeader> taken = plat::DecodeAnswerHeader(answer.data(), 0x102);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 0xE0000022u);
    EXPECT_EQ(taken->bytesReturned, 0x102u);
}

TEST(WireFrameTest, HeadersAnnouncingTooManyBytesAreRefused)
{
    const struct {
        const char* what;
        plat::SRequestHeader header;
        bool accepted;
    } requests[] = {
        {"both buffers at the limit", {1, plat::kMaxRequestBuffer, plat::kMaxRequestBuffer}, true},
        {"input one over", {1, plat::kMaxRequestBuffer + 1, 0}, false},
        {"output one over", {1, 0, plat::kMaxRequestBuffer + 1}, false},
        {"sizes that wrap", {1, 0xFFFFFFFF, 0xFFFFFFFF}, false},
    };
    for (const auto& c : requests)
        EXPECT_EQ(plat::DecodeRequestHeader(plat::EncodeRequestHeader(c.header).data()).has_value(), c.accepted)
            << c.what;

    const struct {
        const char* what;
        std::uint32_t bytesReturned;
        std::uint32_t outSize;
        bool accepted;
    } answers[] = {
        {"nothing returned", 0, 0, true},
        {"all that was asked", 16, 16, true},
        {"one more than asked", 17, 16, false},
        {"a count that wraps", 0xFFFFFFFF, plat::kMaxRequestBuffer, false},
    };
    for (const auto& c : answers)
        EXPECT_EQ(plat::DecodeAnswerHeader(plat::EncodeAnswerHeader({0, c.bytesReturned}).data(), c.outSize).has_value(),
                  c.accepted)
            << c.what;
}

// A buffer larger than a pipe or a socket holds at once goes out whole while
// the other end reads; a socket whose reader has gone fails without SIGPIPE
// ending the process.
TEST(WriteAllTest, WritesEverythingAndReportsAGoneReader)
{
    // 300000 bytes is more than a Linux pipe holds at once, so the writer has to keep going while
    // the parent reads.
    const std::string text(300000, 'x');
    for (const bool socket : {false, true}) {
        int ends[2];
        ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) : pipe2(ends, O_CLOEXEC), 0);
        plat::CUniqueFd reader(ends[0]);
        plat::CUniqueFd writer(ends[1]);
        std::string received;
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        // The child writes the whole text and reports the result in its exit code, 0 when WriteAll
        // succeeded.
        if (child == 0) {
            reader.Reset();
            _exit(plat::WriteAll(writer.Get(), text.data(), text.size()) ? 0 : 1);
        }
        // The parent drops its own write end, so read returns 0 once the child's end is closed. If
        // the parent kept it, the stream would never end and the read loop would block.
        writer.Reset();
        std::array<char, 65536> chunk;
        for (ssize_t n; (n = read(reader.Get(), chunk.data(), chunk.size())) > 0;)
            received.append(chunk.data(), static_cast<std::size_t>(n));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (socket ? "socket" : "pipe");
        EXPECT_EQ(received.size(), text.size()) << (socket ? "socket" : "pipe");
    }

    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    plat::CUniqueFd writer(ends[1]);
    plat::CUniqueFd reader(ends[0]);
    // The only reader is closed before anything is written. WriteAll must return false, and
    // SIGPIPE must not end the test process.
    reader.Reset();
    EXPECT_FALSE(plat::WriteAll(writer.Get(), text.data(), text.size()));
}

} // namespace
