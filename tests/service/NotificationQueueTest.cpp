// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/NotificationQueue.h"

#include <gtest/gtest.h>

namespace {

using svc::CNotificationQueue;

// Push returns false for a type that is already waiting, and the waiting entry keeps its place. So
// 2, pushed again after 3, still pops first.
TEST(SimNotificationQueue, AnEqualNotificationStillQueuedIsNotQueuedAgain)
{
    CNotificationQueue queue;
    EXPECT_TRUE(queue.Push(2));
    EXPECT_FALSE(queue.Push(2));
    EXPECT_TRUE(queue.Push(3));
    EXPECT_FALSE(queue.Push(2));
    EXPECT_EQ(queue.Pop(), 2u);
    // Once taken, the same notification queues again.
    EXPECT_TRUE(queue.Push(2));
    EXPECT_EQ(queue.Pop(), 3u);
    EXPECT_EQ(queue.Pop(), 2u);
    EXPECT_EQ(queue.Pop(), std::nullopt);
}

// Pushing kCapacity+5 distinct types from 100 upward drops the five oldest, 100 to 104. The size
// stays at kCapacity and the first pop gives 105.
TEST(SimNotificationQueue, AFullQueueDropsItsOldestEntry)
{
    CNotificationQueue queue;
    for (std::uint32_t type = 100; type < 100 + CNotificationQueue::kCapacity + 5; ++type)
        queue.Push(type);
    EXPECT_EQ(queue.Size(), CNotificationQueue::kCapacity);
    EXPECT_EQ(queue.Pop(), 105u);
}

} // namespace
