// SPDX-License-Identifier: GPL-2.0-or-later
// The application object: command line, single-instance rule, hand-over to a
// running instance, and the main window with its view.
#pragma once

#include "app/ZAV_USB_CPLDoc.h"
#include "platform/InstanceChannel.h"
#include "platform/SingleInstance.h"
#include "window/MainFrame.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CZAV_USB_CPLApp {
public:
    static constexpr const char* kMutexName = "D987CD53-7FFA-4800-B1E4-ACC4EE7456AD";
    static constexpr const char* kDesktopId = "com.merlox.UsbControlPanel";

    // Uses the QApplication that already exists.
    CZAV_USB_CPLApp();
    // Creates the QApplication from the program's arguments when a first
    // instance needs its window: "-exit" and a hand-over to a running
    // instance need no display.
    CZAV_USB_CPLApp(int& argc, char** argv);
    ~CZAV_USB_CPLApp();
    CZAV_USB_CPLApp(const CZAV_USB_CPLApp&) = delete;
    CZAV_USB_CPLApp& operator=(const CZAV_USB_CPLApp&) = delete;

    // `arguments` are the program's arguments after its own path, as the
    // system passed them. True when this is the first instance and its main
    // window exists: run the event loop.
    bool InitInstance(const std::vector<std::string>& arguments);
    // After InitInstance returned false: the program's exit status. 1 when
    // this first instance found no display to open its window on, or when
    // the request for a running panel could not be handed over (a line on
    // standard error says why), else 0.
    int ExitStatus() const { return m_nExitStatus; }

    // Whether one of `arguments` is `option`: each argument is one whole word,
    // blanks and all; ASCII letters compare without case, every other byte as
    // it is.
    static bool FindCommandLineOption(const std::vector<std::string>& arguments, std::string_view option);

    CMainFrame* MainWindow() const { return m_pMainWnd.data(); }
    bool IsFirstInstance() const { return m_hInstanceMutex != nullptr && m_hInstanceMutex->IsFirst(); }

private:
    bool CreateMainWindow();
    // Connects to the running panel, waiting a moment for one that holds the
    // lock but does not listen yet, and has `send` write the request. 0 when
    // it was taken, or when `exiting` and no panel runs; else 1, with one line
    // on standard error unless the caller has already said why (`sayWhy`).
    int HandOverToRunningInstance(const std::function<bool(plat::CInstanceChannel&)>& send, bool exiting,
                                  bool sayWhy) const;
    void OnCommand(int command);
    void OnAppAbout();
    void OnCopyDiagnostics();
    void OnAppExit();
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();

    int* m_argc = nullptr;
    char** m_argv = nullptr;
    std::unique_ptr<QApplication> m_qtApp; // outlives the window below
    bool m_bShowAsioSettings = false;
    int m_nExitStatus = 0;
    std::unique_ptr<plat::CSingleInstance> m_hInstanceMutex;
    QIcon m_hAppIcon;
    CZAV_USB_CPLDoc m_document;
    QPointer<CMainFrame> m_pMainWnd;
    std::set<int> m_openDialogs; // commands whose dialog is up
};
