// SPDX-License-Identifier: GPL-2.0-or-later
// The control panel view: the navigation tree on the left, the six settings
// pages on the right (one visible at a time), the driver notification
// listener, and the reaction to driver notifications and device-interface
// arrivals and removals: every page is refreshed.
#pragma once

#include "driver/ZavuUsbNotificator.h"
#include "pages/DlgPgASIOSettings.h"
#include "pages/DlgPgChannels.h"
#include "pages/DlgPgDevices.h"
#include "pages/DlgPgStreams.h"
#include "pages/DlgPgSync.h"
#include "platform/DeviceInterfaceNotifier.h"
#include "platform/MessageTarget.h"
#include "ui/PageHost.h"
#include "window/WindowMessage.h"

#include <QIcon>
#include <QList>
#include <QWidget>

#include <cstdint>
#include <string>

class CTreeCtrlEx;
class QTreeWidgetItem;

class CZAV_USB_CPLView : public QWidget, public CPageHost {
    Q_OBJECT

public:
    // Item data role holding the tree item's image index.
    static constexpr int kImageRole = Qt::UserRole + 1;
    // Records fetched, and full refreshes run, by one wake-up before the rest
    // is left to a fresh one from the listener, so a driver that never runs
    // dry cannot hang the window.
    static constexpr int kMaxNotificationsPerDrain = 4096;
    static constexpr int kMaxRefreshesPerDrain = 4;

    // Builds the form, constructs the pages and the listener, opens g_Drv and,
    // when that works, starts the listener.
    CZAV_USB_CPLView();
    ~CZAV_USB_CPLView() override;

    // The first call builds the pages and the tree and selects the Devices page
    // (or the Settings page); every call registers for device-interface
    // notifications and targets the listener at the view.
    void OnInitialUpdate(bool showAsioSettings);

    void RefreshAllPages();
    void ReconnectDriver();
    // The listener's wake-up (its WM_DRIVER_NOTIFICATION).
    long OnDriverNotification();
    // WM_DEVICECHANGE; a null name stands for a message without a record.
    long OnDeviceChange(std::uint32_t event, const std::string* interfaceName);
    void SelectSettingsItem();

    // CPageHost
    void RefreshChannelPages() override;
    CDlgPgChannels* InputChannelsPage() override { return &m_pageInputChannels; }
    CDlgPgChannels* OutputChannelsPage() override { return &m_pageOutputChannels; }
    void SetStatusPaneText(int pane, const QString& text) override;

    CTreeCtrlEx* Tree() const { return m_wndTree; }
    QTreeWidgetItem* SelectedItem() const { return m_hSelectedItem; }
    const QList<QIcon>& ImageList() const { return m_imageList; }
    const CZavuUsbNotificator& Notificator() const { return m_notificator; }

Q_SIGNALS:
    // A text for a pane of the status bar of the window around the view: the
    // selected page's title in pane 0, and what the pages put there.
    void StatusPaneTextChanged(int pane, const QString& text);

private:
    // The listener's target: each wake-up becomes a call of
    // OnDriverNotification queued to the view's thread. Safe from any thread
    // while the view lives.
    class CWakeUpTarget : public plat::CMessageTarget {
    public:
        explicit CWakeUpTarget(CZAV_USB_CPLView* view)
            : m_view(view)
        {
        }
        void PostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

    private:
        CZAV_USB_CPLView* m_view;
    };

    // One navigation item: its handle member, its page, its text (also the
    // status text when it is selected), its image and its page code.
    struct SNavItem {
        QTreeWidgetItem* CZAV_USB_CPLView::*item;
        CDialogPage* (*page)(CZAV_USB_CPLView& view);
        unsigned textId;
        int image;
        std::uint32_t code;
    };
    // In tree order.
    static const SNavItem kNavItems[6];

    void HideAllPages();
    void OnTreeSelChanged();
    void RegisterForDeviceInterface();
    void CreatePages();
    void FillTree();
    void RestartLostListener();
    // Fetches up to kMaxNotificationsPerDrain records, with `refresh` refreshing
    // all pages for each of type 2 or 3, at most kMaxRefreshesPerDrain times.
    // False when a limit stopped it.
    bool DrainNotifications(bool refresh);
    void OnDestroy();

    CTreeCtrlEx* m_wndTree = nullptr;
    QTreeWidgetItem* m_hSelectedItem = nullptr;
    QTreeWidgetItem* m_hOutputChannelsItem = nullptr;
    QTreeWidgetItem* m_hInputChannelsItem = nullptr;
    QTreeWidgetItem* m_hDevicesItem = nullptr;
    QTreeWidgetItem* m_hSettingsItem = nullptr;
    QTreeWidgetItem* m_hStreamsItem = nullptr;
    QTreeWidgetItem* m_hSyncItem = nullptr;
    QList<QIcon> m_imageList;
    CDlgPgStreams m_pageStreams;
    CDlgPgChannels m_pageInputChannels{false};
    CDlgPgChannels m_pageOutputChannels{true};
    CDlgPgDevices m_pageDevices;
    CDlgPgASIOSettings m_pageAsioSettings;
    DlgPgSync m_pageSync;
    bool m_bFirstUpdate = true;
    CWakeUpTarget m_messageTarget{this};
    CZavuUsbNotificator m_notificator;
    plat::CDeviceInterfaceNotifier m_deviceNotification;
};
