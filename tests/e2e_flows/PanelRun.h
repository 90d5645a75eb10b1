// SPDX-License-Identifier: GPL-2.0-or-later
// One run of the panel program on a desktop session, with the keyboard
// moves that bring up its pages.
#pragma once

#include "tests/common/ChildProcess.h"
#include "tests/common/DesktopSession.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace e2e {

class CPanelRun {
public:
    // The pages in the navigation tree's order, from the top.
    enum class EPage { Devices, InputChannels, OutputChannels, Synchronisation, Settings, Streams };

    static const QString& Title();

    // Starts the panel and waits for its main window (not with "-hide").
    CPanelRun(const CDesktopSession& desktop, const QString& logName, const QStringList& arguments = {});

    // The main window's id, empty when it never showed.
    const QString& Window() const { return m_window; }
    CChildProcess& Process() { return *m_process; }

    // Puts the keyboard in the navigation tree, selects the top page with
    // Home and moves down to `page`; Tab from there reaches the page's
    // controls in their template order.
    void ShowPage(EPage page) const;

private:
    const CDesktopSession& m_desktop;
    std::unique_ptr<CChildProcess> m_process;
    QString m_window;
};

} // namespace e2e
