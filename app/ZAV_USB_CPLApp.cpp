// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/ZAV_USB_CPLApp.h"

#include "app/AboutDlg.h"
#include "app/DiagnosticsReport.h"
#include "app/DisplayCheck.h"
#include "platform/InstanceChannel.h"
#include "platform/Namespace.h"
#include "platform/SessionBus.h"
#include "platform/Status.h"
#include "res/Icons.h"
#include "res/Strings.h"
#include "res/Translations.h"
#include "res/resource.h"
#include "ui/MessageBox.h"
#include "window/MainFrame.h"
#include "window/View.h"
#include "window/WindowMessage.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLocale>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

// How long a second start waits for a panel that holds the lock but does
// not listen yet: it has only just started.
constexpr auto kListenWait = std::chrono::seconds(2);
constexpr auto kListenRetry = std::chrono::milliseconds(100);

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

} // namespace

CZAV_USB_CPLApp::CZAV_USB_CPLApp() = default;

CZAV_USB_CPLApp::CZAV_USB_CPLApp(int& argc, char** argv)
    : m_argc(&argc)
    , m_argv(argv)
{
}

CZAV_USB_CPLApp::~CZAV_USB_CPLApp()
{
    delete m_pMainWnd.data();
}

bool CZAV_USB_CPLApp::FindCommandLineOption(const std::vector<std::string>& arguments, std::string_view option)
{
    // The system hands over the words already split: "foo -exit" as one
    // argument is one word, and not the option.
    for (const std::string& argument : arguments) {
        if (EqualIgnoringAsciiCase(argument, option))
            return true;
    }
    return false;
}

bool CZAV_USB_CPLApp::InitInstance(const std::vector<std::string>& arguments)
{
    const std::string title = LoadResString(IDS_APP_TITLE).toStdString();
    if (FindCommandLineOption(arguments, "-exit")) {
        m_nExitStatus = HandOverToRunningInstance(
            [](plat::CInstanceChannel& running) { return running.PostMessage(WM_COMMAND, ID_TRAY_QUIT, 0); }, true,
            true);
        return false;
    }
    m_bShowAsioSettings = FindCommandLineOption(arguments, "-asio");
    const bool hide = FindCommandLineOption(arguments, "-hide");

    m_hInstanceMutex = std::make_unique<plat::CSingleInstance>(kMutexName);
    if (!m_hInstanceMutex->IsFirst()) {
        // A lock that cannot even be created counts as another instance too;
        // say so, or a start that ends at once would leave no clue why.
        const bool lockFailed = m_hInstanceMutex->Status() != ERROR_ALREADY_EXISTS;
        if (lockFailed)
            std::fprintf(stderr, "merlox-usb-cpl: cannot take the single-instance lock in %s (error %u); "
                                 "another instance is assumed to be running\n",
                         plat::QuotedPath(plat::NamespaceRoot()).c_str(),
                         static_cast<unsigned>(m_hInstanceMutex->Status()));
        if (!hide)
            m_nExitStatus = HandOverToRunningInstance(
                [this](plat::CInstanceChannel& running) {
                    return (!m_bShowAsioSettings || running.PostMessage(WM_SHOW_ASIO_SETTINGS, 0, 0))
                        && running.RequestActivation();
                },
                false, !lockFailed);
        return false;
    }
    if (QCoreApplication::instance() == nullptr && m_argc != nullptr) {
        if (const std::optional<std::string> missing = MissingDisplay()) {
            std::fprintf(stderr, "merlox-usb-cpl: %s\n", missing->c_str());
            m_nExitStatus = 1;
            return false;
        }
        // Qt uses the session bus on this thread while it starts (menu bar,
        // accessibility, notification area): a bus that takes the connection
        // but never answers would hold the window back for good, so it is
        // left out of this run. A healthy bus answers within a millisecond.
        if (plat::SessionBusSilent(std::chrono::seconds(1))) {
            std::fprintf(stderr, "merlox-usb-cpl: the session bus did not answer within 1 s; running without it\n");
            setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        }
        m_qtApp = std::make_unique<QApplication>(*m_argc, m_argv);
        // Hidden is not closed: the panel lives on in the notification area.
        QApplication::setQuitOnLastWindowClosed(false);
        InstallTranslators(QLocale::system());
    }
    // The desktop entry's id names the panel to the desktop: the Wayland
    // application id, and the id and title of the StatusNotifierItem (which
    // Qt takes from the application name). The X window class keeps the
    // program's name as its instance part, which the entry's StartupWMClass names.
    QCoreApplication::setApplicationName(QString::fromLatin1(kDesktopId));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
    m_hAppIcon = LoadResIcon(IDR_MAINFRAME);
    if (!CreateMainWindow())
        return false;
    if (hide)
        m_pMainWnd->HideToTray();
    else
        m_pMainWnd->show();
    return true;
}

