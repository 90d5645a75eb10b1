// SPDX-License-Identifier: GPL-2.0-or-later
// A message target that records what the listener posts and can hold the
// posting thread inside PostMessage, to line up signals against a busy worker.
#pragma once

#include "platform/MessageTarget.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace drvtest {

struct PostedMessage {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

class CRecordingTarget : public plat::CMessageTarget {
public:
    void PostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

    // True once `count` messages have arrived, false when `limit` passed first.
    bool WaitForPosts(std::size_t count, std::chrono::milliseconds limit);
    std::vector<PostedMessage> Posts();
    // While held, PostMessage records its message and then blocks.
    void Hold();
    void Release();
    // True once every PostMessage call that started has returned.
    bool WaitUntilIdle(std::chrono::milliseconds limit);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<PostedMessage> m_posts; // guarded by m_mutex
    bool m_held = false;                // guarded by m_mutex
    int m_inside = 0;                   // guarded by m_mutex
};

} // namespace drvtest
