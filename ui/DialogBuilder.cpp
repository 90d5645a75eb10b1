// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/DialogBuilder.h"

#include "res/DialogTemplates.h"
#include "res/Icons.h"
#include "res/Strings.h"
#include "res/resource.h"
#include "ui/ListCtrlEx.h"
#include "ui/TreeCtrlEx.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVector>

#include <algorithm>

namespace {

// Templates mark controls nobody addresses with -1 or, in their 16-bit form, 0xFFFF.
constexpr int kNoId = 0xFFFF;

struct BaseUnits {
    int x;
    int y;
};

// The dialog manager's base units: the average width of the 52 Latin
// letters (rounded) and the font's line height. Every page and the form
// share one dialog font, so the last font's units are kept: measuring the
// letters shapes a whole line of text.
BaseUnits DialogBaseUnits(const QFont& font)
{
    static QString lastFont;
    static BaseUnits lastUnits{0, 0};
    const QString key = font.key();
    if (lastUnits.x > 0 && key == lastFont)
        return lastUnits;
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    lastFont = key;
    lastUnits = {(letters / 26 + 1) / 2, metrics.height()};
    return lastUnits;
}

// units * base / divisor, rounded half away from zero.
int MulDiv(int units, int base, int divisor)
{
    const long long product = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

bool HasId(int id)
{
    return id != IDC_STATIC && id != kNoId;
}

bool IsStaticKind(ControlKind kind)
{
    return kind == ControlKind::StaticText || kind == ControlKind::StaticIcon || kind == ControlKind::StaticFrame
        || kind == ControlKind::GroupBox;
}

// A caption as it reads: "&" marks the mnemonic, "&&" is one ampersand.
QString WithoutMnemonic(const QString& caption)
{
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 >= caption.size())
                break;
            ++i;
        }
        text += caption[i];
    }
    return text;
}

QLabel* CreateStaticText(const DialogControl& control, QWidget* host)
{
    auto* label = new QLabel(host);
    // Texts come from the driver and the user: never read them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap((control.style & 0xFu) != SS_LEFTNOWORDWRAP);
    if (control.style & SS_SUNKEN)
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setText(LoadTemplateText(control.caption));
    return label;
}

QWidget* CreateStaticIcon(const DialogControl& control, QWidget* host, const QSize& size)
{
    auto* label = new QLabel(host);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int side = std::min(size.width(), size.height());
    label->setPixmap(LoadResIcon(static_cast<unsigned>(control.image)).pixmap(side, side));
    return label;
}

