// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/Rates.h"

#include "driver/control_interface.h"

#include <algorithm>
#include <iterator>

namespace usbd {

namespace {

// Rates from here up are kept first when more than eight are common: they are
// what audio work runs at, the lower ones are for speech.
constexpr std::uint32_t kFirstMusicRate = 44100;

std::vector<std::uint32_t> SortedSet(std::vector<std::uint32_t> rates)
{
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    return rates;
}

// As many as the rate info record holds.
std::vector<std::uint32_t> AtMostEight(const std::vector<std::uint32_t>& rates)
{
    constexpr std::size_t kMaxOfferedRates = zav::kMaxSamplingRates;
    if (rates.size() <= kMaxOfferedRates)
        return rates;
    const auto music = std::lower_bound(rates.begin(), rates.end(), kFirstMusicRate);
    const std::size_t lower = static_cast<std::size_t>(music - rates.begin());
    const std::size_t lowerKept = kMaxOfferedRates - std::min<std::size_t>(rates.size() - lower, kMaxOfferedRates);
    return std::vector<std::uint32_t>(music - static_cast<std::ptrdiff_t>(lowerKept),
                                      music + static_cast<std::ptrdiff_t>(kMaxOfferedRates - lowerKept));
}

} // namespace

const std::vector<std::uint32_t>& StandardRates()
{
    static const std::vector<std::uint32_t> rates = {
        8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200,
        96000, 176400, 192000, 352800, 384000, 705600, 768000,
    };
    return rates;
}

std::vector<std::uint32_t> StandardRatesIn(std::uint32_t low, std::uint32_t high)
{
    const std::vector<std::uint32_t>& all = StandardRates();
    if (low > high)
        return {};
    return std::vector<std::uint32_t>(std::lower_bound(all.begin(), all.end(), low),
                                      std::upper_bound(all.begin(), all.end(), high));
}

std::uint32_t NearestRate(const std::vector<std::uint32_t>& rates, std::uint32_t measured)
{
    const auto distance = [measured](std::uint32_t rate) { return rate > measured ? rate - measured : measured - rate; };
    const auto closer = [&distance](std::uint32_t a, std::uint32_t b) {
        return distance(a) < distance(b) || (distance(a) == distance(b) && a < b);
    };
    const auto nearest = std::min_element(rates.begin(), rates.end(), closer);
    return nearest == rates.end() ? 0 : *nearest;
}

std::vector<std::uint32_t> OfferedRates(const std::vector<std::vector<std::uint32_t>>& ratesByRanking)
{
    // Once not empty, `common` only narrows, never to nothing: the first
    // device with rates sets it, each later one narrows it or is left out.
    std::vector<std::uint32_t> common;
    for (const std::vector<std::uint32_t>& deviceRates : ratesByRanking) {
        const std::vector<std::uint32_t> rates = SortedSet(deviceRates);
        std::vector<std::uint32_t> narrowed;
        std::set_intersection(common.begin(), common.end(), rates.begin(), rates.end(), std::back_inserter(narrowed));
        if (common.empty())
            common = rates;
        else if (!narrowed.empty())
            common = std::move(narrowed);
    }
    return AtMostEight(common);
}

} // namespace usbd
