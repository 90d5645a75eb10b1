// SPDX-License-Identifier: GPL-2.0-or-later
// The drop-out sum over sequences of profiler cycles.
#include "usbd/DropOutCounter.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using usbd::CDropOutCounter;
using usbd::SProfileCycle;

constexpr std::uint32_t kCard = 40;   // a driver the service counts
constexpr std::uint32_t kOther = 41;  // a driver that is not one of its cards

// Builds one profiler cycle. Unfinished blocks default to 0, so most cases exercise the xrun count
// alone.
SProfileCycle Cycle(std::optional<std::uint32_t> driver, std::optional<std::int32_t> xruns, std::uint32_t unfinished = 0)
{
    SProfileCycle cycle;
    cycle.driverId = driver;
    cycle.xrunCount = xruns;
    cycle.unfinishedBlocks = unfinished;
    return cycle;
}

// The first xrun count seen from a driver is only a baseline, a later rise adds the difference,
// and unfinished blocks always add. In "driver started over", 10 is the baseline and 2 is lower,
// so it becomes the new baseline and adds nothing, then 5 adds 3. In "both at once", 1 then 4 adds
// 3 and the 2 blocks bring it to 5.
TEST(DropOutCounterTest, SumsXrunIncreasesAndUnfinishedBlocksOfCountedDrivers)
{
    const struct {
        const char* name;
        std::vector<std::vector<SProfileCycle>> events;
        std::uint64_t expected;
    } cases[] = {
        {"first count is the start", {{Cycle(kCard, 7)}}, 0},
        {"increases add", {{Cycle(kCard, 7)}, {Cycle(kCard, 9)}, {Cycle(kCard, 12)}}, 5},
        {"same count adds nothing", {{Cycle(kCard, 3), Cycle(kCard, 3)}}, 0},
        {"unfinished blocks add", {{Cycle(kCard, 0, 2)}, {Cycle(kCard, 0, 1)}}, 3},
        {"both at once", {{Cycle(kCard, 1)}, {Cycle(kCard, 4, 2)}}, 5},
        {"driver started over", {{Cycle(kCard, 10)}, {Cycle(kCard, 2)}, {Cycle(kCard, 5)}}, 3},
        {"other drivers are not counted", {{Cycle(kOther, 0, 4)}, {Cycle(kOther, 9, 1)}}, 0},
        {"cycles without driver are not counted", {{Cycle(std::nullopt, 0, 3)}}, 0},
        {"no xrun field, blocks still count", {{Cycle(kCard, std::nullopt, 1)}, {Cycle(kCard, std::nullopt, 1)}}, 2},
        {"extreme counts do not overflow", {{Cycle(kCard, INT_MIN)}, {Cycle(kCard, INT_MAX)}},
         static_cast<std::uint64_t>(INT_MAX) - INT_MIN},
    };
    // INT_MIN to INT_MAX is a rise of 4294967295, which only fits because the sum is 64-bit and
    // the expected value is widened before subtracting.
    for (const auto& testCase : cases) {
        // A fresh counter for each case keeps one case's baselines out of the next.
        CDropOutCounter counter;
        // Each inner vector is one Add call. The predicate counts only kCard, so kOther cycles
        // must add nothing.
        for (const auto& event : testCase.events)
            counter.Add(event, [](std::uint32_t driver) { return driver == kCard; });
        EXPECT_EQ(counter.Total(), testCase.expected) << testCase.name;
    }
}

// Add returns true only when the total grew. The first call sets baselines and gives false, 5 to 6
// gives true, and 6 again gives false.
TEST(DropOutCounterTest, SaysWhenTheSumGrewAndForgetsDriversThatWentAway)
{
    CDropOutCounter counter;
    // This predicate counts every driver, so kOther gets a baseline too and ForgetAll has
    // something to drop for it.
    const auto counts = [](std::uint32_t) { return true; };
    EXPECT_FALSE(counter.Add({Cycle(kCard, 5), Cycle(kOther, 1)}, counts));
    EXPECT_TRUE(counter.Add({Cycle(kCard, 6)}, counts));
    EXPECT_FALSE(counter.Add({Cycle(kCard, 6)}, counts));

    // A new object with a forgotten id starts counting afresh.
    counter.Forget(kCard);
    // Without Forget, 50 after 6 would add 44. After it, 50 is only a new baseline.
    EXPECT_FALSE(counter.Add({Cycle(kCard, 50)}, counts));
    counter.ForgetAll();
    // Both ids start over after ForgetAll, so 80 and 90 add nothing. The total of 1 is only the 5
    // to 6 step.
    EXPECT_FALSE(counter.Add({Cycle(kCard, 80), Cycle(kOther, 90)}, counts));
    EXPECT_EQ(counter.Total(), 1U);
}

} // namespace
