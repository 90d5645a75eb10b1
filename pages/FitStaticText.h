// SPDX-License-Identifier: GPL-2.0-or-later
// Static texts laid out in dialog units for a narrower dialog font can need
// one more line here than their template rectangle holds.
#pragma once

class QLabel;

// Grows a word-wrapped label to the height its text needs at its width,
// keeping its vertical centre; never shrinks it.
void FitStaticText(QLabel* label);
