// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/common/PanelWindow.h"

#include "res/Icons.h"
#include "res/resource.h"
#include "ui/DialogPage.h"

#include <QCoreApplication>
#include <QEvent>

namespace apptest {

CPanelWindow::CPanelWindow(bool showAsioSettings)
    : m_frame(new CMainFrame)
{
    m_frame->Create(LoadResIcon(IDR_MAINFRAME));
    m_view = new CZAV_USB_CPLView;
    m_frame->SetView(m_view);
    m_view->OnInitialUpdate(showAsioSettings);
}

CPanelWindow::~CPanelWindow()
{
    delete m_frame.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::vector<CDialogPage*> CPanelWindow::Pages() const
{
    std::vector<CDialogPage*> pages;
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
