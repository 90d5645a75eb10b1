// SPDX-License-Identifier: GPL-2.0-or-later
// Sampling rates as devices report them and as the service offers them: the
// standard rates, the rates a measured frequency stands for, and the rates
// every device of a set can run at.
#pragma once

#include <cstdint>
#include <vector>

namespace usbd {

// The 44.1 kHz and 48 kHz families from 8000 to 768000 Hz, ascending.
const std::vector<std::uint32_t>& StandardRates();

// The standard rates from `low` to `high`, both included, ascending: what a
// continuous range offers. Empty when `low` > `high`.
std::vector<std::uint32_t> StandardRatesIn(std::uint32_t low, std::uint32_t high);

// The rate of `rates` closest to `measured` (a measured 44105 Hz is 44100);
// of two equally close, the lower. 0 when `rates` is empty.
std::uint32_t NearestRate(const std::vector<std::uint32_t>& rates, std::uint32_t measured);

// The rates offered for devices whose rate sets are given in ranking order
// (first = ranked first; a set need not be sorted). The rates every device
// supports, except that a device that would leave none is left out of the
// intersection: the lower-ranked of two devices gives way. More than eight:
// 44100 Hz and up in ascending order, then the highest of the lower rates,
// eight in all. Ascending.
std::vector<std::uint32_t> OfferedRates(const std::vector<std::vector<std::uint32_t>>& ratesByRanking);

} // namespace usbd
