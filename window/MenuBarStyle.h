// SPDX-License-Identifier: GPL-2.0-or-later
// The application's style with one change: the icon of a menu bar's overflow
// button is read only when the button is drawn.
#pragma once

#include <QProxyStyle>

class CMenuBarStyle : public QProxyStyle {
public:
    // Makes the application use this style on top of the one it has, unless
    // it already does.
    static void Install();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
