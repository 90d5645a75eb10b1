// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/View.h"

#include "driver/Drv.h"
#include "res/Icons.h"
#include "res/Strings.h"
#include "res/resource.h"
#include "ui/DialogBuilder.h"
#include "ui/TreeCtrlEx.h"

#include <QTreeWidgetItem>

#include <algorithm>
#include <iterator>

namespace {

// Where the pages sit in the form: right of the separator line at 91 units,
// just under the top line.
constexpr int kPageLeftUnits = 93;
// Both offsets are in dialog units and become pixels only in CreatePages, measured against the
// view's font, so the pages follow the form when the font changes.
constexpr int kPageTopUnits = 1;

// Only the top byte of an item's code picks its page: OnTreeSelChanged masks the rest away, so a
// code of kCodeSync with low bits set still finds the Sync entry.
constexpr std::uint32_t kPageCodeMask = 0xFF000000;
enum : std::uint32_t {
    kCodeAsioSettings = 0x11000000,
    kCodeDevices = 0x12000000,
    kCodeInputChannels = 0x13000000,
    kCodeOutputChannels = 0x14000000,
    kCodeStreams = 0x16000000,
    kCodeSync = 0x18000000,
};

// The tree's image list, in index order.
constexpr unsigned kTreeIcons[] = {IDI_PAGE, IDI_DEVICES, IDI_SETTINGS, IDI_CHANNELS, IDI_STREAMS, IDI_SYNC};

} // namespace

// Registers itself as the active page host before building the form's controls. It also opens the
// driver, so the notification listener can already run while the pages do not exist.
CZAV_USB_CPLView::CZAV_USB_CPLView()
{
    CPageHost::SetActive(this);
    const QHash<int, QWidget*> controls = BuildDialogControls(IDD_CPL_FORM, this);
    // The form may lack the tree or give it another type; every later use of m_wndTree checks for
    // nullptr.
    m_wndTree = dynamic_cast<CTreeCtrlEx*>(controls.value(IDC_NAV_TREE));
    if (m_wndTree != nullptr) {
        m_wndTree->setHeaderHidden(true);
        m_wndTree->setRootIsDecorated(false);
        m_wndTree->setIconSize(QSize(16, 16));
        connect(m_wndTree, &QTreeWidget::currentItemChanged, this, &CZAV_USB_CPLView::OnTreeSelChanged);
    }

    g_Drv.Open(zav::kInterfaceName);
    if (g_Drv.IsOpen() && !m_notificator.IsRunning()) {
        // The pages have no windows yet: wake-ups before the initial update
        // are swallowed, and the first drain after it fetches what they left.
        m_notificator.SetTarget(nullptr, WM_DRIVER_NOTIFICATION, 0, 0);
        m_notificator.Start(zav::kInterfaceName);
    }
}

// OnDestroy stops the listener and drops its target before the driver is closed, so no wake-up can
// reach a view that is going away.
CZAV_USB_CPLView::~CZAV_USB_CPLView()
{
    OnDestroy();
    g_Drv.Close();
    // Another view may have made itself active since; only this view's own registration is
    // cleared.
    if (CPageHost::Active() == this)
        CPageHost::SetActive(nullptr);
}

void CZAV_USB_CPLView::OnDestroy()
{
    m_notificator.Stop();
    m_notificator.SetTarget(nullptr, 0, 0, 0);
    m_deviceNotification.Unregister();
}

// May run more than once. Each call registers for device changes again, points the listener at the
// view's message target and starts it if it is stopped. Only the first call builds the pages and
// the tree.
void CZAV_USB_CPLView::OnInitialUpdate(bool showAsioSettings)
{
    RegisterForDeviceInterface();
    m_notificator.SetTarget(&m_messageTarget, WM_DRIVER_NOTIFICATION, 0, 0);
    if (!m_notificator.IsRunning())
        m_notificator.Start(zav::kInterfaceName);

    if (!m_bFirstUpdate)
        return;
    CreatePages();
    // CreatePages shows every page; they stay hidden until a tree selection shows exactly one.
    HideAllPages();
    for (unsigned icon : kTreeIcons)
        m_imageList.append(LoadResIcon(icon));
    FillTree();
    HideAllPages();
    if (m_wndTree != nullptr)
        m_wndTree->setCurrentItem(showAsioSettings ? m_hSettingsItem : m_hDevicesItem);
    m_bFirstUpdate = false;
}

