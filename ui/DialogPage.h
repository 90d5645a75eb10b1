// SPDX-License-Identifier: GPL-2.0-or-later
// Base of every settings page: a child widget built from its dialog template,
// hidden when created, shown and hidden only by the view that hosts it.
// Enter and Escape end nothing; Enter on a focused push button clicks it.
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class QTimerEvent;

class CDialogPage : public QWidget {
public:
    explicit CDialogPage(unsigned templateId, QWidget* parent = nullptr);
    ~CDialogPage() override;

    // Builds the template's controls as children of this page, reparents the
    // page to `parent` (hidden), then runs OnInitDialog. Returns success.
    bool Create(QWidget* parent);

    // Re-reads everything the page shows from the driver and redraws.
    virtual void Refresh() = 0;

    // The control with the template's id, or nullptr.
    QWidget* GetDlgItem(int id) const;
    template <typename T>
    T* DlgItem(int id) const { return qobject_cast<T*>(GetDlgItem(id)); }

    unsigned TemplateId() const { return m_nTemplateId; }

    // The view's show or hide of the page: the only thing that makes the page
    // count as shown or hidden. OnShowWindow hears of it when the state changes.
    void ShowWindow(bool show);
    bool IsShown() const { return m_bShown; }
    // Shown by the view, and its window neither hidden nor minimised.
    bool IsOnScreen() const { return m_bOnScreen; }

protected:
    // Default: DoDataExchange(false). Returns true.
    virtual bool OnInitDialog();
    // save == false: members to controls; true: controls to members.
    virtual void DoDataExchange(bool save);
    // Called when the view shows or hides the page.
    virtual void OnShowWindow(bool show);
    // Called when the window around a shown page is hidden, minimised or
    // restored. That is no show or hide of the page: most pages ignore it.
    virtual void OnScreenChanged(bool onScreen);
    // Called for timers started with SetTimer.
    virtual void OnTimer(int timerId);

    // A timer keyed by its identifier: setting an existing id restarts it.
    void SetTimer(int timerId, int intervalMs);
    void KillTimer(int timerId);
    bool HasTimer(int timerId) const;

    void OnOK() {}
    void OnCancel() {}

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    unsigned m_nTemplateId;

private:
    void UpdateOnScreen(bool notify);
    void WatchWindow();

    bool m_bCreated = false;
    bool m_bShown = false;
    bool m_bOnScreen = false;
    bool m_bInShowWindow = false; // the view's own show or hide is under way
    QPointer<QWidget> m_watchedWindow; // the window whose state is followed
    QHash<int, QWidget*> m_items;
    QHash<int, int> m_timers; // page timer id -> QObject timer id
};
