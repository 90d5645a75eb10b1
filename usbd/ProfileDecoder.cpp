// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/ProfileDecoder.h"

#include <spa/param/profiler.h>
#include <spa/pod/iter.h>

namespace usbd {

namespace {

// The activation status of a node that completed its part of the cycle.
constexpr std::int32_t kStatusFinished = 3;

// The fields of a Struct value, each checked to lie inside it. libspa's
// struct parser is not used: it follows a Choice's child past the bounds.
std::vector<const spa_pod*> Fields(const spa_pod* value)
{
    std::vector<const spa_pod*> fields;
    if (!spa_pod_is_struct(value))
        return fields;
    const void* body = SPA_POD_BODY_CONST(value);
    const std::uint32_t size = SPA_POD_BODY_SIZE(value);
    for (auto* field = static_cast<const spa_pod*>(body); spa_pod_is_inside(body, size, field);
         field = static_cast<const spa_pod*>(spa_pod_next(field)))
        fields.push_back(field);
    return fields;
}

std::optional<std::int32_t> IntAt(const std::vector<const spa_pod*>& fields, std::size_t index)
{
    std::int32_t value = 0;
    if (index >= fields.size() || spa_pod_get_int(fields[index], &value) < 0)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> LongAt(const std::vector<const spa_pod*>& fields, std::size_t index)
{
    std::int64_t value = 0;
    if (index >= fields.size() || spa_pod_get_long(fields[index], &value) < 0)
        return std::nullopt;
    return value;
}

std::optional<spa_fraction> FractionAt(const std::vector<const spa_pod*>& fields, std::size_t index)
{
    // Checked first: libspa's getter complains on stderr about a wrong type.
    if (index >= fields.size() || !spa_pod_is_fraction(fields[index]))
        return std::nullopt;
    return SPA_POD_VALUE(spa_pod_fraction, fields[index]);
}

// Struct(Long counter, Float load ×3, Int xrun count); older daemons stop
// before the count.
void DecodeInfo(const spa_pod* value, SProfileCycle* cycle)
{
    cycle->xrunCount = IntAt(Fields(value), 4);
}

// Struct(Int flags, Int id, String name, Long nsec, Fraction rate,
// Long position, Long duration, …).
void DecodeClock(const spa_pod* value, SProfileCycle* cycle)
{
    const std::vector<const spa_pod*> fields = Fields(value);
    // The clock's rate is the length of one sample as a fraction of a second.
    const std::optional<spa_fraction> rate = FractionAt(fields, 4);
    if (rate && rate->num != 0 && rate->denom != 0)
        cycle->rate = rate->denom / rate->num;
    const std::optional<std::int64_t> duration = LongAt(fields, 6);
    if (duration && *duration > 0)
        cycle->duration = static_cast<std::uint64_t>(*duration);
}

// Struct(Int id, String name, Long prev_signal, signal, awake, finish,
// Int status, Fraction latency); the driver's names the cycle's driver.
void DecodeBlock(const spa_pod* value, bool driver, SProfileCycle* cycle)
{
    const std::vector<const spa_pod*> fields = Fields(value);
    const std::optional<std::int32_t> id = IntAt(fields, 0);
    const std::optional<std::int32_t> status = IntAt(fields, 6);
    if (!id || !status)
        return;
    if (driver && *id >= 0)
        cycle->driverId = static_cast<std::uint32_t>(*id);
    if (*status != kStatusFinished)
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