QWidget* CreateStaticFrame(const DialogControl& control, QWidget* host)
{
    auto* frame = new QFrame(host);
    frame->setFrameShape(control.cx >= control.cy ? QFrame::HLine : QFrame::VLine);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

QWidget* CreateEdit(const DialogControl& control, QWidget* host)
{
    auto* edit = new QLineEdit(host);
    edit->setFrame((control.style & WS_BORDER) != 0);
    edit->setReadOnly((control.style & ES_READONLY) != 0);
    edit->setText(LoadTemplateText(control.caption));
    return edit;
}

// Swallows Enter in a combo box's edit field, where it would pick the item
// whose text was typed; like Enter elsewhere on a page, it then does nothing.
class CEditEnterFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

QWidget* CreateComboBox(const DialogControl& control, QWidget* host)
{
    auto* combo = new QComboBox(host);
    // Typed text must never become an item without item data.
    combo->setInsertPolicy(QComboBox::NoInsert);
    if ((control.style & 0x3u) != CBS_DROPDOWNLIST) {
        // Only a choice from the list counts: text typed into the edit field
        // is neither completed to an item nor taken as one on Enter. A combo
        // box gives an edit field that has no completer one over its whole
        // list; this field brings an empty one, removed as soon as it is in.
        auto* edit = new QLineEdit(combo);
        edit->setCompleter(new QCompleter(edit));
        combo->setLineEdit(edit);
        combo->setCompleter(nullptr);
        // The combo box holds the focus and hands keys to its edit field.
        auto* filter = new CEditEnterFilter(combo);
        combo->installEventFilter(filter);
        edit->installEventFilter(filter);
    }
    return combo;
}

QWidget* CreateListView(const DialogControl& control, QWidget* host)
{
    auto* list = new CListCtrlEx(host);
    list->setSelectionMode((control.style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                           : QAbstractItemView::ExtendedSelection);
    if (!(control.style & WS_BORDER))
        list->setFrameShape(QFrame::NoFrame);
    return list;
}

QWidget* CreateTreeView(const DialogControl& control, QWidget* host)
{
    auto* tree = new CTreeCtrlEx(host);
    if (!(control.style & WS_BORDER))
        tree->setFrameShape(QFrame::NoFrame);
    return tree;
}

QWidget* CreateControl(const DialogControl& control, QWidget* host, const QSize& size)
{
    const QString caption = LoadTemplateText(control.caption);
    switch (control.kind) {
    case ControlKind::StaticText:
        return CreateStaticText(control, host);
    case ControlKind::StaticIcon:
        return CreateStaticIcon(control, host, size);
    case ControlKind::StaticFrame:
        return CreateStaticFrame(control, host);
    case ControlKind::Edit:
        return CreateEdit(control, host);
    case ControlKind::PushButton: {
        auto* button = new QPushButton(caption, host);
        button->setDefault((control.style & 0xFu) == BS_DEFPUSHBUTTON);
        return button;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(caption, host);
    case ControlKind::RadioButton: {
        // Exclusivity comes from the template's groups (a button group
        // overrides the parent-wide auto-exclusivity); left auto-exclusive,
        // the button is announced to screen readers as a radio button.
        return new QRadioButton(caption, host);
    }
    case ControlKind::GroupBox:
        return new QGroupBox(caption, host);
    case ControlKind::ComboBox:
        return CreateComboBox(control, host);
    case ControlKind::ListView:
        return CreateListView(control, host);
    case ControlKind::TreeView:
        return CreateTreeView(control, host);
    }
    return new QWidget(host);
}

QRect ControlRect(const DialogControl& control, const BaseUnits& base)
{
    return QRect(MulDiv(control.x, base.x, 4), MulDiv(control.y, base.y, 8), MulDiv(control.cx, base.x, 4),
                 MulDiv(control.cy, base.y, 8));
}

void ApplyWindowStyle(const DialogTemplate& dialog, QWidget* host, const BaseUnits& base)
{
    host->setFixedSize(MulDiv(dialog.cx, base.x, 4), MulDiv(dialog.cy, base.y, 8));
    if (!(dialog.style & WS_POPUP))
        return;
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (dialog.style & WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    if (dialog.style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    host->setWindowFlags(flags);
    host->setWindowTitle(LoadTemplateText(dialog.caption));
}

QAbstractButton* FindButton(QWidget* host, int id)
{
    return host ? host->findChild<QAbstractButton*>(QStringLiteral("ctl_%1").arg(id)) : nullptr;
}

// The smallest group box whose rectangle holds `widget`, or nullptr.
const QGroupBox* EnclosingGroupBox(const QWidget* widget, const QVector<QWidget*>& widgets)
{
    const QGroupBox* enclosing = nullptr;
    for (const QWidget* other : widgets) {
        const auto* box = qobject_cast<const QGroupBox*>(other);
        if (box == nullptr || box == widget || !box->geometry().contains(widget->geometry()))
            continue;
        if (enclosing == nullptr || enclosing->geometry().contains(box->geometry()))
            enclosing = box;
    }
    return enclosing;
}

// What assistive technology reads for a control: its caption; without one,
// the static text that labels it (the last one before it in the template),
// or else the title of the group box it sits in. Static texts read as they show.
void NameControls(const DialogTemplate& dialog, const QVector<QWidget*>& widgets)
{
    QString lastLabel;
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        const DialogControl& control = dialog.controls[i];
        const QString caption = WithoutMnemonic(LoadTemplateText(control.caption));
        if (control.kind == ControlKind::StaticText) {
            if (!caption.isEmpty())
                lastLabel = caption;
            continue;
        }
        QString name = caption.isEmpty() ? lastLabel : caption;
        if (name.isEmpty()) {
            if (const QGroupBox* box = EnclosingGroupBox(widgets[i], widgets))
                name = WithoutMnemonic(box->title());
        }
        if (!name.isEmpty())
            widgets[i]->setAccessibleName(name);
    }
}

} // namespace

int DialogUnitsToPixelsX(int units, const QFont& font)
{
    return MulDiv(units, DialogBaseUnits(font).x, 4);
}

int DialogUnitsToPixelsY(int units, const QFont& font)
{
    return MulDiv(units, DialogBaseUnits(font).y, 8);
}

QHash<int, QWidget*> BuildDialogControls(unsigned templateId, QWidget* host)
{
    QHash<int, QWidget*> items;
    const DialogTemplate* dialog = FindDialogTemplate(templateId);
    if (!dialog || !host)
        return items;

    const BaseUnits base = DialogBaseUnits(host->font());
    ApplyWindowStyle(*dialog, host, base);

    QVector<QWidget*> widgets;
    widgets.reserve(static_cast<qsizetype>(dialog->controlCount));
    QButtonGroup* radioGroup = nullptr;
    for (std::size_t i = 0; i < dialog->controlCount; ++i) {
        const DialogControl& control = dialog->controls[i];
        const QRect rect = ControlRect(control, base);
        QWidget* widget = CreateControl(control, host, rect.size());
        widget->setObjectName(QStringLiteral("ctl_%1").arg(control.id));

        QRect geometry = rect;
        // A combo box's template height includes its drop-down list; the
        // closed box is as tall as the style makes it.
        if (control.kind == ControlKind::ComboBox)
            geometry.setHeight(widget->sizeHint().height());
        widget->setGeometry(geometry);

        if (control.kind == ControlKind::RadioButton) {
            if (!radioGroup || (control.style & WS_GROUP)) {
                radioGroup = new QButtonGroup(host);
                radioGroup->setExclusive(true);
            }
            auto* radio = static_cast<QAbstractButton*>(widget);
            radioGroup->addButton(radio, static_cast<int>(radioGroup->buttons().size()));
        } else if (control.style & WS_GROUP) {
            radioGroup = nullptr;
        }

        widget->setVisible((control.style & WS_VISIBLE) != 0);
        widget->setEnabled(!(control.style & WS_DISABLED));
        if (control.kind == ControlKind::GroupBox)
            widget->lower();
        if (HasId(control.id))
            items.insert(control.id, widget);
        widgets.push_back(widget);
    }

    NameControls(*dialog, widgets);

    // A mnemonic on a label moves the focus to the next control that is not a label.
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        const DialogControl& control = dialog->controls[i];
        if (control.kind != ControlKind::StaticText || (control.style & SS_NOPREFIX))
            continue;
        for (qsizetype j = i + 1; j < widgets.size(); ++j) {
            if (!IsStaticKind(dialog->controls[j].kind)) {
                static_cast<QLabel*>(widgets[i])->setBuddy(widgets[j]);
                break;
            }
        }
    }

    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (widget->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    return items;
}

int GetRadioGroupIndex(QWidget* host, int firstId)
{
    QAbstractButton* first = FindButton(host, firstId);
    if (!first || !first->group())
        return -1;
    return first->group()->checkedId();
}

void SetRadioGroupIndex(QWidget* host, int firstId, int index)
{
    QAbstractButton* first = FindButton(host, firstId);
    QButtonGroup* group = first ? first->group() : nullptr;
    if (!group)
        return;
    // An exclusive group refuses to uncheck its checked button.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(group->id(button) == index);
    group->setExclusive(true);
}
