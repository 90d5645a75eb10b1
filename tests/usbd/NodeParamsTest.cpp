// SPDX-License-Identifier: GPL-2.0-or-later
// The Props param a node's named parameter is set with, as PipeWire reads it.
#include "usbd/NodeParams.h"

#include <gtest/gtest.h>
#include <spa/param/param.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// For each key and value, builds the param into a stack buffer and reads it back with libspa's own
// parser: a Props object with id SPA_PARAM_Props whose SPA_PROP_params property is a struct
// holding the key as a String and then the value as an Int.
TEST(NodeParamsTest, BuildsAPropsObjectWithTheKeyAndValue)
{
    // Zero and INT_MAX show that the value passes through as a 32-bit Int, unchanged at both ends
    // of its range.
    const struct {
        const char* key;
        std::int32_t value;
    } cases[] = {
        {"api.alsa.headroom", 256},
        {"api.alsa.headroom", 0},
        {"api.alsa.period-size", INT_MAX},
    };
    for (const auto& testCase : cases) {
        // Pods are laid out on 8-byte boundaries, so the buffer is aligned to match.
        alignas(8) std::uint8_t buffer[256];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, buffer, sizeof(buffer));
        const spa_pod* pod = usbd::BuildNodeParam(&builder, testCase.key, testCase.value);
        ASSERT_NE(pod, nullptr);
        ASSERT_TRUE(spa_pod_is_object_type(pod, SPA_TYPE_OBJECT_Props));
        // The cast is only valid because the object-type assertion above has passed.
        const auto* object = reinterpret_cast<const spa_pod_object*>(pod);
        EXPECT_EQ(object->body.id, SPA_PARAM_Props);
        const spa_pod_prop* params = spa_pod_object_find_prop(object, nullptr, SPA_PROP_params);
        ASSERT_NE(params, nullptr);
        const char* key = nullptr;
        std::int32_t value = -1;
        // A negative result means the struct did not hold a String followed by an Int, in that
        // order.
        ASSERT_GE(spa_pod_parse_struct(&params->value, SPA_POD_String(&key), SPA_POD_Int(&value)), 0);
        EXPECT_STREQ(key, testCase.key);
        EXPECT_EQ(value, testCase.value);
    }
}

// The object header, the property, the struct and the key string together need more than 48 bytes,
// so the builder runs out and the call must return null rather than a partial pod.
TEST(NodeParamsTest, SaysWhenTheParamDoesNotFit)
{
    alignas(8) std::uint8_t buffer[48];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof(buffer));
    EXPECT_EQ(usbd::BuildNodeParam(&builder, "api.alsa.headroom", 256), nullptr);
}

} // namespace
