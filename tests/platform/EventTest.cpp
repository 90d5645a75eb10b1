// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Event.h"
#include "tests/common/DescriptorLimit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

// Three Set calls before any wait leave a single pending signal. A timeout of 0 only polls: the
// first wait returns index 0 and consumes the signal, so the second finds nothing and times out.
TEST(EventTest, SeveralSetsGiveOneWakeUp)
{
    plat::CEvent event;
    ASSERT_TRUE(event.IsValid());
    event.Set();
    event.Set();
    event.Set();
    EXPECT_EQ(plat::WaitForEvents({&event}, 0), 0);
    EXPECT_EQ(plat::WaitForEvents({&event}, 0), plat::kWaitTimeout);
}

// Both events are set, and the wait returns the lowest signalled position in the list (stop, at 0)
// even though driver was set first. Only that event is consumed, so driver's signal is still there
// for the next wait, which returns 1.
TEST(EventTest, FirstSignalledInArgumentOrderWinsAndOthersKeepTheirSignal)
{
    plat::CEvent stop;
    plat::CEvent driver;
    driver.Set();
    stop.Set();
    EXPECT_EQ(plat::WaitForEvents({&stop, &driver}, 0), 0);
    EXPECT_EQ(plat::WaitForEvents({&stop, &driver}, 0), 1);
    EXPECT_EQ(plat::WaitForEvents({&stop, &driver}, 0), plat::kWaitTimeout);
}

// The first Reset runs on an unset event and changes nothing. The second Reset clears the signal
// Set left pending, so even a 20 ms wait times out.
TEST(EventTest, ResetDropsAPendingSignal)
{
    plat::CEvent event;
    event.Reset();
    event.Set();
    event.Reset();
    EXPECT_EQ(plat::WaitForEvents({&event}, 20), plat::kWaitTimeout);
}

// The setter may run before or after the wait starts blocking, and either way the wait returns.
// The result is 1, the position of event in the list, because idle is never set.
TEST(EventTest, SetFromAnotherThreadWakesAnUnlimitedWait)
{
    plat::CEvent idle;
    plat::CEvent event;
    std::thread setter([&event] { event.Set(); });
    EXPECT_EQ(plat::WaitForEvents({&idle, &event}, plat::kWaitInfinite), 1);
    setter.join();
}

TEST(EventTest, WaitOnNothingOrNullFails)
{
    plat::CEvent event;
    event.Set();
    // An empty list or a null entry fails the whole wait before any event is examined, so event
    // keeps its signal for the last wait.
    EXPECT_EQ(plat::WaitForEvents({}, 0), plat::kWaitFailed);
    EXPECT_EQ(plat::WaitForEvents({&event, nullptr}, 0), plat::kWaitFailed);
    EXPECT_EQ(plat::WaitForEvents({&event}, 0), 0) << "a refused wait consumes nothing";
}

TEST(EventDeathTest, EventWithoutADescriptorIsHarmlessAndFailsItsWait)
{
    // The threadsafe style re-runs the test binary for the death test instead of forking the
    // current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child uses up its descriptors before building the event. Exit code 2 means the shortage
    // could not be set up, and 1 means the event did not behave as expected.
    EXPECT_EXIT(
        {
            if (!drvtest::ExhaustDescriptors())
                std::_Exit(2);
            plat::CEvent event;
            event.Set();
            event.Reset();
            const bool ok = !event.IsValid() && event.Fd() == -1
                && plat::WaitForEvents({&event}, plat::kWaitInfinite) == plat::kWaitFailed;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
