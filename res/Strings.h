// The string table: every user-visible text of the panel, by its identifier
// from res/resource.h.
#pragma once

#include <QString>

// The text with this identifier, or an empty QString when there is none.
QString LoadResString(unsigned id);