void CZAV_USB_CPLView::RegisterForDeviceInterface()
{
    // Without the registration arrivals and removals go unnoticed; the panel
    // still works against the driver it has.
    m_deviceNotification.Register([this](std::uint32_t event, const std::string& name) {
        OnDeviceChange(event, &name);
    });
}

void CZAV_USB_CPLView::CreatePages()
{
    // Every page is placed at the same origin; only the visible one covers the area.
    const QPoint origin(DialogUnitsToPixelsX(kPageLeftUnits, font()), DialogUnitsToPixelsY(kPageTopUnits, font()));
    CDialogPage* const pages[] = {&m_pageAsioSettings, &m_pageDevices, &m_pageInputChannels,
                                  &m_pageOutputChannels, &m_pageStreams, &m_pageSync};
    for (CDialogPage* page : pages) {
        page->Create(this);
        page->move(origin);
        page->show();
    }
}

// Tree order is the order of this table: Devices, Input channels, Output channels,
// Synchronisation, Settings, Streams. The image number indexes kTreeIcons, so 3 gives both channel
// items IDI_CHANNELS.
const CZAV_USB_CPLView::SNavItem CZAV_USB_CPLView::kNavItems[6] = {
    {&CZAV_USB_CPLView::m_hDevicesItem, [](CZAV_USB_CPLView& v) -> CDialogPage* { return &v.m_pageDevices; },
     IDS_DEVICES, 1, kCodeDevices},
    {&CZAV_USB_CPLView::m_hInputChannelsItem,
     [](CZAV_USB_CPLView& v) -> CDialogPage* { return &v.m_pageInputChannels; }, IDS_INPUT_CHANNELS, 3,
     kCodeInputChannels},
    {&CZAV_USB_CPLView::m_hOutputChannelsItem,
     [](CZAV_USB_CPLView& v) -> CDialogPage* { return &v.m_pageOutputChannels; }, IDS_OUTPUT_CHANNELS, 3,
     kCodeOutputChannels},
    {&CZAV_USB_CPLView::m_hSyncItem, [](CZAV_USB_CPLView& v) -> CDialogPage* { return &v.m_pageSync; },
     IDS_SYNCHRONISATION, 5, kCodeSync},
    {&CZAV_USB_CPLView::m_hSettingsItem, [](CZAV_USB_CPLView& v) -> CDialogPage* { return &v.m_pageAsioSettings; },
     IDS_SETTINGS, 2, kCodeAsioSettings},
    {&CZAV_USB_CPLView::m_hStreamsItem, [](CZAV_USB_CPLView& v) -> CDialogPage* { return &v.m_pageStreams; },
     IDS_STREAMS, 4, kCodeStreams},
};

void CZAV_USB_CPLView::FillTree()
{
    if (m_wndTree == nullptr)
        return;
    // Inserting the first item makes it current; the initial selection below
    // must still be a change, so the tree stays quiet until then.
    const QSignalBlocker quiet(m_wndTree);
    for (const SNavItem& item : kNavItems) {
        auto* treeItem = new QTreeWidgetItem(m_wndTree, QStringList(LoadResString(item.textId)));
        treeItem->setIcon(0, m_imageList.value(item.image));
        treeItem->setData(0, kImageRole, item.image);
        treeItem->setData(0, Qt::UserRole, item.code);
        // Each entry names the member that keeps its tree item, so SelectSettingsItem and the
        // initial selection can find their items later.
        this->*item.item = treeItem;
    }
    m_wndTree->setCurrentItem(nullptr);
}

void CZAV_USB_CPLView::HideAllPages()
{
    m_pageAsioSettings.ShowWindow(false);
    m_pageDevices.ShowWindow(false);
    m_pageInputChannels.ShowWindow(false);
    m_pageOutputChannels.ShowWindow(false);
    m_pageStreams.ShowWindow(false);
    m_pageSync.ShowWindow(false);
}

void CZAV_USB_CPLView::OnTreeSelChanged()
{
    // An unknown or missing code leaves every page hidden and the status text unchanged.
    HideAllPages();
    m_hSelectedItem = m_wndTree->currentItem();
    if (m_hSelectedItem == nullptr)
        return;
    const std::uint32_t code = m_hSelectedItem->data(0, Qt::UserRole).toUInt() & kPageCodeMask;
    const auto* item = std::find_if(std::begin(kNavItems), std::end(kNavItems),
                                    [code](const SNavItem& nav) { return nav.code == code; });
    if (item == std::end(kNavItems))
        return;
    item->page(*this)->ShowWindow(true);
    SetStatusPaneText(0, LoadResString(item->textId));
}

