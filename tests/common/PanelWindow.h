// SPDX-License-Identifier: GPL-2.0-or-later
// The main frame with its view, built the way start-up builds them, for
// tests that drive the real widgets.
#pragma once

#include "window/MainFrame.h"
#include "window/View.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

class CDialogPage;

namespace apptest {

class CPanelWindow {
public:
    explicit CPanelWindow(bool showAsioSettings = false);
    ~CPanelWindow();
    CPanelWindow(const CPanelWindow&) = delete;
    CPanelWindow& operator=(const CPanelWindow&) = delete;

    CMainFrame* Frame() const { return m_frame.data(); }
    CZAV_USB_CPLView* View() const { return m_view; }
    // Every settings page of the view, in child order.
    std::vector<CDialogPage*> Pages() const;
    std::vector<CDialogPage*> VisiblePages() const;

private:
    QPointer<CMainFrame> m_frame;
    CZAV_USB_CPLView* m_view = nullptr;
};

// How many requests with `code` the driver's log holds.
int CountRequests(const nlohmann::json& log, std::uint32_t code);

// Runs the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
template <typename Predicate>
bool WaitFor(Predicate done, int timeoutMs = 5000);

} // namespace apptest

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

template <typename Predicate>
bool apptest::WaitFor(Predicate done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}
