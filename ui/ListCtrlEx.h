// SPDX-License-Identifier: GPL-2.0-or-later
// Report-style list control of the Devices, Channels and Streams pages.
#pragma once

#include <QStringList>
#include <QTreeWidget>

#include <cstdint>
#include <vector>

class CListCtrlEx : public QTreeWidget {
public:
    // Extended list styles, by their familiar values.
    static constexpr std::uint32_t LVS_EX_GRIDLINES = 0x01;
    static constexpr std::uint32_t LVS_EX_HEADERDRAGDROP = 0x10;
    static constexpr std::uint32_t LVS_EX_FULLROWSELECT = 0x20;

    explicit CListCtrlEx(QWidget* parent = nullptr);

    // Grid lines between rows and columns, columns dragged by their headings,
    // and selection of whole rows rather than of the first cell.
    void SetExtendedStyle(std::uint32_t style);
    std::uint32_t GetExtendedStyle() const { return m_extendedStyle; }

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

    // A row for SetItems: its cell texts from the first column on (texts
    // beyond the last column are dropped, missing ones are empty) and its
    // item data.
    struct SItem {
        QStringList texts;
        std::uintptr_t data = 0;
    };
    // Makes the rows exactly `items`, in order, with no row selected or
    // current, as DeleteAllItems and inserting them would. Rows that stay
    // are changed only where a text or the data differs, new rows arrive in
    // one insertion and rows past the end go: a refresh that finds what the
    // list shows costs no layout and no repaint, and one that finds more lays
    // out once, not for every row and cell.
    void SetItems(const std::vector<SItem>& items);
    // Selects (and focuses) exactly this row; -1 clears the selection.
    void SelectItem(int row);
    void EnsureVisible(int row);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTreeWidgetItem* Row(int row) const;
    void SetHeading(int column, const QString& heading);
    void PaintGridLines();

    int m_nColumns = 0; // columns inserted; the widget itself always has at least one
    std::uint32_t m_extendedStyle = 0;
};
