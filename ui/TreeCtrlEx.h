// The view's navigation tree control.
#pragma once

#include <QTreeWidget>

class CTreeCtrlEx : public QTreeWidget {
public:
    explicit CTreeCtrlEx(QWidget* parent = nullptr);
};
