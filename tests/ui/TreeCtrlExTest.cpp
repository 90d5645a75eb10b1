// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/TreeCtrlEx.h"

#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace {

// The navigation list as the view fills it: a few items, room below them.
class TreeCtrlExTest : public testing::Test {
protected:
    // Adds three top-level items, then shows the 160 by 240 tree and waits until it is exposed so
    // mouse events hit real item geometry. Row 1 is made current before each test.
    void SetUp() override
    {
        for (const char* text : {"Devices", "Input Channels", "Settings"})
            new QTreeWidgetItem(&m_tree, QStringList(QString::fromUtf8(text)));
        m_tree.resize(160, 240);
        m_tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tree));
        m_tree.setCurrentItem(m_tree.topLevelItem(1));
    }

    QPoint Centre(int row) const { return m_tree.visualItemRect(m_tree.topLevelItem(row)).center(); }
    // Gives a point 40 pixels below the last item's bottom. The test asserts it still lies inside
    // the viewport, so clicks there land on empty area.
    QPoint EmptyArea() const
    {
        const QRect last = m_tree.visualItemRect(m_tree.topLevelItem(m_tree.topLevelItemCount() - 1));
        return QPoint(last.center().x(), last.bottom() + 40);
    }
    // The current item, and it alone, is highlighted.
    void ExpectHighlighted(int row, const char* after) const
    {
        // Checks the current item, and that the selection is exactly that one item and nothing
        // else.
        EXPECT_EQ(m_tree.currentItem(), m_tree.topLevelItem(row)) << after;
        EXPECT_EQ(m_tree.selectedItems(), QList<QTreeWidgetItem*>({m_tree.topLevelItem(row)})) << after;
    }

    CTreeCtrlEx m_tree;
};

TEST_F(TreeCtrlExTest, CurrentItemStaysHighlightedWhateverIsClicked)
{
    ASSERT_LT(EmptyArea().y(), m_tree.viewport()->height());
    ExpectHighlighted(1, "start");

    // Plain, right, control- and double clicks on empty space, and control-click or control-space
    // on the current item, must all leave row 1 current and alone selected.
    QTest::mouseClick(m_tree.viewport(), Qt::LeftButton, {}, EmptyArea());
    ExpectHighlighted(1, "click on the empty area");
    QTest::mouseClick(m_tree.viewport(), Qt::RightButton, {}, EmptyArea());
    ExpectHighlighted(1, "right click on the empty area");
    QTest::mouseClick(m_tree.viewport(), Qt::LeftButton, Qt::ControlModifier, EmptyArea());
    ExpectHighlighted(1, "control-click on the empty area");
    QTest::mouseClick(m_tree.viewport(), Qt::LeftButton, Qt::ControlModifier, Centre(1));
    ExpectHighlighted(1, "control-click on the current item");
    QTest::keyClick(&m_tree, Qt::Key_Space, Qt::ControlModifier);
    ExpectHighlighted(1, "control-space");
    QTest::mouseDClick(m_tree.viewport(), Qt::LeftButton, {}, EmptyArea());
    ExpectHighlighted(1, "double click on the empty area");

    // Only clicking another item or moving with the arrow keys changes the current item, and the
    // highlight moves with it.
    QTest::mouseClick(m_tree.viewport(), Qt::LeftButton, {}, Centre(2));
    ExpectHighlighted(2, "click on another item");
    QTest::keyClick(&m_tree, Qt::Key_Up);
    ExpectHighlighted(1, "arrow up");
}

} // namespace
