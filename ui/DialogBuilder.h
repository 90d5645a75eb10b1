// SPDX-License-Identifier: GPL-2.0-or-later
// Turns a dialog template into widgets.
#pragma once

#include <QHash>

class QFont;
class QWidget;

// Creates the controls of template `templateId` as children of `host`, at
// their template positions converted to pixels from `host`'s font (the
// dialog font), and fixes `host` to the template's size. Every widget is
// named "ctl_<id>"; runs of radio buttons between WS_GROUP marks share one
// exclusive QButtonGroup whose button ids are their positions in the run.
// Returns id -> widget for every control with an id (IDC_STATIC controls are
// created but not returned); an unknown template gives an empty hash.
QHash<int, QWidget*> BuildDialogControls(unsigned templateId, QWidget* host);

// Dialog units to pixels, from the font's dialog base units: the average
// width of the Latin letters and the line height.
int DialogUnitsToPixelsX(int units, const QFont& font);
int DialogUnitsToPixelsY(int units, const QFont& font);

// The radio group that starts with control `firstId`: the position of the
// checked button, or -1; setting -1 unchecks every button of the group.
int GetRadioGroupIndex(QWidget* host, int firstId);
void SetRadioGroupIndex(QWidget* host, int firstId, int index);
