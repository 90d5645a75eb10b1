// SPDX-License-Identifier: GPL-2.0-or-later
// The middle of a set of timings: steadier than the mean when the machine
// is busy now and then.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

// Reorders `values`; 0 for none.
inline double Median(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace bench
