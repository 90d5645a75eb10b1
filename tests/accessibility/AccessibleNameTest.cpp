// SPDX-License-Identifier: GPL-2.0-or-later
// What assistive technology reads for every control: the accessible name that
// Qt's accessibility interfaces (and AT-SPI through them) expose.
#include "PanelUnderTest.h"
#include "QtPrinting.h"

#include "res/DialogTemplates.h"
#include "res/Menus.h"
#include "res/resource.h"
#include "ui/TreeCtrlEx.h"
#include "window/MainFrame.h"
#include "window/View.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>

namespace a11ytest {
namespace {

QString AccessibleName(QObject* object)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// What a screen reader announces as a control's label. A combo box's name is
// its current text on Linux; its label travels as the labelled-by relation,
// which Qt draws from the label whose buddy it is. A combo box that only a
// group box labels has no such relation here and keeps the label in its
// accessible name, which the other platforms read.
QString AnnouncedLabel(QWidget* widget)
{
    if (qobject_cast<QComboBox*>(widget) == nullptr)
        return AccessibleName(widget);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    const auto labels = accessible->relations(QAccessible::Label);
    return labels.isEmpty() ? widget->accessibleName() : labels.first().first->text(QAccessible::Name);
}

QWidget* ControlOf(const STemplateWindow& window, const DialogControl& control)
{
    if (control.id != IDC_STATIC)
        return window.widget->findChild<QWidget*>(QStringLiteral("ctl_%1").arg(control.id));
    // Unnamed group boxes are told apart by their titles.
    if (control.kind == ControlKind::GroupBox)
        for (auto* box : window.widget->findChildren<QGroupBox*>())
            if (box->title() == QString::fromUtf8(control.caption))
                return box;
    return nullptr;
}

class AccessibleNames : public testing::Test {
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<CPanelUnderTest>(); }
    static void TearDownTestSuite() { s_panel.reset(); }

    static std::unique_ptr<CPanelUnderTest> s_panel;
};
std::unique_ptr<CPanelUnderTest> AccessibleNames::s_panel;

// Buttons, check boxes, radio buttons and group boxes are read by their own
// captions, texts by what they show.
TEST_F(AccessibleNames, CaptionedControlsAreReadByTheirCaption)
{
    for (const STemplateWindow& window : s_panel->Windows()) {
        const DialogTemplate* form = FindDialogTemplate(window.templateId);
        ASSERT_NE(form, nullptr) << window.name.toStdString();
        for (std::size_t i = 0; i < form->controlCount; ++i) {
            const DialogControl& control = form->controls[i];
            QString caption = QString::fromUtf8(control.caption);
            QWidget* widget = ControlOf(window, control);
            // A text the page fills in is read as it stands now.
            if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && control.kind == ControlKind::StaticText)
                caption = label->text();
            if (caption.isEmpty() || widget == nullptr)
                continue;
            EXPECT_EQ(AccessibleName(widget), caption) << window.name.toStdString() << " control " << control.id;
        }
    }
}

// A control without a caption is read by the text that labels it on screen:
// the static text before it, or the group box it sits in.
TEST_F(AccessibleNames, UncaptionedControlsAreReadByTheirLabel)
{
    struct Case {
        unsigned templateId;
        int id;
        const char* name;
    };
    const Case cases[] = {
        {IDD_PG_ASIO_SETTINGS, IDC_STREAMING_MODE, "Stream buffer depth:"},
        {IDD_PG_ASIO_SETTINGS, IDC_ASIO_BUFFER_SIZE, "ASIO buffer depth:"},
        {IDD_PG_CHANNELS, IDC_HARDWARE_NAME, "Hardware name of selected channel:"},
        {IDD_PG_SYNC, IDC_SAMPLING_RATE, "Sampling Rate"},
        {IDD_PG_SYNC, IDC_CLOCK_SOURCE, "Clock Source"},
        {IDD_SUBDLG_DEVICE_NAME_EDIT, IDC_DEVICE_NAME, "Device name"},
        {IDD_SUBDLG_CHANNEL_NAME_EDIT, IDC_CHANNEL_NAME, "Channel name"},
    };
    for (const Case& c : cases) {
        int seen = 0;
        for (const STemplateWindow& window : s_panel->Windows()) {
            if (window.templateId != c.templateId)
                continue;
            ++seen;
            auto* widget = window.widget->findChild<QWidget*>(QStringLiteral("ctl_%1").arg(c.id));
            ASSERT_NE(widget, nullptr) << window.name.toStdString() << " control " << c.id;
            EXPECT_EQ(AnnouncedLabel(widget), QString::fromUtf8(c.name)) << window.name.toStdString() << " control " << c.id;
        }
        EXPECT_GT(seen, 0) << "template " << c.templateId;
    }
}

