// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/ListCtrlEx.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Adds two columns, 235 and 220 pixels wide, then `rows` rows whose texts and item data all come
// from the row index. Row 3, for example, reads "Device 3", "SN-3" and holds data 3, and later
// checks rely on these values. With zero rows only the columns are added.
CListCtrlEx* FilledList(CListCtrlEx& list, int rows)
{
    list.InsertColumn(0, QStringLiteral("Device name"), 235);
    list.InsertColumn(1, QStringLiteral("Serial number"), 220);
    for (int row = 0; row < rows; ++row) {
        list.InsertItem(row, QStringLiteral("Device %1").arg(row));
        list.SetItemText(row, 1, QStringLiteral("SN-%1").arg(row));
        list.SetItemData(row, static_cast<std::uintptr_t>(row));
    }
    return &list;
}

TEST(ListCtrlExTest, FirstSelectedItemIsTheLowestSelectedRow)
{
    struct Case {
        const char* what;
        int rows;
        bool multiple;
        std::vector<int> selected;
        int expected;
    };
    // Rows are selected in the order listed, yet the result is the lowest selected row: {3, 1, 4}
    // gives 1. Both an empty list and a list with nothing selected give -1.
    const Case cases[] = {
        {"empty list", 0, false, {}, -1},
        {"no selection", 4, false, {}, -1},
        {"row 2 selected", 4, false, {2}, 2},
        {"several selected", 5, true, {3, 1, 4}, 1},
        {"last row", 3, false, {2}, 2},
    };
    for (const Case& c : cases) {
        CListCtrlEx list;
        FilledList(list, c.rows);
        // Only the several-rows case uses ExtendedSelection; the single-row cases run in
        // SingleSelection mode.
        list.setSelectionMode(c.multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        for (int row : c.selected)
            list.topLevelItem(row)->setSelected(true);
        EXPECT_EQ(list.GetFirstSelectedItem(), c.expected) << c.what;
    }
}

TEST(ListCtrlExTest, SelectItemSelectsExactlyOneRowOrNone)
{
    CListCtrlEx list;
    FilledList(list, 3);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.topLevelItem(0)->setSelected(true);
    // Row 0 is already selected in ExtendedSelection mode, so this shows SelectItem replaces the
    // selection rather than adding to it, and also makes row 2 current.
    list.SelectItem(2);
    EXPECT_EQ(list.GetFirstSelectedItem(), 2);
    EXPECT_EQ(list.selectedItems().size(), 1);
    EXPECT_EQ(list.currentItem(), list.topLevelItem(2));
    // Both -1 and 3, which is one past the last of three rows, leave nothing selected.
    list.SelectItem(-1);
    EXPECT_EQ(list.GetFirstSelectedItem(), -1);
    list.SelectItem(3);
    EXPECT_EQ(list.GetFirstSelectedItem(), -1);
}

TEST(ListCtrlExTest, RowsKeepTextAndDataAndRefuseBadIndices)
{
    CListCtrlEx list;
    FilledList(list, 2);
    // An index past the end appends and returns the row actually used, here 2 for a two-row list.
    // A negative index adds nothing and returns -1, so two inserts succeed and the count is 4.
    EXPECT_EQ(list.InsertItem(10, QStringLiteral("appended")), 2);
    EXPECT_EQ(list.InsertItem(0, QStringLiteral("first")), 0);
    EXPECT_EQ(list.InsertItem(-1, QStringLiteral("bad")), -1);
    ASSERT_EQ(list.GetItemCount(), 4);
    // Inserting "first" at row 0 moved every earlier row down by one: the old row 0 is now row 1,
    // and the old row 1 (data 1) is now row 2.
    EXPECT_EQ(list.GetItemText(1, 0), QStringLiteral("Device 0"));
    EXPECT_EQ(list.GetItemText(1, 1), QStringLiteral("SN-0"));
    EXPECT_EQ(list.GetItemData(2), 1u);

    // With every bit set, the check shows item data keeps the full width of std::uintptr_t.
    const std::uintptr_t big = ~std::uintptr_t{0};
    EXPECT_TRUE(list.SetItemData(3, big));
    EXPECT_EQ(list.GetItemData(3), big);

    // Row 4 is one past four rows and column 2 is one past two columns, so the setters return
    // false. The reads at row 9 give an empty string and 0 instead.
    EXPECT_FALSE(list.SetItemText(4, 0, QStringLiteral("x")));
    EXPECT_FALSE(list.SetItemText(0, 2, QStringLiteral("x")));
    EXPECT_FALSE(list.SetItemText(-1, 0, QStringLiteral("x")));
    EXPECT_FALSE(list.SetItemData(-1, 1));
    EXPECT_TRUE(list.GetItemText(9, 0).isEmpty());
    EXPECT_EQ(list.GetItemData(9), 0u);

    // DeleteAllItems removes rows only; the columns and their heading texts remain.
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.headerItem()->text(1), QStringLiteral("Serial number"));
}

