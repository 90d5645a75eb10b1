// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/driver/RecordingTarget.h"

namespace drvtest {

void CRecordingTarget::PostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_inside counts calls that have entered and not yet returned; WaitUntilIdle waits for it to
    // reach zero.
    ++m_inside;
    m_posts.push_back({message, wParam, lParam});
    // The message is recorded and announced before any blocking, so WaitForPosts sees it even
    // while Hold keeps this call inside.
    m_changed.notify_all();
    // While m_held is set the poster blocks here, and the wait gives up the mutex so Release and
    // the waiters can run.
    m_changed.wait(lock, [this] { return !m_held; });
    --m_inside;
    // A second notify lets WaitUntilIdle see m_inside drop.
    m_changed.notify_all();
}

bool CRecordingTarget::WaitForPosts(std::size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this, count] { return m_posts.size() >= count; });
}

std::vector<PostedMessage> CRecordingTarget::Posts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy taken under the lock.
    return m_posts;
}

void CRecordingTarget::Hold()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held = true;
}

void CRecordingTarget::Release()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held = false;
    m_changed.notify_all();
}

bool CRecordingTarget::WaitUntilIdle(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_inside == 0; });
}

} // namespace drvtest
