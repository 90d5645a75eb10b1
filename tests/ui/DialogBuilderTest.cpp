// SPDX-License-Identifier: GPL-2.0-or-later
#include "res/DialogTemplates.h"
#include "res/resource.h"
#include "ui/DialogBuilder.h"
#include "ui/ListCtrlEx.h"
#include "ui/TreeCtrlEx.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Pixels expected for a dialog-unit value, from the base units the builder
// reports for whole multiples (4 horizontal, 8 vertical units), rounded to
// the nearest pixel as the dialog manager does.
int ExpectedX(int units, const QFont& font)
{
    // base is the pixel count for 4 horizontal units; adding 2 before dividing by 4 rounds half
    // up, so with base 6 a value of 350 units gives (2100 + 2) / 4 = 525.
    const int base = DialogUnitsToPixelsX(4, font);
    return (units * base + 2) / 4;
}

int ExpectedY(int units, const QFont& font)
{
    // base is the pixel count for 8 vertical units; adding 4 before dividing by 8 rounds half up,
    // so with base 13 a value of 14 units gives (182 + 4) / 8 = 23.
    const int base = DialogUnitsToPixelsY(8, font);
    return (units * base + 4) / 8;
}

// The visible text of whichever widget kind carries one; any other widget, such as a combo box or
// a list view, gives an empty string.
QString CaptionOf(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    return QString();
}

// Maps a template control kind to the widget class built for it; labels count as text or icon by
// whether they hold a pixmap.
bool IsKind(QWidget* widget, ControlKind kind)
{
    switch (kind) {
    case ControlKind::StaticText: {
        auto* label = qobject_cast<QLabel*>(widget);
        return label && label->pixmap().isNull();
    }
    case ControlKind::StaticIcon: {
        auto* label = qobject_cast<QLabel*>(widget);
        return label && !label->pixmap().isNull();
    }
    case ControlKind::StaticFrame:
        // An exact meta-object match, so a QLabel or other QFrame subclass never passes for a
        // plain frame.
        return widget->metaObject() == &QFrame::staticMetaObject;
    case ControlKind::Edit:
        return qobject_cast<QLineEdit*>(widget) != nullptr;
    case ControlKind::PushButton:
        return qobject_cast<QPushButton*>(widget) != nullptr;
    case ControlKind::CheckBox:
        return qobject_cast<QCheckBox*>(widget) != nullptr;
    case ControlKind::RadioButton:
        return qobject_cast<QRadioButton*>(widget) != nullptr;
    case ControlKind::GroupBox:
        return qobject_cast<QGroupBox*>(widget) != nullptr;
    case ControlKind::ComboBox:
        return qobject_cast<QComboBox*>(widget) != nullptr;
    case ControlKind::ListView:
        // The list and tree controls are checked by their C++ type with dynamic_cast.
        return dynamic_cast<CListCtrlEx*>(widget) != nullptr;
    case ControlKind::TreeView:
        return dynamic_cast<CTreeCtrlEx*>(widget) != nullptr;
    }
    // Reached only for a value outside the listed kinds.
    return false;
}

// Collects the id of every template in the table, giving one instance of each parameterized test
// per template.
std::vector<unsigned> AllTemplateIds()
{
    std::vector<unsigned> ids;
    for (const DialogTemplate* t = DialogTemplatesBegin(); t != DialogTemplatesEnd(); ++t)
        ids.push_back(t->id);
    return ids;
}

