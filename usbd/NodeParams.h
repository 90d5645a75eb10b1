// SPDX-License-Identifier: GPL-2.0-or-later
// The Props param that sets one of a node's named parameters, the way
// `pw-cli set-param <node> Props '{ "params": [ KEY, VALUE ] }'` does.
#pragma once

#include <cstdint>

struct spa_pod;
struct spa_pod_builder;

namespace usbd {

// Props { params: Struct( String key, Int value ) } in `builder`; nullptr
// when it does not fit.
const spa_pod* BuildNodeParam(spa_pod_builder* builder, const char* key, std::int32_t value);

} // namespace usbd
