// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the controls of a window built from a dialog template show all of
// their text and keep out of each other's way.
#pragma once

#include <QStringList>

class QWidget;

// One line per fault among the visible direct children of `window`: a text
// that its control's rectangle cannot hold (measured with the control's own
// font metrics and style), a list heading wider than its column, or two
// controls whose rectangles intersect, except a group box and a control it
// wholly contains.
QStringList LayoutProblems(const QWidget* window);
