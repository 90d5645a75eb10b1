// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/TreeCtrlEx.h"

// A flat navigation list: no header, no lines, no expand buttons.
CTreeCtrlEx::CTreeCtrlEx(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setColumnCount(1);
}

// The highlighted item says which page is up, so it never goes away: a click
// on the empty area, or a control-click or control-space on the current item,
// leaves the selection as it is. Any item the user reaches is selected alone.
QItemSelectionModel::SelectionFlags CTreeCtrlEx::selectionCommand(const QModelIndex& index, const QEvent*) const
{
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}
