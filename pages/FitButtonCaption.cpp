// SPDX-License-Identifier: GPL-2.0-or-later
#include "pages/FitButtonCaption.h"

#include <QAbstractButton>
#include <QGroupBox>

// Widening only ever adds width, so a caption that already fits, or a button with no parent to
// measure against, is left as it is.
void FitButtonCaption(QAbstractButton* button)
{
    if (button == nullptr || button->parentWidget() == nullptr)
        return;
    const int needed = button->sizeHint().width();
    if (needed <= button->width())
        return;
    QRect grown = button->geometry();
    grown.setWidth(needed);
    const QWidget* parent = button->parentWidget();
    // Geometry is in parent coordinates, so the wider rectangle must fit inside the parent's own
    // rect.
    if (!parent->rect().contains(grown))
        return;
    for (const QWidget* sibling : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (sibling == button || sibling->isWindow() || !sibling->geometry().intersects(grown))
            continue;
        // A group box that wholly holds the wider rectangle is its frame, not an obstacle; any
        // other overlap leaves the button unchanged.
        if (qobject_cast<const QGroupBox*>(sibling) != nullptr && sibling->geometry().contains(grown))
            continue;
        return;
    }
    button->setGeometry(grown);
}