// Whatever rows a list had, SetItems leaves exactly the rows given, texts
// cut or padded to the columns, and nothing selected.
TEST(ListCtrlExTest, SetItemsLeavesExactlyTheRowsGiven)
{
    using Rows = std::vector<CListCtrlEx::SItem>;
    struct Case {
        const char* what;
        int rowsBefore;
        Rows items;
    };
    const Case cases[] = {
        {"empty list filled", 0, {{{"A", "1"}, 7}, {{"B", "2"}, 9}}},
        {"same rows again", 2, {{{"Device 0", "SN-0"}, 0}, {{"Device 1", "SN-1"}, 1}}},
        {"rows changed in place", 2, {{{"Device 0", "other"}, 5}, {{"renamed", "SN-1"}, 1}}},
        {"list grows", 1, {{{"Device 0", "SN-0"}, 0}, {{"new", "N"}, 3}, {{"newer", "M"}, 4}}},
        {"list shrinks", 4, {{{"Device 3", "SN-3"}, 3}}},
        {"list emptied", 3, {}},
        {"extra texts dropped, missing ones empty", 1, {{{"X", "Y", "Z"}, 1}, {{"only"}, 2}}},
    };
    // Each case selects its last existing row first, so a selection surviving SetItems would show
    // up in the final checks.
    for (const Case& c : cases) {
        CListCtrlEx list;
        FilledList(list, c.rowsBefore);
        if (c.rowsBefore > 0)
            list.SelectItem(c.rowsBefore - 1);
        list.SetItems(c.items);
        ASSERT_EQ(list.GetItemCount(), static_cast<int>(c.items.size())) << c.what;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const CListCtrlEx::SItem& item = c.items[static_cast<std::size_t>(row)];
            // Only the two columns FilledList made are compared. Texts past the row's list are
            // dropped, and missing ones read as an empty QString: {"only"} gives "only" and "".
            for (int column = 0; column < 2; ++column)
                EXPECT_EQ(list.GetItemText(row, column), column < item.texts.size() ? item.texts[column] : QString())
                    << c.what << ", row " << row << ", column " << column;
            EXPECT_EQ(list.GetItemData(row), item.data) << c.what << ", row " << row;
        }
        EXPECT_EQ(list.GetFirstSelectedItem(), -1) << c.what;
        // The current item must be cleared too, not merely deselected.
        EXPECT_EQ(list.currentItem(), nullptr) << c.what;
    }
}

