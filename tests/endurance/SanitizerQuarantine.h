// SPDX-License-Identifier: GPL-2.0-or-later
// The address sanitizer holds freed blocks back in its quarantine on purpose,
// which a long run would take for growing memory. The panels a test starts
// get a small one, so that what it holds cannot pass for a leak, and memory
// comparisons give them that much more room.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace e2e {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr int kPanelQuarantineMiB = 4;
constexpr long kQuarantineRoomKiB = kSanitized ? 2 * kPanelQuarantineMiB * 1024 : 0;

// For every program this process starts from now on; once per process.
inline void UseSmallQuarantine()
{
    const QByteArray options = qgetenv("ASAN_OPTIONS");
    if (kSanitized && !options.contains("quarantine_size_mb=")) {
        qputenv("ASAN_OPTIONS", options + (options.isEmpty() ? "" : ":") + "quarantine_size_mb="
                                    + QByteArray::number(kPanelQuarantineMiB));
    }
}

} // namespace e2e
