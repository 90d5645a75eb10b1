// SPDX-License-Identifier: GPL-2.0-or-later
#include "PanelUnderTest.h"

#include "LayoutCheck.h"

#include "app/AboutDlg.h"
#include "pages/SubDlgChannelNameEdit.h"
#include "pages/SubDlgDeviceNameEdit.h"
#include "res/Icons.h"
#include "res/resource.h"
#include "ui/DialogPage.h"
#include "ui/TreeCtrlEx.h"
#include "window/MainFrame.h"
#include "window/View.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPixmap>
#include <QTest>
#include <QTreeWidgetItem>

#include <cstring>

namespace a11ytest {

// The factor is compared as text, so an unset factor or exactly "1" adds no subfolder, while "1.0"
// would get a folder of its own; with "de_DE" at QT_SCALE_FACTOR=1.5 the result is
// <artifacts>/languages/de_DE/scale-1.5.
QString LanguageFolder(const QString& language)
{
    const QString factor = qEnvironmentVariable("QT_SCALE_FACTOR");
    QString folder = QStringLiteral(MERLOX_ARTIFACTS_DIR "/languages/") + language;
    if (!factor.isEmpty() && factor != QLatin1String("1"))
        folder += QStringLiteral("/scale-") + factor;
    return folder;
}

// Members are built in declaration order, so m_runtime and m_sim are up before the frame and its
// view are created, and m_frame is set before m_view reads its active view.
CPanelUnderTest::CPanelUnderTest()
    : m_frame(CMainFrame::CreateWithView(LoadResIcon(IDR_MAINFRAME), false))
    , m_view(m_frame->GetActiveView())
{
    struct Page {
        const char* name;
        CDialogPage* page;
        const char* item;
    };
    // Yields the first direct child of the view that is a page with the given template id, or
    // nullptr when there is none.
    const auto page = [this](unsigned templateId) -> CDialogPage* {
        // The page classes carry no meta-object of their own, so only a
        // dynamic_cast tells a page from the view's other children.
        for (auto* child : m_view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (auto* page = dynamic_cast<CDialogPage*>(child); page != nullptr && page->TemplateId() == templateId)
                return page;
        return nullptr;
    };
    const Page pages[] = {
        {"devices", page(IDD_PG_DEVICES), "Devices"},
        {"input-channels", m_view->InputChannelsPage(), "Input Channels"},
        {"output-channels", m_view->OutputChannelsPage(), "Output Channels"},
        {"synchronisation", page(IDD_PG_SYNC), "Synchronisation"},
        {"settings", page(IDD_PG_ASIO_SETTINGS), "Settings"},
        {"streams", page(IDD_PG_STREAMS), "Streams"},
    };
    // A page that was not found is left out of m_windows, so the later checks never see it.
    for (const Page& p : pages)
        if (p.page != nullptr)
            m_windows.push_back({QString::fromLatin1(p.name), p.page, p.page->TemplateId(), QString::fromLatin1(p.item)});

    // Both name dialogs are given pointers to these members, which live as long as the panel does.
    std::strcpy(m_device.DeviceName, "Merlox Studio 2x2");
    std::strcpy(m_channel.ChannelName, "In 1");
    m_dialogs.push_back(std::make_unique<CSubDlgDeviceNameEdit>(&m_device, m_frame));
    m_windows.push_back({QStringLiteral("device-name-dialog"), m_dialogs.back().get(), IDD_SUBDLG_DEVICE_NAME_EDIT, {}});
    m_dialogs.push_back(std::make_unique<CSubDlgChannelNameEdit>(&m_channel, m_frame));
    m_windows.push_back(
        {QStringLiteral("channel-name-dialog"), m_dialogs.back().get(), IDD_SUBDLG_CHANNEL_NAME_EDIT, {}});
    m_dialogs.push_back(std::make_unique<CAboutDlg>(m_frame));
    m_windows.push_back({QStringLiteral("about-box"), m_dialogs.back().get(), IDD_ABOUTBOX, {}});
    // The form entry is the view itself and has no tree item, so it is checked in whatever page
    // the frame shows at that point.
    m_windows.push_back({QStringLiteral("form"), m_view, IDD_CPL_FORM, {}});
}

CPanelUnderTest::~CPanelUnderTest()
{
    // The dialogs go first, so that if they are children of the frame, deleting the frame cannot
    // destroy them a second time.
    m_dialogs.clear();
    delete m_frame.data();
    // Flushes objects queued with deleteLater now, while m_sim and m_runtime still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool CPanelUnderTest::ShowPage(const QString& navigationItem) const
{
    // The tree's items are string-table texts, shown translated.
    const QString text = QCoreApplication::translate("Strings", navigationItem.toUtf8().constData());
    const auto items = m_view->Tree()->findItems(text, Qt::MatchExactly);
    if (items.isEmpty())
        return false;
    // With several exact matches, the first one is selected.
    m_view->Tree()->setCurrentItem(items.first());
    return true;
}

QStringList CPanelUnderTest::SaveAndCheckEachWindow(const QString& folder) const
{
    QStringList faults;
    for (const STemplateWindow& window : m_windows) {
        // Dialogs have no tree item and skip this; a page whose item is missing is reported and
        // neither shown nor saved.
        if (!window.navigationItem.isEmpty() && !ShowPage(window.navigationItem)) {
            faults << window.name + QStringLiteral(": no tree item");
            continue;
        }
        // For a page this is the main frame; for a dialog it is the dialog itself.
        QWidget* top = window.widget->window();
        top->show();
        // A window that was never exposed is reported but still grabbed and checked.
        if (!QTest::qWaitForWindowExposed(top))
            faults << window.name + QStringLiteral(": not shown");
        // Lets pending layout and paint events run before the grab.
        QApplication::processEvents();
        const QString file = folder + QLatin1Char('/') + window.name + QStringLiteral(".png");
        if (!top->grab().save(file))
            faults << window.name + QStringLiteral(": not saved as ") + file;
        // The check runs on the page or dialog, not on the top window, so only its own direct
        // children are measured.
        for (const QString& problem : LayoutProblems(window.widget))
            faults << window.name + QStringLiteral(": ") + problem;
        // The frame stays up because every later page is shown inside it.
        if (top != m_frame)
            top->hide();
    }
    return faults;
}

} // namespace a11ytest