// Builds the template named by the test parameter into a plain host widget and keeps the returned
// id map and the host's direct children for the tests.
class BuilderOnTemplate : public testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        dialog = FindDialogTemplate(GetParam());
        // A failed assertion here ends SetUp, and the test body does not run for an id with no
        // template.
        ASSERT_NE(dialog, nullptr);
        items = BuildDialogControls(GetParam(), &host);
        // Only direct children, so widgets nested inside a built control are not counted against
        // the template's controls.
        for (QWidget* child : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            children.push_back(child);
    }

    // The widget built for control i: the one with its name, kind and place.
    QWidget* WidgetFor(std::size_t i, std::vector<bool>& used) const
    {
        // Matches by object name "ctl_<id>", by kind and by top-left corner in pixels; used marks
        // children already taken, so several controls sharing one id, such as static labels, each
        // get a different widget.
        const DialogControl& control = dialog->controls[i];
        const QFont font = host.font();
        for (std::size_t c = 0; c < children.size(); ++c) {
            QWidget* w = children[c];
            if (used[c] || w->objectName() != QStringLiteral("ctl_%1").arg(control.id) || !IsKind(w, control.kind))
                continue;
            if (w->x() != ExpectedX(control.x, font) || w->y() != ExpectedY(control.y, font))
                continue;
            used[c] = true;
            return w;
        }
        // Null when no unused child has this name, kind and place; the caller asserts on it.
        return nullptr;
    }

    QWidget host;
    const DialogTemplate* dialog = nullptr;
    // Control id to widget, as returned by BuildDialogControls.
    QHash<int, QWidget*> items;
    std::vector<QWidget*> children;
};

TEST_P(BuilderOnTemplate, EveryControlExistsWithItsKindCaptionStateAndGeometry)
{
    const QFont font = host.font();
    // The host itself is sized from the template's width and height in dialog units.
    EXPECT_EQ(host.size(), QSize(ExpectedX(dialog->cx, font), ExpectedY(dialog->cy, font)));
    // Exactly one direct child per template control.
    ASSERT_EQ(children.size(), dialog->controlCount);

    std::vector<bool> used(children.size(), false);
    int addressable = 0;
    for (std::size_t i = 0; i < dialog->controlCount; ++i) {
        const DialogControl& control = dialog->controls[i];
        SCOPED_TRACE(testing::Message() << "template " << dialog->id << " control " << i << " id " << control.id);
        QWidget* w = WidgetFor(i, used);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(CaptionOf(w), QString::fromUtf8(control.caption));
        // isVisibleTo ignores that the host itself was never shown, so this compares only the
        // WS_VISIBLE bit of the template.
        EXPECT_EQ(w->isVisibleTo(&host), (control.style & WS_VISIBLE) != 0);
        EXPECT_EQ(w->isEnabled(), (control.style & WS_DISABLED) == 0);
        EXPECT_EQ(w->width(), ExpectedX(control.cx, font));
        // A combo box takes the height of its own size hint rather than the template height.
        if (control.kind == ControlKind::ComboBox)
            EXPECT_EQ(w->height(), w->sizeHint().height());
        else
            EXPECT_EQ(w->height(), ExpectedY(control.cy, font));
        EXPECT_TRUE(QRect(QPoint(0, 0), host.size()).contains(w->geometry())) << "outside the dialog";

        // Controls with id IDC_STATIC or 0xFFFF are left out of the map; every other control is
        // reachable through it by id.
        if (control.id == IDC_STATIC || control.id == 0xFFFF) {
            EXPECT_FALSE(items.contains(control.id));
        } else {
            ++addressable;
            EXPECT_EQ(items.value(control.id), w);
        }
    }
    // No extra entries; since a hash keeps one widget per key, this also requires every
    // addressable id in a template to be unique.
    EXPECT_EQ(items.size(), addressable);
}

