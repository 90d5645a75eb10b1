// SPDX-License-Identifier: GPL-2.0-or-later
// Two clients ask a service with a full log for that log and never read a
// byte of it. A client working beside them is answered about as often as
// when it works alone, commands too, and the service's memory stays where the
// full log put it. Figures are counts over equal spans and their ratios.
#include "driver/control_interface.h"
#include "service/RequestLog.h"
#include "tests/common/SimProcess.h"
#include "tests/common/WireClient.h"
#include "tests/sim/SocketText.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using simtest::CSimProcess;
using simtest::CTempRuntimeDir;
using simtest::CWireClient;

constexpr auto kSpan = std::chrono::seconds(2);

// A sanitized service holds freed blocks back, by default up to 256 MiB of
// them, which would pass for growth; a small quarantine keeps the figure
// about the service.
void KeepTheQuarantineSmall()
{
#if defined(__SANITIZE_ADDRESS__)
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string current = options != nullptr ? options : "";
    if (current.find("quarantine_size_mb=") == std::string::npos)
        setenv("ASAN_OPTIONS", (current + (current.empty() ? "" : ":") + "quarantine_size_mb=4").c_str(), 1);
#endif
}

// The peak resident memory of `pid` in KiB, or -1.
long PeakKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Fills the log up to its bound of input bytes with the largest requests
// there are: a reply of some 64 MB of text.
constexpr std::size_t kLargest = 4096;
constexpr std::size_t kFillRequests = svc::CRequestLog::kMaxInputBytes / kLargest;

void FillLog()
{
    CWireClient client;
    const std::vector<std::uint8_t> in(kLargest, 0xA5);
    for (std::size_t i = 0; i < kFillRequests; ++i)
        client.Request(0x7E570001, in.data(), static_cast<std::uint32_t>(in.size()), 0);
}

struct SWork {
    int requests = 0;
    int commands = 0;
};

// A client's requests answered over one span, then `state` commands over
// another: apart, so that neither takes the processor from the other.
SWork WorkForTwoSpans(const CSimProcess& sim)
{
    SWork work;
    CWireClient client;
    auto end = std::chrono::steady_clock::now() + kSpan;
    while (std::chrono::steady_clock::now() < end) {
        if (client.Request(IOCTL_ZAV_USB_GET_DEVICE_LIST, sizeof(_ZAV_USB_DEVICE_LIST)).status == ERROR_SUCCESS)
            ++work.requests;
    }
    end = std::chrono::steady_clock::now() + kSpan;
    while (std::chrono::steady_clock::now() < end) {
        if (sim.Run({"state"}) == 0)
            ++work.commands;
    }
    return work;
}

TEST(SimStress, TwoLogReadersThatNeverReadHoldUpNoOne)
{
    KeepTheQuarantineSmall();
    CTempRuntimeDir runtime;
    CSimProcess sim;
    const SWork alone = WorkForTwoSpans(sim);
    // After the span alone: its requests would push the large ones out.
    FillLog();
    const long fullKiB = PeakKiB(sim.Pid());

    std::vector<std::unique_ptr<CWireClient>> stalled;
    const std::string command = "[\"log\"]\n";
    for (int i = 0; i < 2; ++i) {
        stalled.push_back(std::make_unique<CWireClient>(CSimProcess::ControlPath()));
        ASSERT_TRUE(stalled.back()->SendRaw(command.data(), command.size()));
    }
    const SWork beside = WorkForTwoSpans(sim);
    const long stalledKiB = PeakKiB(sim.Pid());

    const double requestRatio = static_cast<double>(beside.requests) / alone.requests;
    const double commandRatio = static_cast<double>(beside.commands) / alone.commands;
    const double memoryRatio = static_cast<double>(stalledKiB) / fullKiB;
    std::printf("requests answered alone %d, beside two stalled log readers %d: ratio %.2f\n", alone.requests,
                beside.requests, requestRatio);
    std::printf("commands answered alone %d, beside two stalled log readers %d: ratio %.2f\n", alone.commands,
                beside.commands, commandRatio);
    std::printf("service peak memory with the full log %ld KiB, with the stalled readers %ld KiB: ratio %.2f\n",
                fullKiB, stalledKiB, memoryRatio);
    RecordProperty("requestRatio", std::to_string(requestRatio));
    RecordProperty("commandRatio", std::to_string(commandRatio));
    RecordProperty("memoryRatio", std::to_string(memoryRatio));
    EXPECT_GE(requestRatio, 0.3);
    EXPECT_GE(commandRatio, 0.3);
    EXPECT_LE(memoryRatio, 1.25);

    // The readers give up, and one that reads gets the whole log. Counted
    // in the raw text: parsing tens of megabytes would take the test's time.
    stalled.clear();
    CWireClient reader(CSimProcess::ControlPath());
    ASSERT_TRUE(reader.SendRaw(command.data(), command.size()));
    const std::string reply = simtest::ReadUntilClosed(reader.Fd());
    EXPECT_EQ(reply.rfind(R"({"error":"","exit":0,"out":"[)", 0), 0u);
    EXPECT_EQ(reply.substr(reply.size() - 4), "]\"}\n");
    std::size_t entries = 0;
    for (std::size_t at = reply.find(R"({\"client\":)"); at != std::string::npos; at = reply.find(R"({\"client\":)", at + 1))
        ++entries;
    const std::size_t logged = kFillRequests + static_cast<std::size_t>(alone.requests + beside.requests);
    EXPECT_EQ(entries, std::min(logged, svc::CRequestLog::kMaxEntries));
}

} // namespace
