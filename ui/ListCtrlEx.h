// Report-style list control of the Devices, Channels and Streams pages.
#pragma once

#include <QTreeWidget>

#include <cstdint>

class CListCtrlEx : public QTreeWidget {
public:
    explicit CListCtrlEx(QWidget* parent = nullptr);

    // Index of the lowest selected row, or -1.
    int GetFirstSelectedItem() const;

    // The familiar list-view operations, on rows addressed by index.
    int InsertColumn(int column, const QString& heading, int widthPx);
    int GetItemCount() const;
    int InsertItem(int row, const QString& text);
    bool SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    bool SetItemData(int row, std::uintptr_t data);
    std::uintptr_t GetItemData(int row) const;
    bool DeleteAllItems();
    // Selects (and focuses) exactly this row; -1 clears the selection.
    void SelectItem(int row);
    void EnsureVisible(int row);

private:
    QTreeWidgetItem* Row(int row) const;

    int m_nColumns = 0; // columns inserted; the widget itself always has at least one
};