// Each control is announced as what it looks like: the role follows the
// template's kind of control, radio buttons above all.
TEST_F(AccessibleNames, EveryControlHasTheRoleItLooksLike)
{
    struct Role {
        ControlKind kind;
        QAccessible::Role role;
    };
    const Role roles[] = {
        {ControlKind::PushButton, QAccessible::Button},    {ControlKind::CheckBox, QAccessible::CheckBox},
        {ControlKind::RadioButton, QAccessible::RadioButton}, {ControlKind::ComboBox, QAccessible::ComboBox},
        {ControlKind::Edit, QAccessible::EditableText},    {ControlKind::GroupBox, QAccessible::Grouping},
        {ControlKind::StaticText, QAccessible::StaticText},
    };
    int radios = 0;
    for (const STemplateWindow& window : s_panel->Windows()) {
        const DialogTemplate* form = FindDialogTemplate(window.templateId);
        ASSERT_NE(form, nullptr) << window.name.toStdString();
        for (std::size_t i = 0; i < form->controlCount; ++i) {
            const DialogControl& control = form->controls[i];
            QWidget* widget = ControlOf(window, control);
            const auto* role = std::find_if(std::begin(roles), std::end(roles),
                                            [&control](const Role& r) { return r.kind == control.kind; });
            if (widget == nullptr || role == std::end(roles))
                continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr) << window.name.toStdString() << " control " << control.id;
            EXPECT_EQ(accessible->role(), role->role) << window.name.toStdString() << " control " << control.id;
            radios += control.kind == ControlKind::RadioButton ? 1 : 0;
        }
    }
    // "Automatic Mode", "Manual Mode" and the two clock master buttons.
    EXPECT_EQ(radios, 4);
}

// The menu bar reads its entries as they stand, without the mnemonic marks,
// and the navigation tree reads each page's title.
TEST_F(AccessibleNames, MenusAndNavigationItemsAreReadByTheirText)
{
    // The tree lays out its rows, and so exposes them, once it is shown.
    s_panel->Frame()->show();
    QApplication::processEvents();
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(s_panel->Frame()->menuBar());
    ASSERT_NE(bar, nullptr);
    const MenuTemplate* menu = FindMenu(IDR_MAINFRAME);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(bar->childCount(), static_cast<int>(menu->popupCount));
    for (int i = 0; i < bar->childCount(); ++i)
        EXPECT_EQ(bar->child(i)->text(QAccessible::Name), QString::fromUtf8(menu->popups[i].text).remove(QLatin1Char('&')));

    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(s_panel->View()->Tree());
    ASSERT_NE(tree, nullptr);
    QAccessibleTableInterface* rows = tree->tableInterface();
    ASSERT_NE(rows, nullptr);
    QStringList names;
    for (int row = 0; row < rows->rowCount(); ++row)
        names << rows->cellAt(row, 0)->text(QAccessible::Name);
    EXPECT_EQ(names, QStringList({QStringLiteral("Devices"), QStringLiteral("Input Channels"),
                                  QStringLiteral("Output Channels"), QStringLiteral("Synchronisation"),
                                  QStringLiteral("Settings"), QStringLiteral("Streams")}));
}

} // namespace
} // namespace a11ytest
