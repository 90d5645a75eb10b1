// SPDX-License-Identifier: GPL-2.0-or-later
// Stands in for the view: holds one input and one output Channels page and
// records what the pages put into the status bar.
#pragma once

#include "pages/DlgPgChannels.h"
#include "ui/PageHost.h"

#include <QString>

#include <map>

class QWidget;

class CFakePageHost : public CPageHost {
public:
    CFakePageHost();
    ~CFakePageHost() override;

    // Creates both Channels pages' windows (which read from the driver).
    void CreatePages(QWidget* parent);

    void RefreshChannelPages() override;
    CDlgPgChannels* InputChannelsPage() override { return &m_input; }
    CDlgPgChannels* OutputChannelsPage() override { return &m_output; }
    void SetStatusPaneText(int pane, const QString& text) override;

    // The last text put into `pane`, or a null string.
    QString PaneText(int pane) const;
    int ChannelPageRefreshes() const { return m_channelPageRefreshes; }

private:
    CDlgPgChannels m_input{false};
    CDlgPgChannels m_output{true};
    std::map<int, QString> m_paneTexts;
    int m_channelPageRefreshes = 0;
};
