// SPDX-License-Identifier: GPL-2.0-or-later
// Check boxes and radio buttons laid out in dialog units for a narrower
// dialog font can be a few pixels short of their caption here.
#pragma once

class QAbstractButton;

// Widens the button to the width its caption needs, when the wider rectangle
// stays inside its parent and clear of every sibling except a group box that
// holds it; never narrows it.
void FitButtonCaption(QAbstractButton* button);
