// SPDX-License-Identifier: GPL-2.0-or-later
#include "LayoutCheck.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTreeView>
#include <QWidget>

namespace {

// The object name when one is set, otherwise the class name, so an unnamed control is still
// reported by its kind.
QString Describe(const QWidget* widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// Width by height, as in "120x23".
QString SizeText(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The room a control gives its text, or an empty rectangle when its kind
// carries no text of its own.
QRect TextRoom(const QWidget* widget)
{
    // A label showing a pixmap has no text to fit, so it yields an empty rectangle and CheckText
    // skips it.
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->pixmap().isNull() ? label->contentsRect() : QRect();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // Push buttons take the default; check boxes and radio buttons ask the style for the area
        // beside their indicator, which is narrower than the widget itself.
        QStyle::SubElement element = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QCheckBox*>(widget))
            element = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<const QRadioButton*>(widget))
            element = QStyle::SE_RadioButtonContents;
        return widget->style()->subElementRect(element, &option, widget);
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        // Only the edit field's area counts, which leaves out the drop-down arrow, so every item
        // has to fit beside it.
        return widget->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, widget);
    }
    return {};
}

// A combo box gives all its items, not just the current one, since any of them can be selected and
// shown.
QStringList TextsOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return {label->text()};
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return {button->text()};
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    return {};
}

void CheckText(const QWidget* widget, QStringList* problems)
{
    const QRect room = TextRoom(widget);
    if (room.isEmpty())
        return;
    const QFontMetrics metrics = widget->fontMetrics();
    const auto* label = qobject_cast<const QLabel*>(widget);
    const bool wraps = label != nullptr && label->wordWrap();
    for (const QString& text : TextsOf(widget)) {
        if (text.isEmpty())
            continue;
        // Mnemonic marks are measured as drawn, so "&File" counts as "File"; word wrap applies
        // only to wrapping labels, whose text may then grow in height instead of width.
        const int flags = Qt::TextShowMnemonic | (wraps ? Qt::TextWordWrap : 0);
        // The bound is the room's width and a height far beyond any control's, so the measured
        // size is not clipped; for example, a wrapping label with 100x30 of room whose text takes
        // three 15-pixel lines measures 100x45 and is reported.
        const QSize needed = metrics.boundingRect(QRect(0, 0, room.width(), 0xFFFF), flags, text).size();
        if (needed.width() > room.width() || needed.height() > room.height())
            problems->append(QStringLiteral("%1: \"%2\" needs %3, has %4")
                                 .arg(Describe(widget), text, SizeText(needed), SizeText(room.size())));
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        if (!box->rect().contains(title))
            problems->append(QStringLiteral("%1: title \"%2\" runs out of its box").arg(Describe(box), box->title()));
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget); edit != nullptr
        && edit->minimumSizeHint().height() > edit->height())
        problems->append(QStringLiteral("%1: a line of text needs %2 pixels, has %3")
                             .arg(Describe(edit))
                             .arg(edit->minimumSizeHint().height())
                             .arg(edit->height()));
}

// Every heading of a report list fits its column.
void CheckHeadings(const QWidget* widget, QStringList* problems)
{
    const auto* list = qobject_cast<const QTreeView*>(widget);
    if (list == nullptr || list->isHeaderHidden())
        return;
    const QHeaderView* header = list->header();
    const QAbstractItemModel* model = header->model();
    // The model check sits in the loop condition, so a header without a model checks no section.
    for (int section = 0; model != nullptr && section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        // The size hint is the width the heading's text needs; a section narrower than that cuts
        // the heading.
        const int needed = header->sectionSizeHint(section);
        if (needed > header->sectionSize(section))
            problems->append(QStringLiteral("%1: heading \"%2\" needs %3 pixels, has %4")
                                 .arg(Describe(widget), model->headerData(section, Qt::Horizontal).toString())
                                 .arg(needed)
                                 .arg(header->sectionSize(section)));
    }
}

bool IsGroupBox(const QWidget* widget)
{
    return qobject_cast<const QGroupBox*>(widget) != nullptr;
}

} // namespace

QStringList LayoutProblems(const QWidget* window)
{
    QStringList problems;
    QList<const QWidget*> controls;
    // Direct children only, and only those visible within this window that are not windows of
    // their own; a control nested inside another widget is neither checked nor compared.
    for (const QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && child->isVisibleTo(window))
            controls.append(child);
    // Each pair is compared once because j starts after i; ten controls give 45 comparisons.
    for (qsizetype i = 0; i < controls.size(); ++i) {
        CheckText(controls[i], &problems);
        CheckHeadings(controls[i], &problems);
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QRect a = controls[i]->geometry();
            const QRect b = controls[j]->geometry();
            if (!a.intersects(b))
                continue;
            // A group box drawn around a sibling that lies wholly inside it is expected; partial
            // overlap, and any overlap between two group boxes, are still reported.
            if ((IsGroupBox(controls[i]) && !IsGroupBox(controls[j]) && a.contains(b))
                || (IsGroupBox(controls[j]) && !IsGroupBox(controls[i]) && b.contains(a)))
                continue;
            problems.append(QStringLiteral("%1 and %2 overlap").arg(Describe(controls[i]), Describe(controls[j])));
        }
    }
    // Empty when nothing is wrong; each entry is a single line naming the control or controls
    // involved.
    return problems;
}
