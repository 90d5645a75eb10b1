// SPDX-License-Identifier: GPL-2.0-or-later
#include "FakePageHost.h"

// Registers this host as the active one; the destructor clears it again.
CFakePageHost::CFakePageHost()
{
    SetActive(this);
}

CFakePageHost::~CFakePageHost()
{
    SetActive(nullptr);
}

void CFakePageHost::CreatePages(QWidget* parent)
{
    m_input.Create(parent);
    m_output.Create(parent);
}

void CFakePageHost::RefreshChannelPages()
{
    // Counts refreshes so tests can check how often a page asked for one, then refills both
    // channel lists.
    ++m_channelPageRefreshes;
    m_input.FillList();
    m_output.FillList();
}

void CFakePageHost::SetStatusPaneText(int pane, const QString& text)
{
    m_paneTexts[pane] = text;
}

QString CFakePageHost::PaneText(int pane) const
{
    const auto it = m_paneTexts.find(pane);
    return it == m_paneTexts.end() ? QString() : it->second;
}
