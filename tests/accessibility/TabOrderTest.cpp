// SPDX-License-Identifier: GPL-2.0-or-later
// Keyboard alone: Tab walks every control that takes focus, in the order the
// dialog template lists them, and comes back round to the first.
#include "PanelUnderTest.h"
#include "QtPrinting.h"

#include "res/DialogTemplates.h"
#include "res/resource.h"
#include "window/MainFrame.h"

#include <QApplication>
#include <QButtonGroup>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace a11ytest {
namespace {

// Of a run of radio buttons only the checked one is a tab stop; the arrow
// keys move between them.
bool IsTabStop(QWidget* widget)
{
    if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible() || !widget->isEnabled())
        return false;
    auto* radio = qobject_cast<QRadioButton*>(widget);
    if (radio == nullptr || radio->group() == nullptr || radio->group()->checkedButton() == nullptr)
        return true;
    return radio->isChecked();
}

// The template's controls that Tab should reach, in template order.
QStringList ExpectedChain(const STemplateWindow& window)
{
    QStringList chain;
    const DialogTemplate* form = FindDialogTemplate(window.templateId);
    for (std::size_t i = 0; form != nullptr && i < form->controlCount; ++i) {
        const DialogControl& control = form->controls[i];
        if (control.id == IDC_STATIC)
            continue;
        auto* widget = window.widget->findChild<QWidget*>(QStringLiteral("ctl_%1").arg(control.id));
        if (widget != nullptr && IsTabStop(widget))
            chain << widget->objectName();
    }
    return chain;
}

// Focuses the first control and presses Tab until the focus comes back;
// returns the controls it visited inside `window`, in order.
QStringList WalkWithTab(const STemplateWindow& window, const QString& first, int limit)
{
    auto* start = window.widget->findChild<QWidget*>(first);
    start->setFocus(Qt::TabFocusReason);
    QStringList visited{first};
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || focus == start)
            break;
        if (focus->parentWidget() == window.widget)
            visited << focus->objectName();
    }
    return visited;
}

class TabOrder : public testing::Test {
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<CPanelUnderTest>(); }
    static void TearDownTestSuite() { s_panel.reset(); }

    static std::unique_ptr<CPanelUnderTest> s_panel;
};
std::unique_ptr<CPanelUnderTest> TabOrder::s_panel;

TEST_F(TabOrder, FollowsTheTemplateOnEveryPageAndDialog)
{
    CMainFrame* frame = s_panel->Frame();
    for (const STemplateWindow& window : s_panel->Windows()) {
        QWidget* top = window.widget->window();
        if (!window.navigationItem.isEmpty()) {
            ASSERT_TRUE(s_panel->ShowPage(window.navigationItem));
        }
        // Only one window up at a time, so that it surely takes the focus.
        frame->setVisible(top == frame);
        top->show();
        top->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([top] { return QApplication::activeWindow() == top; })) << window.name.toStdString();
        const QStringList expected = ExpectedChain(window);
        ASSERT_FALSE(expected.isEmpty()) << window.name.toStdString();
        // Twice round at most: enough to see every control and the way back.
        const QStringList visited = WalkWithTab(window, expected.first(), 4 * static_cast<int>(expected.size()) + 8);
        EXPECT_EQ(visited, expected) << window.name.toStdString();
        if (top != frame)
            top->hide();
    }
}

TEST_F(TabOrder, ArrowKeysMoveBetweenTheRadioButtonsOfARun)
{
    CMainFrame* frame = s_panel->Frame();
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([frame] { return QApplication::activeWindow() == frame; }));
    ASSERT_TRUE(s_panel->ShowPage(QStringLiteral("Synchronisation")));
    auto* automatic = frame->findChild<QRadioButton*>(QStringLiteral("ctl_%1").arg(IDC_AUTOMATIC_MODE));
    auto* manual = frame->findChild<QRadioButton*>(QStringLiteral("ctl_%1").arg(IDC_MANUAL_MODE));
    ASSERT_NE(automatic, nullptr);
    ASSERT_NE(manual, nullptr);
    automatic->setFocus(Qt::TabFocusReason);
    QTest::keyClick(automatic, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), manual);
    QTest::keyClick(manual, Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), automatic);
}

} // namespace
} // namespace a11ytest
