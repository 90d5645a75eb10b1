// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/endurance/SimCommandBatch.h"

#include "platform/UniqueFd.h"
#include "tests/common/SimProcess.h"

#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>

namespace e2e {

namespace {

// Each poll waits at most this long, so a service that never answers costs each pending command
// about ten seconds before it counts as failed.
constexpr int kAnswerTimeoutMs = 10000;
// Reading stops once the answer passes this size; the cut text then fails to parse, so the command
// counts as failed.
constexpr std::size_t kMaxAnswer = 64 * 1024;

class CPendingCommand {
public:
    // Connects and sends the words as one JSON array line right away; any failure, including a
    // short send, resets the descriptor so Succeeded returns false.
    explicit CPendingCommand(const std::vector<std::string>& words)
    {
        const std::string path = simtest::CSimProcess::ControlPath();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        m_fd.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const std::string line = nlohmann::json(words).dump() + "\n";
        if (!m_fd.Valid() || connect(m_fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || send(m_fd.Get(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
            m_fd.Reset();
    }

    // Reads the whole answer; true when it says exit 0.
    bool Succeeded()
    {
        std::string answer;
        // The answer ends when the service closes the connection (recv returns 0).
        while (m_fd.Valid() && answer.size() <= kMaxAnswer) {
            pollfd ready{m_fd.Get(), POLLIN, 0};
            if (poll(&ready, 1, kAnswerTimeoutMs) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = recv(m_fd.Get(), buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        // Parsing without exceptions turns bad or empty text into a non-object, which fails the
        // check below.
        const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
        return parsed.is_object() && parsed.value("exit", -1) == 0;
    }

private:
    plat::CUniqueFd m_fd;
};

} // namespace

// At most kInFlight commands are open at once: with a limit of 2 and three commands, the third is
// sent only after the first one's answer is read.
std::size_t CSimCommandBatch::Run(const std::vector<std::vector<std::string>>& commands)
{
    std::size_t succeeded = 0;
    std::deque<std::unique_ptr<CPendingCommand>> inFlight;
    for (const std::vector<std::string>& words : commands) {
        if (inFlight.size() >= kInFlight) {
            succeeded += inFlight.front()->Succeeded() ? 1 : 0;
            inFlight.pop_front();
        }
        inFlight.push_back(std::make_unique<CPendingCommand>(words));
    }
    // Collects the answers still open after the last command has been sent.
    for (const auto& pending : inFlight)
        succeeded += pending->Succeeded() ? 1 : 0;
    return succeeded;
}

} // namespace e2e
