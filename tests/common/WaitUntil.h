// SPDX-License-Identifier: GPL-2.0-or-later
// Polling for something another process does: the only way to wait on a
// window appearing or a driver state changing without a shared event.
#pragma once

#include <QDeadlineTimer>
#include <QThread>

namespace e2e {

template <typename Predicate>
bool WaitUntil(Predicate done, int timeoutMs, int periodMs = 50)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(static_cast<unsigned long>(periodMs));
    }
    return true;
}

} // namespace e2e
