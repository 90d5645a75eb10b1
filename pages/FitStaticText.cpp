// SPDX-License-Identifier: GPL-2.0-or-later
#include "pages/FitStaticText.h"

#include <QLabel>

void FitStaticText(QLabel* label)
{
    if (!label || !label->wordWrap())
        return;
    const QRect rect = label->geometry();
    const int needed = label->heightForWidth(rect.width());
    if (needed <= rect.height())
        return;
    const int grow = needed - rect.height();
    // Half the extra height goes above and the rest below: with grow 15, the top moves up 7 and
    // the bottom down 8.
    label->setGeometry(rect.x(), rect.y() - grow / 2, rect.width(), needed);
}
