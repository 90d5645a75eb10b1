// SPDX-License-Identifier: GPL-2.0-or-later
// The in-process seam the fuzz targets stand on: the answer checks taken out
// of the socket path, and the cache answered in process giving what the
// socket gives for every input of the fuzz corpus.
#include "platform/DeviceIo.h"
#include "tests/common/SimProcess.h"
#include "tests/driver/AnswerScript.h"
#include "tests/driver/FakeDevicePeer.h"
#include "tests/driver/InProcessDrv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using drvtest::AnswerBytes;

// TakeAnswer is called with an output size of 4 into a six-byte buffer, so both overrun and
// untouched bytes are visible.
TEST(TakeAnswerTest, OnlyAnAnswerOfExactlyItsAnnouncedLengthIsTaken)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> answer;
        bool taken;
    };
    const Case cases[] = {
        {"status and two bytes", AnswerBytes(0xE0000022, 2, {7, 8}), true},
        {"status alone", AnswerBytes(5, 0), true},
        {"every byte asked for", AnswerBytes(0, 4, {1, 2, 3, 4}), true},
        {"nothing", {}, false},
        {"half a header", {0, 0, 0}, false},
        {"fewer bytes than announced", AnswerBytes(0, 3, {1, 2}), false},
        {"more bytes than announced", AnswerBytes(0, 1, {1, 2}), false},
        {"more bytes than asked for", AnswerBytes(0, 5, {1, 2, 3, 4, 5}), false},
        {"a count that wraps", AnswerBytes(0, 0xFFFFFFF8), false},
    };
    for (const Case& c : cases) {
        std::array<unsigned char, 6> out{9, 9, 9, 9, 9, 9};
        std::uint32_t status = 77;
        std::uint32_t returned = 77;
        EXPECT_EQ(plat::TakeAnswer(c.answer.data(), c.answer.size(), out.data(), 4, status, returned), c.taken)
            << c.what;
        // A refused answer must leave the output as it was.
        if (!c.taken) {
            EXPECT_EQ(out, (std::array<unsigned char, 6>{9, 9, 9, 9, 9, 9})) << c.what;
            continue;
        }
        std::uint32_t sent = 0;
        std::memcpy(&sent, c.answer.data(), sizeof sent);
        EXPECT_EQ(status, sent) << c.what;
        // For example, "status and two bytes" is a header plus 2 bytes, so returned must be 2.
        EXPECT_EQ(returned, c.answer.size() - plat::kAnswerHeader) << c.what;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + returned, c.answer.begin() + plat::kAnswerHeader)) << c.what;
        // Even the case that fills all four bytes must not write the fifth.
        EXPECT_EQ(out[4], 9) << c.what << ": beyond the output size";
    }
}

std::vector<std::filesystem::path> CorpusFiles()
{
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"corpus", "regressions"}) {
        // Both folders must exist, since the directory iterator throws on a missing one.
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(MERLOX_DRIVER_FUZZ_DIR) / folder))
            files.push_back(entry.path());
    }
    return files;
}

std::vector<unsigned char> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each input is played twice, once over the socket and once in process. The two transcripts must
// match byte for byte.
TEST(InProcessDrvTest, EveryCorpusInputGivesTheSocketsCache)
{
    simtest::CTempRuntimeDir runtime;
    const std::vector<std::filesystem::path> files = CorpusFiles();
    // The threshold catches a corpus that failed to load, which would otherwise pass with nothing
    // compared.
    ASSERT_GE(files.size(), 10u);
    for (const auto& file : files) {
        const std::vector<unsigned char> input = ReadFile(file);

        // The script is declared before the peer, and socketDrv after it. The drv is therefore
        // destroyed first and the script outlives the peer thread that reads it.
        drvtest::CAnswerScript overSocket;
        overSocket.Reset(input.data(), input.size());
        drvtest::CFakeDevicePeer peer("replay", [&overSocket](const drvtest::PeerRequest& request) {
            return overSocket.Next(request);
        });
        CDrv socketDrv;
        ASSERT_EQ(socketDrv.Open("replay"), 0u) << file;
        std::vector<unsigned char> expected;
        drvtest::ExerciseCache(socketDrv, &expected);

        // A second script over the same bytes starts from the beginning, as the socket run did.
        drvtest::CAnswerScript inProcess;
        inProcess.Reset(input.data(), input.size());
        drvtest::CInProcessDrv drv(
            [&inProcess](const drvtest::PeerRequest& request, drvtest::PeerReply& reply) { inProcess.Next(request, reply); });
        std::vector<unsigned char> transcript;
        drvtest::ExerciseCache(drv, &transcript);
        // Any difference means the in-process decoding or failure rules diverge from the socket
        // path for this file.
        EXPECT_EQ(transcript, expected) << file;
    }
}

} // namespace
