// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/DialogPage.h"

#include "res/DialogTemplates.h"
#include "ui/DialogBuilder.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimerEvent>

CDialogPage::CDialogPage(unsigned templateId, QWidget* parent)
    : QWidget(parent)
    , m_nTemplateId(templateId)
{
    hide();
}

CDialogPage::~CDialogPage() = default;

bool CDialogPage::Create(QWidget* parent)
{
    if (m_bCreated || !FindDialogTemplate(m_nTemplateId))
        return false;
    m_items = BuildDialogControls(m_nTemplateId, this);
    m_bCreated = true;
    // Reparenting keeps the page hidden; only the view shows it.
    hide();
    setParent(parent);
    OnInitDialog();
    return true;
}

QWidget* CDialogPage::GetDlgItem(int id) const
{
    return m_items.value(id, nullptr);
}

bool CDialogPage::OnInitDialog()
{
    DoDataExchange(false);
    return true;
}

void CDialogPage::DoDataExchange(bool /*save*/) {}

void CDialogPage::OnShowWindow(bool /*show*/) {}

void CDialogPage::OnScreenChanged(bool /*onScreen*/) {}

void CDialogPage::OnTimer(int /*timerId*/) {}

void CDialogPage::ShowWindow(bool show)
{
    const bool changed = show != m_bShown;
    m_bShown = show;
    WatchWindow();
    {
        const QScopedValueRollback<bool> byView(m_bInShowWindow, true);
        setVisible(show);
    }
    UpdateOnScreen(false);
    if (changed)
        OnShowWindow(show);
}

void CDialogPage::UpdateOnScreen(bool notify)
{
    // A minimised window keeps its widgets visible in Qt's sense; only its
    // state tells that nothing of it can be seen.
    const QWidget* const top = window();
    const bool onScreen = m_bShown && isVisible() && top->isVisible() && !top->isMinimized();
    if (onScreen == m_bOnScreen)
        return;
    m_bOnScreen = onScreen;
    if (notify)
        OnScreenChanged(onScreen);
}

void CDialogPage::SetTimer(int timerId, int intervalMs)
{
    KillTimer(timerId);
    const int objectTimer = startTimer(intervalMs);
    if (objectTimer != 0)
        m_timers.insert(timerId, objectTimer);
}

void CDialogPage::KillTimer(int timerId)
{
    const auto it = m_timers.constFind(timerId);
    if (it == m_timers.constEnd())
        return;
    killTimer(it.value());
    m_timers.erase(it);
}

bool CDialogPage::HasTimer(int timerId) const
{
    return m_timers.contains(timerId);
}

// The window the page sits in, followed for its show, hide and state: its
// children do not hear of every restore (a window that stayed exposed while
// minimised shows them nothing new).
void CDialogPage::WatchWindow()
{
    QWidget* const top = window();
    if (top == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = top != this ? top : nullptr;
    if (m_watchedWindow)
        m_watchedWindow->installEventFilter(this);
}

bool CDialogPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            UpdateOnScreen(!m_bInShowWindow);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Qt also shows and hides the page when its window is shown, hidden,
// minimised or restored: that changes whether it is on screen, never whether
// the view shows it.
void CDialogPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UpdateOnScreen(!m_bInShowWindow);
}

void CDialogPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    UpdateOnScreen(!m_bInShowWindow);
}

void CDialogPage::timerEvent(QTimerEvent* event)
{
    for (auto it = m_timers.constBegin(); it != m_timers.constEnd(); ++it) {
        if (it.value() == event->timerId()) {
            OnTimer(it.key());
            return;
        }
    }
    QWidget::timerEvent(event);
}

// A page is not a dialog of its own: Enter and Escape end nothing, and the
// keys stop here instead of reaching the window that hosts the page. As in
// any dialog, Enter on a focused push button clicks that button; outside a
// QDialog a push button leaves Enter to its parent, so the page does it.
void CDialogPage::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        if (button != nullptr && button->hasFocus() && button->isEnabled())
            button->click();
        else
            OnOK();
        event->accept();
        return;
    }
    case Qt::Key_Escape:
        OnCancel();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
