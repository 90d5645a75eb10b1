// SPDX-License-Identifier: GPL-2.0-or-later
// Driver answers read from a byte string, one per request, so that one input
// (a fuzz input, a corpus file) plays a faulty driver the same way over the
// socket (CFakeDevicePeer) and in process (CInProcessDrv).
//
// The version check is always answered with interface version 3 and takes
// nothing from the script. Every other answer is a kind byte, a
// little-endian u16 length L, and then:
//  kind odd:  L raw bytes put on the wire as they are, then a hang-up;
//  kind even: a u32 status and L bytes, sent as a well-formed answer
//             (at most the request's output size of them).
// Once the script runs out every request fails with ERROR_GEN_FAILURE.
#pragma once

#include "driver/Drv.h"
#include "tests/driver/FakeDevicePeer.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace drvtest {

class CAnswerScript {
public:
    // The bytes must outlive the answers taken from them.
    void Reset(const std::uint8_t* data, std::size_t size);
    // Any thread; one answer per call. The second form fills a reply the
    // caller keeps, which saves an allocation per request.
    PeerReply Next(const PeerRequest& request);
    void Next(const PeerRequest& request, PeerReply& reply);

private:
    const std::uint8_t* Take(std::size_t count);

    std::mutex m_mutex;
    const std::uint8_t* m_data = nullptr; // guarded by m_mutex
    std::size_t m_left = 0;               // guarded by m_mutex
};

// Reads everything the device model cache reads (devices, clock sources, both
// channel halves), writes back what it holds, and reads the single settings.
// With a transcript, appends every status and every byte the cache or the
// caller kept, so two runs can be compared byte for byte; without one (the
// fuzz target) it only runs.
void ExerciseCache(CDrv& drv, std::vector<unsigned char>* transcript);

} // namespace drvtest
