// SPDX-License-Identifier: GPL-2.0-or-later
// Rates: standard rates in a range, the rate a measurement stands for, and
// the rates offered across devices in ranking order.
#include "usbd/Rates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Rates = std::vector<std::uint32_t>;

// The cases pin StandardRatesIn as inclusive at both ends. 5512 to 8000 yields 8000, so a rate on
// the upper bound counts, and 96000 to 96000 yields the one rate. A range with no standard rate
// inside (44101 to 47999) or an inverted one (48000 to 44100) yields an empty list. 0 to
// UINT32_MAX yields the whole StandardRates list.
TEST(UsbdRates, StandardRatesInsideARange)
{
    const struct {
        std::uint32_t low;
        std::uint32_t high;
        Rates rates;
    } cases[] = {
        {8000, 48000, {8000, 11025, 16000, 22050, 32000, 44100, 48000}},
        {5512, 8000, {8000}},
        {44101, 47999, {}},
        {96000, 96000, {96000}},
        {192001, 4000000, {352800, 384000, 705600, 768000}},
        {48000, 44100, {}},
        {0, UINT32_MAX, usbd::StandardRates()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usbd::StandardRatesIn(c.low, c.high), c.rates) << c.low << " - " << c.high;
}

// NearestRate picks the listed rate with the smallest distance. 46050 lies 1950 from both 44100
// and 48000, and the lower one wins the tie. Measurements outside the list go to its ends (0 to
// 44100, UINT32_MAX to 192000), and an empty list gives 0.
TEST(UsbdRates, AMeasurementStandsForTheNearestRate)
{
    const Rates rates = {44100, 48000, 88200, 96000, 192000};
    const struct {
        std::uint32_t measured;
        std::uint32_t rate;
    } cases[] = {
        {44105, 44100}, {47998, 48000}, {48001, 48000}, {46050, 44100}, // halfway: the lower
        {0, 44100},     {1000000, 192000}, {UINT32_MAX, 192000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usbd::NearestRate(rates, c.measured), c.rate) << c.measured;
    EXPECT_EQ(usbd::NearestRate({}, 48000), 0u);
}

// The expected lists show what OfferedRates does. It intersects the devices in ranking order,
// skips a device without rates, and skips a device whose rates would empty what is left: {44100,
// 48000}, then {96000} is skipped, then {48000, 96000} leaves {48000}. The result comes out sorted
// and without repeats, and holds at most eight rates. It takes the lowest eight from 44100 up,
// then fills with the highest rates below that, so 8000 is dropped from a nine-rate list.
TEST(UsbdRates, OfferedRatesAcrossDevicesInRankingOrder)
{
    const Rates interface = {44100, 48000, 88200, 96000, 176400, 192000};
    const Rates dac = {44100, 48000, 96000};
    const Rates headset = {16000};
    const Rates all = usbd::StandardRates();
    const struct {
        const char* situation;
        std::vector<Rates> devices;
        Rates offered;
    } cases[] = {
        {"no device", {}, {}},
        {"one device", {interface}, interface},
        {"what both support", {interface, dac}, {44100, 48000, 96000}},
        {"unsorted, repeated", {{96000, 44100, 96000}, {48000, 96000, 44100}}, {44100, 96000}},
        {"a headset ranked last is left out", {interface, dac, headset}, {44100, 48000, 96000}},
        {"devices ranked below a headset give way", {headset, interface, dac}, {16000}},
        {"only the device that would empty it gives way",
         {{44100, 48000}, {96000}, {48000, 96000}},
         {48000}},
        {"a device without rates is left out", {{}, dac, {}}, dac},
        {"eight from 44100 up", {all}, {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000}},
        {"then the highest lower ones",
         {{8000, 16000, 32000, 44100, 48000, 88200, 96000, 176400, 192000}},
         {16000, 32000, 44100, 48000, 88200, 96000, 176400, 192000}},
        {"none from 44100 up", {{8000, 11025, 12000, 16000, 22050, 24000, 32000, 37800, 40000}},
         {11025, 12000, 16000, 22050, 24000, 32000, 37800, 40000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usbd::OfferedRates(c.devices), c.offered) << c.situation;
}

} // namespace
