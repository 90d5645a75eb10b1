// SPDX-License-Identifier: GPL-2.0-or-later
// The whole panel against the substitute driver's demonstration devices,
// with every window built from a dialog template: the six pages, the two
// name dialogs and the About box, plus the main frame itself.
#pragma once

#include "driver/control_interface.h"
#include "tests/common/SimProcess.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CMainFrame;
class CZAV_USB_CPLView;
class QWidget;

namespace a11ytest {

struct STemplateWindow {
    QString name;         // for messages and screenshot files
    QWidget* widget;      // the widget the template was built on
    unsigned templateId;
    QString navigationItem; // the page's tree item, empty for dialogs
};

// Where the screenshots of a language go: <build>/artifacts/languages/<language>,
// and a folder scale-<factor> in it when the process runs at another scale
// (QT_SCALE_FACTOR).
QString LanguageFolder(const QString& language);

class CPanelUnderTest {
public:
    CPanelUnderTest();
    ~CPanelUnderTest();
    CPanelUnderTest(const CPanelUnderTest&) = delete;
    CPanelUnderTest& operator=(const CPanelUnderTest&) = delete;

    CMainFrame* Frame() const { return m_frame.data(); }
    simtest::CSimProcess& Sim() { return m_sim; }
    CZAV_USB_CPLView* View() const { return m_view; }
    const std::vector<STemplateWindow>& Windows() const { return m_windows; }
    // Selects the page's tree item, in the language installed; false when
    // there is none.
    bool ShowPage(const QString& navigationItem) const;
    // Shows each window in turn (a page in the frame through its tree item),
    // saves it as <folder>/<name>.png and returns one line per fault: a
    // window that was not shown or saved, a text cut off, controls in each
    // other's way (see LayoutProblems).
    QStringList SaveAndCheckEachWindow(const QString& folder) const;

private:
    simtest::CTempRuntimeDir m_runtime;
    simtest::CSimProcess m_sim;
    QPointer<CMainFrame> m_frame;
    CZAV_USB_CPLView* m_view = nullptr;
    _ZAV_USB_DEVICE_PROPERTIES m_device{};
    _ZAV_USB_CHANNEL_PROPERTIES m_channel{};
    std::vector<std::unique_ptr<QWidget>> m_dialogs;
    std::vector<STemplateWindow> m_windows;
};

} // namespace a11ytest