int CZAV_USB_CPLApp::HandOverToRunningInstance(const std::function<bool(plat::CInstanceChannel&)>& send,
                                               bool exiting, bool sayWhy) const
{
    const std::string title = LoadResString(IDS_APP_TITLE).toStdString();
    plat::CInstanceChannel running;
    const auto deadline = std::chrono::steady_clock::now() + kListenWait;
    for (;;) {
        const std::uint32_t status = running.Reach(title);
        if (status == ERROR_SUCCESS)
            break;
        const bool held = plat::CSingleInstance::IsHeld(kMutexName);
        // -exit with no panel running has nothing to end.
        if (exiting && !held)
            return 0;
        if (status != ERROR_FILE_NOT_FOUND || !held || std::chrono::steady_clock::now() >= deadline) {
            if (sayWhy)
                std::fprintf(stderr, "merlox-usb-cpl: %s\n", plat::CInstanceChannel::DescribeReachFailure(status).c_str());
            return 1;
        }
        std::this_thread::sleep_for(kListenRetry);
    }
    if (!send(running) || !running.Finish()) {
        if (sayWhy)
            std::fprintf(stderr, "merlox-usb-cpl: the running panel dropped the request unread\n");
        return 1;
    }
    return 0;
}

bool CZAV_USB_CPLApp::CreateMainWindow()
{
    CMainFrame* frame = CMainFrame::CreateWithView(m_hAppIcon, m_bShowAsioSettings,
                                                   [this](int command) { OnCommand(command); });
    if (frame == nullptr)
        return false;
    m_document.OnNewDocument();
    m_pMainWnd = frame;
    // The program ends with its main window.
    QObject::connect(frame, &QObject::destroyed, QCoreApplication::instance(), &QCoreApplication::quit);
    return true;
}

void CZAV_USB_CPLApp::OnCommand(int command)
{
    // A dialog runs its own event loop, and commands from other instances
    // keep arriving in it: each one that opens the dialog again would nest
    // another copy inside the last, without limit.
    const bool opensDialog = command == ID_APP_ABOUT || command == ID_FILE_OPEN || command == ID_FILE_SAVE;
    if (opensDialog && !m_openDialogs.insert(command).second)
        return;
    switch (command) {
    case ID_APP_ABOUT:
        OnAppAbout();
        break;
    case ID_COPY_DIAGNOSTICS:
        OnCopyDiagnostics();
        break;
    case ID_APP_EXIT:
        OnAppExit();
        break;
    case ID_FILE_NEW:
        OnFileNew();
        break;
    case ID_FILE_OPEN:
        OnFileOpen();
        break;
    case ID_FILE_SAVE:
        OnFileSave();
        break;
    default:
        // Edit and pane commands do nothing in this window.
        break;
    }
    if (opensDialog)
        m_openDialogs.erase(command);
}

void CZAV_USB_CPLApp::OnAppAbout()
{
    CAboutDlg dialog(m_pMainWnd);
    RunModal(dialog);
}

void CZAV_USB_CPLApp::OnCopyDiagnostics()
{
    QGuiApplication::clipboard()->setText(CDiagnosticsReport::Build());
    if (m_pMainWnd != nullptr)
        m_pMainWnd->SetStatusText(LoadResString(IDS_DIAGNOSTICS_COPIED));
}

void CZAV_USB_CPLApp::OnAppExit()
{
    if (m_pMainWnd == nullptr)
        return;
    // A modal dialog (the About box, the file dialog) is a child of the frame
    // and runs its own loop inside a frame handler: ending the frame now
    // would free it under its own feet. Close it and exit once it has returned.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        QMetaObject::invokeMethod(m_pMainWnd, [this] { OnAppExit(); }, Qt::QueuedConnection);
        return;
    }
    m_pMainWnd->DestroyWindow();
}

void CZAV_USB_CPLApp::OnFileNew()
{
    if (m_pMainWnd == nullptr || !m_document.OnNewDocument())
        return;
    if (CZAV_USB_CPLView* view = m_pMainWnd->GetActiveView())
        view->OnInitialUpdate(m_bShowAsioSettings);
}

void CZAV_USB_CPLApp::OnFileOpen()
{
    if (m_pMainWnd == nullptr)
        return;
    QFileDialog dialog(m_pMainWnd);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (RunModal(dialog) != IDOK || dialog.selectedFiles().isEmpty()
        || !m_document.OnOpenDocument(dialog.selectedFiles().constFirst()))
        return;
    if (CZAV_USB_CPLView* view = m_pMainWnd->GetActiveView())
        view->OnInitialUpdate(m_bShowAsioSettings);
}

void CZAV_USB_CPLApp::OnFileSave()
{
    if (m_pMainWnd == nullptr)
        return;
    // Always asks where, as "Save As" does: the document holds nothing, and
    // saving it over the file it was opened from would empty that file.
    QFileDialog dialog(m_pMainWnd);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (RunModal(dialog) == IDOK && !dialog.selectedFiles().isEmpty())
        m_document.OnSaveDocument(dialog.selectedFiles().constFirst());
}
