// SPDX-License-Identifier: GPL-2.0-or-later
// The panel's icons, by resource id.
#pragma once

#include <QIcon>

// The icon with this id, or a null QIcon.
QIcon LoadResIcon(unsigned id);
