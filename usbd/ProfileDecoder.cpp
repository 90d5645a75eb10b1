// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/ProfileDecoder.h"

#include <spa/param/profiler.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>

// libspa's parsing macros are statement expressions, a GNU extension that
// clang names wherever they expand.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wgnu-statement-expression"
#endif

namespace usbd {

namespace {

// The activation status of a node that completed its part of the cycle.
constexpr std::int32_t kStatusFinished = 3;

void DecodeInfo(const spa_pod* value, SProfileCycle* cycle)
{
    std::int64_t counter = 0;
    float load[3] = {};
    std::int32_t xruns = 0;
    if (spa_pod_parse_struct(value, SPA_POD_Long(&counter), SPA_POD_Float(&load[0]), SPA_POD_Float(&load[1]),
                             SPA_POD_Float(&load[2]), SPA_POD_Int(&xruns)) >= 0)
        cycle->xrunCount = xruns;
}

void DecodeClock(const spa_pod* value, SProfileCycle* cycle)
{
    std::int32_t flags = 0;
    std::int32_t id = 0;
    const char* name = nullptr;
    std::int64_t nsec = 0;
    spa_fraction rate = {};
    std::int64_t position = 0;
    std::int64_t duration = 0;
    if (spa_pod_parse_struct(value, SPA_POD_Int(&flags), SPA_POD_Int(&id), SPA_POD_String(&name),
                             SPA_POD_Long(&nsec), SPA_POD_Fraction(&rate), SPA_POD_Long(&position),
                             SPA_POD_Long(&duration)) < 0)
        return;
    // The clock's rate is the length of one sample as a fraction of a second.
    if (rate.num != 0 && rate.denom != 0)
        cycle->rate = rate.denom / rate.num;
    if (duration > 0)
        cycle->duration = static_cast<std::uint64_t>(duration);
}

// A driver or follower block; the driver's names the cycle's driver.
void DecodeBlock(const spa_pod* value, bool driver, SProfileCycle* cycle)
{
    std::int32_t id = 0;
    const char* name = nullptr;
    std::int64_t prevSignal = 0;
    std::int64_t signal = 0;
    std::int64_t awake = 0;
    std::int64_t finish = 0;
    std::int32_t status = 0;
    if (spa_pod_parse_struct(value, SPA_POD_Int(&id), SPA_POD_String(&name), SPA_POD_Long(&prevSignal),
                             SPA_POD_Long(&signal), SPA_POD_Long(&awake), SPA_POD_Long(&finish),
                             SPA_POD_Int(&status)) < 0)
        return;
    if (driver && id >= 0)
        cycle->driverId = static_cast<std::uint32_t>(id);
    if (status != kStatusFinished)
        ++cycle->unfinishedBlocks;
}

} // namespace

std::vector<SProfileCycle> DecodeProfile(const void* data, std::size_t size)
{
    std::vector<SProfileCycle> cycles;
    if (data == nullptr || size < sizeof(spa_pod))
        return cycles;
    const auto* pod = static_cast<const spa_pod*>(data);
    if (SPA_POD_SIZE(pod) > size || !spa_pod_is_struct(pod))
        return cycles;

    const void* items = SPA_POD_BODY_CONST(pod);
    const std::uint32_t itemsSize = SPA_POD_BODY_SIZE(pod);
    for (auto* object = static_cast<const spa_pod*>(items); spa_pod_is_inside(items, itemsSize, object);
         object = static_cast<const spa_pod*>(spa_pod_next(object))) {
        // The object's own header must fit before its type can be read.
        if (SPA_POD_BODY_SIZE(object) < sizeof(spa_pod_object_body) ||
            !spa_pod_is_object_type(object, SPA_TYPE_OBJECT_Profiler))
            continue;
        SProfileCycle cycle;
        const auto* body = &reinterpret_cast<const spa_pod_object*>(object)->body;
        const std::uint32_t bodySize = SPA_POD_BODY_SIZE(object);
        for (const spa_pod_prop* prop = spa_pod_prop_first(body); spa_pod_prop_is_inside(body, bodySize, prop);
             prop = spa_pod_prop_next(prop)) {
            switch (prop->key) {
            case SPA_PROFILER_info:
                DecodeInfo(&prop->value, &cycle);
                break;
            case SPA_PROFILER_clock:
                DecodeClock(&prop->value, &cycle);
                break;
            case SPA_PROFILER_driverBlock:
                DecodeBlock(&prop->value, true, &cycle);
                break;
            case SPA_PROFILER_followerBlock:
                DecodeBlock(&prop->value, false, &cycle);
                break;
            default:
                break;
            }
        }
        cycles.push_back(cycle);
    }
    return cycles;
}

} // namespace usbd