// On a one-column list, index 5 appends and returns 1. Inserting at 0 then moves headings, widths
// and row texts one column right, so an existing row's new first cell is empty.
TEST(ListCtrlExTest, ColumnsInsertedBeforeOthersShiftThem)
{
    CListCtrlEx list;
    EXPECT_EQ(list.InsertColumn(0, QStringLiteral("B"), 50), 0);
    EXPECT_EQ(list.InsertColumn(5, QStringLiteral("C"), 60), 1);
    list.InsertItem(0, QStringLiteral("b"));
    list.SetItemText(0, 1, QStringLiteral("c"));
    EXPECT_EQ(list.InsertColumn(0, QStringLiteral("A"), 40), 0);
    ASSERT_EQ(list.columnCount(), 3);
    EXPECT_EQ(list.headerItem()->text(0), QStringLiteral("A"));
    EXPECT_EQ(list.headerItem()->text(1), QStringLiteral("B"));
    EXPECT_EQ(list.headerItem()->text(2), QStringLiteral("C"));
    // The new column keeps its own width of 40, and C's width of 60 follows it to column 2.
    EXPECT_EQ(list.columnWidth(0), 40);
    EXPECT_EQ(list.columnWidth(2), 60);
    EXPECT_EQ(list.GetItemText(0, 0), QString());
    EXPECT_EQ(list.GetItemText(0, 1), QStringLiteral("b"));
    EXPECT_EQ(list.GetItemText(0, 2), QStringLiteral("c"));
    // A negative column index is refused with -1.
    EXPECT_EQ(list.InsertColumn(-1, QStringLiteral("bad"), 10), -1);
}

// The extended styles the pages give their lists: grid lines under every row
// (also below the last item) and right of every column, headings that can be
// dragged, and whole rows selected.
TEST(ListCtrlExTest, HeadingsFitTheirTextAndFollowAFontChange)
{
    CListCtrlEx list;
    const QString heading = QStringLiteral("Serial number");
    // Both columns are created 0 wide, yet the column and its header size hint must reach at least
    // the heading's text advance.
    list.InsertColumn(0, QStringLiteral("Device name"), 0);
    list.InsertColumn(1, heading, 0);
    const auto needs = [&list](const QString& text) {
        return list.header()->fontMetrics().horizontalAdvance(text);
    };
    EXPECT_GE(list.header()->sectionSizeHint(1), needs(heading));
    EXPECT_GE(list.columnWidth(1), needs(heading));

    // A larger font (the desktop's, say) measures every heading again.
    QFont larger = list.font();
    // Doubling the point size and setting it on the list must be picked up by the header's
    // metrics. The size hint and header height are then checked against the new measure, not the
    // first one.
    larger.setPointSizeF(larger.pointSizeF() * 2);
    list.setFont(larger);
    EXPECT_GE(list.header()->sectionSizeHint(1), needs(heading));
    EXPECT_GE(list.header()->sizeHint().height(), list.header()->fontMetrics().height());
}

TEST(ListCtrlExTest, ExtendedStylesDrawGridLinesMoveHeadingsAndSelectRows)
{
    // Grid pixels are expected in the palette's Midlight colour, compared exactly in a grab of the
    // viewport.
    const QColor grid = QApplication::palette().color(QPalette::Midlight);
    // The same checks run without styles and then with all three flags; each effect must appear
    // only in the second pass.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        CListCtrlEx list;
        FilledList(list, 2);
        // 600 by 200 leaves room below the two rows, so the fourth row slot is empty viewport.
        list.resize(600, 200);
        if (on) {
            list.SetExtendedStyle(CListCtrlEx::LVS_EX_GRIDLINES | CListCtrlEx::LVS_EX_HEADERDRAGDROP
                                  | CListCtrlEx::LVS_EX_FULLROWSELECT);
        }
        EXPECT_EQ(list.header()->sectionsMovable(), on);
        EXPECT_EQ(list.selectionBehavior(),
                  on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);

        const QRect first = list.visualItemRect(list.topLevelItem(0));
        const QImage image = list.viewport()->grab().toImage();
        // This is the last pixel column of column 0, for example x 234 when the column keeps its
        // width of 235.
        const int columnEnd = list.header()->sectionSize(0) - 1;
        const QPoint underFirstRow(columnEnd / 2, first.bottom());
        // first.top() + 4 * height - 1 is the bottom line of the fourth row slot, where there is
        // no item, so grid lines must also be drawn below the last row.
        const QPoint underAnEmptyRow(columnEnd / 2, first.top() + 4 * first.height() - 1);
        const QPoint besideFirstColumn(columnEnd, first.top() + first.height() / 2);
        for (const QPoint& point : {underFirstRow, underAnEmptyRow, besideFirstColumn})
            EXPECT_EQ(image.pixel(point) == grid.rgb(), on) << point.x() << ", " << point.y();
    }
}

} // namespace
