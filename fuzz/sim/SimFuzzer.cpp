// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes what the substitute driver takes from outside: the first byte picks
// a scenario and state text (odd) or a byte stream on the control device
// (even), which goes through the real framing and request decoding.
#include "driver/control_interface.h"
#include "service/DeviceConnection.h"
#include "service/RequestDispatcher.h"
#include "sim/PersistentState.h"
#include "sim/Scenario.h"
#include "sim/SimModel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Runs two independent checks on the same text. First it is read as a scenario, and anything
// accepted must come back to the same JSON after a JSON round trip. Then, if it is JSON at all, it
// is applied as persisted state over a fresh demonstration model. A CScenarioError from either
// check counts as a proper refusal; any other exception reaches the fuzzer.
void FuzzScenario(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const sim::SModelData parsed = sim::CScenario::ParseText(text);
        // What was accepted must survive its own picture.
        if (sim::CScenario::ToJson(sim::CScenario::Parse(sim::CScenario::ToJson(parsed)))
            != sim::CScenario::ToJson(parsed))
            __builtin_trap();
    } catch (const sim::CScenarioError&) {
    }
    // With exceptions switched off (the third argument), malformed JSON gives a discarded value
    // instead of throwing, so non-JSON text simply ends the input here.
    const nlohmann::json snapshot = nlohmann::json::parse(text, nullptr, false);
    if (snapshot.is_discarded())
        return;
    sim::SModelData model = sim::CScenario::Demonstration();
    try {
        sim::CPersistentState::Apply(snapshot, model);
    } catch (const sim::CScenarioError&) {
    }
}

void FuzzRequests(const std::uint8_t* data, std::size_t size)
{
    int pair[2];
    // pair[0] becomes the driver side and pair[1] the peer that plays the outside writer. If no
    // pair can be made, the input is skipped.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    plat::CUniqueFd peer(pair[1]);
    svc::CDeviceConnection connection(plat::CUniqueFd(pair[0]), 1);
    sim::CSimModel model(sim::CScenario::Demonstration());
    svc::CRequestDispatcher dispatcher(model);
    // The whole stream goes in with one send. A short write skips the input rather than testing a
    // truncated stream, and MSG_NOSIGNAL keeps a closed socket from raising SIGPIPE.
    if (size > 0 && send(peer.Get(), data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size))
        return;
    // Resetting the peer right after sending leaves only the bytes already sent for the loop below
    // to read.
    peer.Reset();
    for (;;) {
        svc::SRequestFrame frame;
        // Any result other than a whole frame ends the input.
        if (connection.Receive(frame) != svc::CDeviceConnection::EReceive::Frame)
            return;
        const svc::SAnswer answer =
            dispatcher.Handle(connection.Session(), frame.code, frame.in.data(), frame.in.size(), frame.outSize);
        connection.Session().DropReceivedDescriptors();
        // Every answer must obey two rules: success returns exactly the requested outSize bytes,
        // and failure returns no bytes at all.
        if (answer.status == ERROR_SUCCESS && answer.out.size() != frame.outSize)
            __builtin_trap();
        if (answer.status != ERROR_SUCCESS && !answer.out.empty())
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no selector byte.
    if (size == 0)
        return 0;
    // The low bit of the first byte picks the target: 0x03 goes to the scenario path and 0x02 to
    // the request path. The selector byte is not passed on.
    if ((data[0] & 1) != 0)
        FuzzScenario(data + 1, size - 1);
    else
        FuzzRequests(data + 1, size - 1);
    return 0;
}
