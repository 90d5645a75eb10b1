// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/e2e_flows/PanelRun.h"

namespace e2e {

namespace {

constexpr int kWindowTimeoutMs = 20000;

} // namespace

const QString& CPanelRun::Title()
{
    static const QString title = QStringLiteral("Merlox USB Control Panel");
    return title;
}

CPanelRun::CPanelRun(const CDesktopSession& desktop, const QString& logName, const QStringList& arguments)
    : m_desktop(desktop)
    , m_process(desktop.StartPanel(arguments, logName))
{
    if (m_process->Started())
        m_window = desktop.WaitForWindow(Title(), kWindowTimeoutMs);
}

void CPanelRun::ShowPage(EPage page) const
{
    // A click in the tree's empty lower part: the keyboard goes to the tree
    // whichever control had it last, and no item is hit.
    m_desktop.Focus(m_window);
    const QRect frame = m_desktop.Geometry(m_window);
    m_desktop.Click(m_window, frame.width() / 10, frame.height() * 85 / 100);
    QStringList keys{QStringLiteral("Home")};
    for (int i = 0; i < static_cast<int>(page); ++i)
        keys << QStringLiteral("Down");
    m_desktop.Keys(keys);
}

} // namespace e2e
