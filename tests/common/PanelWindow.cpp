// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/common/PanelWindow.h"

#include "res/Icons.h"
#include "res/resource.h"
#include "ui/DialogPage.h"

#include <QCoreApplication>
#include <QEvent>

namespace apptest {

// m_frame is declared before m_view, so the frame exists when the view is read from it.
CPanelWindow::CPanelWindow(bool showAsioSettings)
    : m_frame(CMainFrame::CreateWithView(LoadResIcon(IDR_MAINFRAME), showAsioSettings))
    , m_view(m_frame->GetActiveView())
{
}

CPanelWindow::~CPanelWindow()
{
    delete m_frame.data();
    // Flushes the DeferredDelete events left by the frame's destruction so those objects do not
    // outlive this one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::vector<CDialogPage*> CPanelWindow::Pages() const
{
    std::vector<CDialogPage*> pages;
    // Direct children only: a page nested inside another widget of the view is not listed.
    for (QWidget* child : m_view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (auto* page = dynamic_cast<CDialogPage*>(child))
            pages.push_back(page);
    return pages;
}

std::vector<CDialogPage*> CPanelWindow::VisiblePages() const
{
    std::vector<CDialogPage*> visible;
    for (CDialogPage* page : Pages())
        if (!page->isHidden())
            visible.push_back(page);
    return visible;
}

int CountRequests(const nlohmann::json& log, std::uint32_t code)
{
    int count = 0;
    for (const auto& entry : log)
        if (entry.at("code").get<std::uint32_t>() == code)
            ++count;
    return count;
}

} // namespace apptest
