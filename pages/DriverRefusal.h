// SPDX-License-Identifier: GPL-2.0-or-later
// Statuses in words: the driver's own statuses as the Streams page names
// them, and the message pane's sentence for a write the driver refused.
#pragma once

#include <QString>

#include <cstdint>

// The words for one of the driver's stream statuses, or an empty text.
QString DriverStatusText(std::uint32_t status);

// Why the driver refused a write: the status in words with its code where
// the panel has words for it (the driver's statuses and the common system
// errors), the code alone otherwise.
QString RefusalReason(std::uint32_t status);

// The sentence `changeId` (a format whose one argument is the reason) for
// `status`, put into the message pane of the running view, where it stays
// until the next page selection or menu prompt. Without a view nothing is shown.
void ReportRefusal(unsigned changeId, std::uint32_t status);
