// SPDX-License-Identifier: GPL-2.0-or-later
// The view's navigation tree control.
#pragma once

#include <QTreeWidget>

// A QTreeWidget whose only change of behaviour is the selection rule in selectionCommand; items go
// in and out through the usual QTreeWidget calls.
class CTreeCtrlEx : public QTreeWidget {
public:
    explicit CTreeCtrlEx(QWidget* parent = nullptr);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
};
