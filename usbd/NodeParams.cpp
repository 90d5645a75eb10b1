// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/NodeParams.h"

#include <spa/param/param.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>

namespace usbd {

const spa_pod* BuildNodeParam(spa_pod_builder* builder, const char* key, std::int32_t value)
{
    spa_pod_frame object{};
    spa_pod_frame params{};
    spa_pod_builder_push_object(builder, &object, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
    spa_pod_builder_prop(builder, SPA_PROP_params, 0);
    spa_pod_builder_push_struct(builder, &params);
    spa_pod_builder_string(builder, key);
    spa_pod_builder_int(builder, value);
    spa_pod_builder_pop(builder, &params);
    auto* pod = static_cast<const spa_pod*>(spa_pod_builder_pop(builder, &object));
    // The builder reports running out of room only by its overflow count.
    return builder->state.offset > builder->size ? nullptr : pod;
}

} // namespace usbd
