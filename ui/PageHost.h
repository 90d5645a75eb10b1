// SPDX-License-Identifier: GPL-2.0-or-later
// What the settings pages need of the view that hosts them.
#pragma once

#include <QString>

class CDlgPgChannels;

class CPageHost {
public:
    virtual ~CPageHost() = default;

    // Refills the input, then the output channel page.
    virtual void RefreshChannelPages() = 0;
    virtual CDlgPgChannels* InputChannelsPage() = 0;
    virtual CDlgPgChannels* OutputChannelsPage() = 0;
    // Sets a status-bar pane of the main frame (pane 0: the message pane,
    // pane 1: the device count).
    virtual void SetStatusPaneText(int pane, const QString& text) = 0;

    // The host of the running view, or nullptr; callers test for null.
    static CPageHost* Active();
    static void SetActive(CPageHost* host);
};
