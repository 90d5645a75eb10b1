// SPDX-License-Identifier: GPL-2.0-or-later
// The translators of the panel's own texts and of Qt's (standard dialog
// buttons, context menus), chosen by a locale.
#pragma once

class QLocale;

// Installs the panel's translation for `locale` (embedded in the program)
// and Qt's (from Qt's translations folder), replacing the ones installed
// before. A language without a translation leaves the English texts. Needs
// the application object; UI thread.
void InstallTranslators(const QLocale& locale);