void CZAV_USB_CPLView::SelectSettingsItem()
{
    if (m_wndTree != nullptr && m_hSettingsItem != nullptr)
        m_wndTree->setCurrentItem(m_hSettingsItem);
}

void CZAV_USB_CPLView::RefreshAllPages()
{
    m_pageDevices.Refresh();
    m_pageInputChannels.Refresh();
    m_pageOutputChannels.Refresh();
    m_pageStreams.Refresh();
    m_pageAsioSettings.Refresh();
    m_pageSync.Refresh();
}

void CZAV_USB_CPLView::RefreshChannelPages()
{
    m_pageInputChannels.FillList();
    m_pageOutputChannels.FillList();
}

void CZAV_USB_CPLView::SetStatusPaneText(int pane, const QString& text)
{
    Q_EMIT StatusPaneTextChanged(pane, text);
}

// The arguments are ignored: each wake-up only queues one OnDriverNotification on the view's
// thread, and that drain reads the records themselves.
void CZAV_USB_CPLView::CWakeUpTarget::PostMessage(std::uint32_t, std::uintptr_t, std::intptr_t)
{
    CZAV_USB_CPLView* view = m_view;
    QMetaObject::invokeMethod(view, [view] { view->OnDriverNotification(); }, Qt::QueuedConnection);
}

// Returns true once the listener has no record left. Returns false when it stopped at
// kMaxNotificationsPerDrain records or kMaxRefreshesPerDrain refreshes, which means more may be
// waiting. With refresh false the records are only fetched and dropped.
bool CZAV_USB_CPLView::DrainNotifications(bool refresh)
{
    int refreshes = 0;
    for (int fetched = 0; fetched < kMaxNotificationsPerDrain && refreshes < kMaxRefreshesPerDrain; ++fetched) {
        _ZAV_USB_NOTIFICATION notification{};
        if (m_notificator.GetNotification(&notification) != ERROR_SUCCESS)
            return true;
        if (refresh && (notification.NotificationType == zav::kNotificationChanged
                        || notification.NotificationType == zav::kNotificationDeviceListChanged)) {
            RefreshAllPages();
            ++refreshes;
        }
    }
    return false;
}

long CZAV_USB_CPLView::OnDriverNotification()
{
    // Records the driver queues from now on may come after this drain has
    // looked: they need a message of their own.
    m_notificator.MessageTaken();
    // A drain cut short by its limits asks for another message instead of looping, so a flood of
    // records cannot hold the event loop.
    if (!DrainNotifications(true))
        m_notificator.PostAgain();
    return 0;
}

// Always returns 1, whatever the event.
long CZAV_USB_CPLView::OnDeviceChange(std::uint32_t event, const std::string* interfaceName)
{
    if (interfaceName == nullptr || interfaceName->empty())
        return 1;
    // Only an arrival or a completed removal reconnects; an arrival first checks whether the
    // listener has lost its service.
    if (interfaceName->size() >= 5 && (event == DBT_DEVICEARRIVAL || event == DBT_DEVICEREMOVECOMPLETE)) {
        if (event == DBT_DEVICEARRIVAL)
            RestartLostListener();
        ReconnectDriver();
    }
    return 1;
}

void CZAV_USB_CPLView::RestartLostListener()
{
    if (!m_notificator.IsRunning())
        return;
    // A listener whose service went away learns it only from a failed request;
    // the drain is that request. What it fetches is covered by the full
    // refresh that follows every arrival.
    DrainNotifications(false);
    // A stopped listener is what lets ReconnectDriver start a fresh one. An arrival thus runs this
    // stop, then ReconnectDriver, which sees IsRunning false and starts it again.
    if (m_notificator.IsDisconnected())
        m_notificator.Stop();
}

void CZAV_USB_CPLView::ReconnectDriver()
{
    // Closing first means the reopen always gets a new handle, even when the old one still looks
    // open.
    if (g_Drv.IsOpen())
        g_Drv.Close();
    const std::uint32_t status = g_Drv.Open(zav::kInterfaceName);
    if (status == ERROR_SUCCESS && !m_notificator.IsRunning()) {
        m_notificator.SetTarget(&m_messageTarget, WM_DRIVER_NOTIFICATION, 0, 0);
        m_notificator.Start(zav::kInterfaceName);
    }
    // Runs even when the open failed, so the pages show the state the driver is in now.
    RefreshAllPages();
}
