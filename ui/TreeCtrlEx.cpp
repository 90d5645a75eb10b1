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
