// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/ListCtrlEx.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyleOptionHeader>

#include <algorithm>
#include <climits>

CListCtrlEx::CListCtrlEx(QWidget* parent)
    : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    SetHeading(0, QString());
    SetExtendedStyle(0);
}

// A heading with the size it needs in the header's own font. Left to itself,
// the header measures every heading in bold, for sections it highlights; this
// one highlights none, and the bold face would be loaded for nothing but the
// measuring.
void CListCtrlEx::SetHeading(int column, const QString& heading)
{
    QStyleOptionHeader option;
    option.initFrom(header());
    option.orientation = Qt::Horizontal;
    option.section = column;
    option.text = heading;
    QTreeWidgetItem* head = headerItem();
    head->setText(column, heading);
    head->setSizeHint(column, header()->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header()));
}

void CListCtrlEx::SetExtendedStyle(std::uint32_t style)
{
    m_extendedStyle = style;
    header()->setSectionsMovable((style & LVS_EX_HEADERDRAGDROP) != 0);
    const bool fullRow = (style & LVS_EX_FULLROWSELECT) != 0;
    setSelectionBehavior(fullRow ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setAllColumnsShowFocus(fullRow);
    viewport()->update();
}

// The headings' sizes were measured in the font and style of their time.
void CListCtrlEx::changeEvent(QEvent* event)
{
    QTreeWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        for (int column = 0; column < columnCount(); ++column)
            SetHeading(column, headerItem()->text(column));
    }
}

void CListCtrlEx::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    if ((m_extendedStyle & LVS_EX_GRIDLINES) != 0)
        PaintGridLines();
}

void CListCtrlEx::PaintGridLines()
{
    // Like a report list's grid: a line under every row, the empty rows below
    // the last item included, and one at the right of every column, all the
    // way down.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Midlight));
    const int height = viewport()->height();
    const int width = viewport()->width();
    int top = 0;
    int step = fontMetrics().height() + 2;
    if (topLevelItemCount() > 0) {
        const QRect first = visualItemRect(topLevelItem(0));
        top = first.top();
        step = std::max(first.height(), 1);
    }
    for (int y = top + step - 1; y < height; y += step) {
        if (y >= 0)
            painter.drawLine(0, y, width, y);
    }
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int logical = header()->logicalIndex(visual);
        const int x = header()->sectionViewportPosition(logical) + header()->sectionSize(logical) - 1;
        if (x >= 0 && x < width)
            painter.drawLine(x, 0, x, height);
    }
}

int CListCtrlEx::GetFirstSelectedItem() const
{
    const int count = topLevelItemCount();
    for (int row = 0; row < count; ++row) {
        if (topLevelItem(row)->isSelected())
            return row;
    }
    return -1;
}

int CListCtrlEx::InsertColumn(int column, const QString& heading, int widthPx)
{
    if (column < 0)
        return -1;
    column = std::min(column, m_nColumns);
    if (m_nColumns > 0)
        setColumnCount(m_nColumns + 1);
    // Later columns move one to the right, with their headings, widths and cells.
    QTreeWidgetItem* head = headerItem();
    for (int c = m_nColumns; c > column; --c) {
        SetHeading(c, head->text(c - 1));
        setColumnWidth(c, columnWidth(c - 1));
        for (int row = 0; row < topLevelItemCount(); ++row)
            topLevelItem(row)->setText(c, topLevelItem(row)->text(c - 1));
    }
    SetHeading(column, heading);
    // Widths in pixels were chosen for a smaller dialog font; a heading never
    // ends up cut off.
    setColumnWidth(column, std::max(std::max(widthPx, 0), header()->sectionSizeHint(column)));
    if (column < m_nColumns) {
        for (int row = 0; row < topLevelItemCount(); ++row)
            topLevelItem(row)->setText(column, QString());
    }
    ++m_nColumns;
    return column;
}

int CListCtrlEx::GetItemCount() const
{
    return topLevelItemCount();
}

int CListCtrlEx::InsertItem(int row, const QString& text)
{
    if (row < 0)
        return -1;
    row = std::min(row, topLevelItemCount());
    auto* item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setText(0, text);
    insertTopLevelItem(row, item);
    return row;
}

bool CListCtrlEx::SetItemText(int row, int column, const QString& text)
{
    QTreeWidgetItem* item = Row(row);
    if (!item || column < 0 || column >= columnCount())
        return false;
    item->setText(column, text);
    return true;
}

QString CListCtrlEx::GetItemText(int row, int column) const
{
    const QTreeWidgetItem* item = Row(row);
    if (!item || column < 0 || column >= columnCount())
        return QString();
    return item->text(column);
}

bool CListCtrlEx::SetItemData(int row, std::uintptr_t data)
{
    QTreeWidgetItem* item = Row(row);
    if (!item)
        return false;
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return true;
}

std::uintptr_t CListCtrlEx::GetItemData(int row) const
{
    const QTreeWidgetItem* item = Row(row);
    return item ? static_cast<std::uintptr_t>(item->data(0, Qt::UserRole).toULongLong()) : 0;
}

bool CListCtrlEx::DeleteAllItems()
{
    clear();
    return true;
}

void CListCtrlEx::SetItems(const std::vector<SItem>& items)
{
    // As after DeleteAllItems: no row selected or current; the caller
    // selects again what it wants.
    selectionModel()->clear();
    const int columns = columnCount();
    const int wanted = static_cast<int>(std::min<std::size_t>(items.size(), INT_MAX));
    while (topLevelItemCount() > wanted)
        delete takeTopLevelItem(topLevelItemCount() - 1);
    const int kept = topLevelItemCount();
    for (int row = 0; row < kept; ++row) {
        QTreeWidgetItem* item = topLevelItem(row);
        const SItem& source = items[static_cast<std::size_t>(row)];
        for (int column = 0; column < columns; ++column) {
            const QString text = column < source.texts.size() ? source.texts[column] : QString();
            if (item->text(column) != text)
                item->setText(column, text);
        }
        const QVariant data = QVariant::fromValue<qulonglong>(source.data);
        if (item->data(0, Qt::UserRole) != data)
            item->setData(0, Qt::UserRole, data);
    }
    QList<QTreeWidgetItem*> added;
    added.reserve(wanted - kept);
    for (int row = kept; row < wanted; ++row) {
        const SItem& source = items[static_cast<std::size_t>(row)];
        // Filled before it joins the list: no change signal per cell.
        auto* item = new QTreeWidgetItem(source.texts.mid(0, columns));
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(source.data));
        added.append(item);
    }
    if (!added.isEmpty())
        addTopLevelItems(added);
}

void CListCtrlEx::SelectItem(int row)
{
    QTreeWidgetItem* item = Row(row);
    if (!item) {
        clearSelection();
        return;
    }
    setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CListCtrlEx::EnsureVisible(int row)
{
    if (QTreeWidgetItem* item = Row(row))
        scrollToItem(item);
}

QTreeWidgetItem* CListCtrlEx::Row(int row) const
{
    return row >= 0 && row < topLevelItemCount() ? topLevelItem(row) : nullptr;
}
