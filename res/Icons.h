// The panel's icons, by resource id.
#pragma once

#include <QIcon>

// The icon with this id, or a null QIcon.
QIcon LoadResIcon(unsigned id);