TEST_P(BuilderOnTemplate, ControlsDoNotOverlapExceptGroupBoxesAroundThem)
{
    // Each unordered pair of children is compared once.
    for (std::size_t i = 0; i < children.size(); ++i) {
        for (std::size_t j = i + 1; j < children.size(); ++j) {
            QWidget* a = children[i];
            QWidget* b = children[j];
            // Group boxes are skipped because they are drawn around the controls they hold.
            if (qobject_cast<QGroupBox*>(a) || qobject_cast<QGroupBox*>(b))
                continue;
            EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                << "template " << dialog->id << ": " << a->objectName().toStdString() << " "
                << CaptionOf(a).toStdString() << " overlaps " << b->objectName().toStdString() << " "
                << CaptionOf(b).toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllTemplates, BuilderOnTemplate, testing::ValuesIn(AllTemplateIds()));

TEST(DialogBuilderTest, EveryTemplateTheWindowsUseExists)
{
    // Every template the windows use must exist and ask for the 8-point MS Sans Serif font.
    for (unsigned id : {100u, 101u, 103u, 104u, 105u, 137u, 138u, 143u, 148u}) {
        const DialogTemplate* t = FindDialogTemplate(id);
        ASSERT_NE(t, nullptr) << id;
        EXPECT_STREQ(t->fontName, "MS Sans Serif");
        EXPECT_EQ(t->fontPointSize, 8);
    }
    QWidget host;
    // An unknown id gives an empty map and adds no child to the host.
    EXPECT_TRUE(BuildDialogControls(999, &host).isEmpty());
    EXPECT_TRUE(host.children().isEmpty());
}

TEST(DialogBuilderTest, PixelsFollowTheFont)
{
    QFont small = QApplication::font();
    small.setPixelSize(10);
    QFont large = small;
    large.setPixelSize(20);
    const int widthSmall = DialogUnitsToPixelsX(350, small);
    const int widthLarge = DialogUnitsToPixelsX(350, large);
    // Doubling the font's pixel size must widen 350 units by more than half.
    EXPECT_GT(widthLarge, widthSmall * 3 / 2);
    // 8 vertical units come out as exactly the font's line height.
    EXPECT_EQ(DialogUnitsToPixelsY(8, small), QFontMetrics(small).height());

    QWidget smallHost;
    smallHost.setFont(small);
    QWidget largeHost;
    largeHost.setFont(large);
    BuildDialogControls(IDD_PG_DEVICES, &smallHost);
    BuildDialogControls(IDD_PG_DEVICES, &largeHost);
    // The IDD_PG_DEVICES page comes out as wide as 350 units in either font, so the page width
    // follows the host's font.
    EXPECT_EQ(smallHost.width(), widthSmall);
    EXPECT_EQ(largeHost.width(), widthLarge);
}

TEST(DialogBuilderTest, ModalTemplatesGiveACaptionedWindowAndChildTemplatesDoNot)
{
    QDialog dialog;
    // A modal template built on a QDialog takes the template's caption as its title; this one has
    // no close button.
    BuildDialogControls(IDD_SUBDLG_DEVICE_NAME_EDIT, &dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit Device Name"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);

    QDialog about;
    BuildDialogControls(IDD_ABOUTBOX, &about);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Control Panel"));
    // The about box keeps its system menu.
    EXPECT_TRUE(about.windowFlags() & Qt::WindowSystemMenuHint);

    QWidget parent;
    QWidget page(&parent);
    BuildDialogControls(IDD_PG_DEVICES, &page);
    // A template built on a child page leaves it a child, with no title.
    EXPECT_FALSE(page.isWindow());
    EXPECT_TRUE(page.windowTitle().isEmpty());
}

TEST(DialogBuilderTest, DefaultButtonAndAccessibleNames)
{
    QDialog dialog;
    const auto items = BuildDialogControls(IDD_SUBDLG_CHANNEL_NAME_EDIT, &dialog);
    // IDOK is made the default button and IDCANCEL is not.
    EXPECT_TRUE(qobject_cast<QPushButton*>(items.value(IDOK))->isDefault());
    EXPECT_FALSE(qobject_cast<QPushButton*>(items.value(IDCANCEL))->isDefault());
    // An edit without a caption is named by the label before it.
    EXPECT_EQ(items.value(IDC_CHANNEL_NAME)->accessibleName(), QStringLiteral("Channel name"));
    EXPECT_EQ(items.value(IDOK)->accessibleName(), QStringLiteral("OK"));

    QWidget page;
    const auto channels = BuildDialogControls(IDD_PG_CHANNELS, &page);
    // The read-only edit takes its accessible name from the label before it, trailing colon
    // included.
    EXPECT_EQ(channels.value(IDC_HARDWARE_NAME)->accessibleName(), QStringLiteral("Hardware name of selected channel:"));
    EXPECT_TRUE(qobject_cast<QLineEdit*>(channels.value(IDC_HARDWARE_NAME))->isReadOnly());
}

TEST(DialogBuilderTest, EnterInTheNameDialogPressesTheDefaultButton)
{
    QDialog dialog;
    const auto items = BuildDialogControls(IDD_SUBDLG_DEVICE_NAME_EDIT, &dialog);
    // The dialog classes tie OK to accept themselves.
    QObject::connect(qobject_cast<QPushButton*>(items.value(IDOK)), &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.show();
    auto* edit = qobject_cast<QLineEdit*>(items.value(IDC_DEVICE_NAME));
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("Studio"));
    // Return in the edit presses the default OK button, whose click reaches accept(), so the
    // result becomes Accepted.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(DialogBuilderTest, TabOrderFollowsTheTemplate)
{
    QWidget page;
    const auto items = BuildDialogControls(IDD_PG_DEVICES, &page);
    const int order[] = {IDC_DEVICE_LIST, IDC_EDIT_DEVICE_NAME, IDC_DEVICES_APPLY, IDC_DEVICE_DOWN, IDC_DEVICE_UP};
    // Walks each pair of neighbours in the expected order, skipping widgets that take no focus,
    // such as labels, in the chain.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget* next = items.value(order[i])->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        EXPECT_EQ(next, items.value(order[i + 1])) << "after " << order[i];
    }
}

TEST(DialogBuilderTest, RadioGroupsFollowTheGroupMarks)
{
    QWidget page;
    const auto items = BuildDialogControls(IDD_PG_SYNC, &page);
    auto* automatic = qobject_cast<QRadioButton*>(items.value(IDC_AUTOMATIC_MODE));
    auto* manual = qobject_cast<QRadioButton*>(items.value(IDC_MANUAL_MODE));
    auto* pcMaster = qobject_cast<QRadioButton*>(items.value(IDC_PC_CLOCK_MASTER));
    ASSERT_TRUE(automatic && manual && pcMaster);
    // Automatic and manual share a button group, which the PC clock master button is not part of.
    EXPECT_EQ(automatic->group(), manual->group());
    EXPECT_NE(automatic->group(), pcMaster->group());

    page.show();
    QTest::mouseClick(automatic, Qt::LeftButton);
    // GetRadioGroupIndex takes the id of a button in the group and gives the position of the
    // checked button in it, 0 for automatic and 1 for manual, or -1 when none is checked.
    EXPECT_EQ(GetRadioGroupIndex(&page, IDC_AUTOMATIC_MODE), 0);
    QTest::mouseClick(manual, Qt::LeftButton);
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_EQ(GetRadioGroupIndex(&page, IDC_AUTOMATIC_MODE), 1);

    // The other group is independent of this one.
    SetRadioGroupIndex(&page, IDC_PC_CLOCK_MASTER, 0);
    EXPECT_TRUE(pcMaster->isChecked());
    EXPECT_TRUE(manual->isChecked());

    // -1 unchecks the whole group, even though the group is exclusive.
    SetRadioGroupIndex(&page, IDC_AUTOMATIC_MODE, -1);
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_FALSE(manual->isChecked());
    EXPECT_EQ(GetRadioGroupIndex(&page, IDC_AUTOMATIC_MODE), -1);
    // After the group was emptied, a click checks one button again and the group is exclusive as
    // before.
    QTest::mouseClick(automatic, Qt::LeftButton);
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_FALSE(manual->isChecked());

    // The sampling rate control is no radio button, and asking for its group gives -1.
    EXPECT_EQ(GetRadioGroupIndex(&page, IDC_SAMPLING_RATE), -1);
}

TEST(DialogBuilderTest, ComboBoxStylesAndTypedText)
{
    QWidget page;
    const auto items = BuildDialogControls(IDD_PG_SYNC, &page);
    auto* rates = qobject_cast<QComboBox*>(items.value(IDC_SAMPLING_RATE));
    auto* sources = qobject_cast<QComboBox*>(items.value(IDC_CLOCK_SOURCE));
    // The rates list cannot be typed into, while the clock source list has an edit field.
    EXPECT_FALSE(rates->isEditable());
    ASSERT_TRUE(sources->isEditable());

    sources->addItem(QStringLiteral("Internal"), 1);
    page.show();
    sources->setFocus();
    QTest::keyClicks(sources->lineEdit(), QStringLiteral("typed"));
    QTest::keyClick(sources->lineEdit(), Qt::Key_Return);
    // Typing and pressing Return leaves a single item, so typed text is never added to the list.
    EXPECT_EQ(sources->count(), 1) << "typed text became an item without item data";

    // The drop-down list, built only when it is first needed, lists the items,
    // and picking one there fills the edit field.
    sources->addItem(QStringLiteral("External"), 2);
    sources->showPopup();
    ASSERT_TRUE(sources->view()->isVisible());
    EXPECT_EQ(sources->view()->model()->rowCount(), 2);
    sources->view()->setCurrentIndex(sources->view()->model()->index(1, 0));
    // Return in the open list picks the current row and closes the list.
    QTest::keyClick(sources->view(), Qt::Key_Return);
    EXPECT_FALSE(sources->view()->isVisible());
    EXPECT_EQ(sources->currentIndex(), 1);
    EXPECT_EQ(sources->lineEdit()->text(), QStringLiteral("External"));
}

TEST(DialogBuilderTest, LabelsShowDriverTextAsPlainText)
{
    QWidget page;
    const auto items = BuildDialogControls(IDD_PG_STREAMS, &page);
    auto* details = qobject_cast<QLabel*>(items.value(IDC_STREAM_DETAILS));
    details->setText(QStringLiteral("<b>AudioOutPlug</b>"));
    const QFontMetrics metrics(details->font());
    // Spelled out with its tags, the text needs at least the width of those characters, which
    // holds only if the label lays it out as plain text rather than rendering the markup.
    EXPECT_GE(details->sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("<b>AudioOutPlug</b>")));
}

} // namespace

namespace {

TEST(DialogBuilderTest, AmpersandIsAMnemonicUnlessTheStyleSaysNoPrefix)
{
    QDialog nameDialog;
    const auto items = BuildDialogControls(IDD_SUBDLG_DEVICE_NAME_EDIT, &nameDialog);
    auto* label = qobject_cast<QLabel*>(items.value(IDC_DEVICE_NAME_LABEL));
    // The name label is tied to the edit after it.
    EXPECT_EQ(label->buddy(), items.value(IDC_DEVICE_NAME));
    label->setText(QStringLiteral("&Device name"));
    nameDialog.show();
    QApplication::setActiveWindow(&nameDialog);
    items.value(IDOK)->setFocus();
    // Alt+D, the mnemonic of "&Device name", moves the focus from OK to the edit.
    QTest::keyClick(&nameDialog, Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(items.value(IDC_DEVICE_NAME)->hasFocus());

    QDialog about;
    const auto aboutItems = BuildDialogControls(IDD_ABOUTBOX, &about);
    auto* text = qobject_cast<QLabel*>(aboutItems.value(IDC_ABOUT_TEXT));
    // The about text has no buddy, and a set text with an ampersand comes back unchanged.
    EXPECT_EQ(text->buddy(), nullptr);
    text->setText(QStringLiteral("Merlox & Co"));
    EXPECT_EQ(text->text(), QStringLiteral("Merlox & Co"));
}

} // namespace
