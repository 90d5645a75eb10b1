// SPDX-License-Identifier: GPL-2.0-or-later
// Lookup in the small constant resource tables, which are searched by id.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

template <typename T, std::size_t N>
const T* FindById(const T (&table)[N], unsigned id)
{
    const auto it = std::find_if(std::begin(table), std::end(table),
                                 [id](const T& entry) { return static_cast<unsigned>(entry.id) == id; });
    return it == std::end(table) ? nullptr : it;
}
