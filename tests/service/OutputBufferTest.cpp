// SPDX-License-Identifier: GPL-2.0-or-later
// What a connection holds for a client that does not read is bounded.
#include "service/OutputBuffer.h"
#include "platform/UniqueFd.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <string>

namespace {

using svc::COutputBuffer;

// The socket pair is non-blocking, so Flush never waits on a peer that does not read. kMaxPending
// bytes fill the buffer exactly, and one more byte is refused.
TEST(SimOutputBuffer, PendingBytesStopAtTheCapAndMakeRoomAsTheyGo)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
    plat::CUniqueFd ours(pair[0]);
    plat::CUniqueFd peer(pair[1]);
    const std::string bytes(COutputBuffer::kMaxPending, 'x');

    COutputBuffer buffer;
    ASSERT_TRUE(buffer.Append(bytes.data(), bytes.size()));
    EXPECT_FALSE(buffer.Append("y", 1)) << "past the cap";
    // A Flush that moves only part of the data still returns true. The bytes the socket took free
    // room for the next Append.
    ASSERT_TRUE(buffer.Flush(ours.Get())) << "a full socket is no failure";
    EXPECT_FALSE(buffer.Empty()) << "the peer reads nothing, so the socket cannot take it all";
    EXPECT_TRUE(buffer.Append("y", 1)) << "what the socket took made room";

    // Reset closes the peer's end, so the next write on ours fails and Flush returns false.
    peer.Reset();
    EXPECT_FALSE(buffer.Flush(ours.Get())) << "the peer is gone";
}

} // namespace
