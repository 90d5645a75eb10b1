// SPDX-License-Identifier: GPL-2.0-or-later
// The request log as the reply to `log`, made a piece at a time as the client
// takes it: the whole text of a full log runs to some 64 MB, and neither the
// service thread nor the connection ever holds more than a piece of it, so a
// client that reads slowly, or not at all, costs the others nothing.
#pragma once

#include "service/RequestLog.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace svc {

class CLogReply {
public:
    // The reply lists the requests logged now that are still kept when their
    // turn comes: none logged later are added, and a `log --clear` or the
    // oldest giving way to new ones can take some out.
    explicit CLogReply(const CRequestLog& log);

    // Appends the next piece of the JSON list, whole entries of about
    // `budget` bytes in all. False, with nothing appended, once the list is
    // complete.
    bool Next(std::string& out, std::size_t budget);

private:
    // A pointer, so that a command's result holding a reply can be assigned.
    const CRequestLog* m_log;
    std::uint64_t m_next;
    std::uint64_t m_end;
    bool m_opened = false;
    bool m_listed = false; // an entry is in the list, so the next needs a comma
    bool m_closed = false;
};

} // namespace svc
