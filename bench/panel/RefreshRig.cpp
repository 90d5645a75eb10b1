// SPDX-License-Identifier: GPL-2.0-or-later
#include "RefreshRig.h"

#include "res/Icons.h"
#include "res/resource.h"
#include "service/CommandClient.h"
#include "window/MainFrame.h"
#include "window/View.h"

#include <QCoreApplication>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <chrono>
#include <stdexcept>
#include <string>

namespace {

constexpr int kWaitLimitMs = 10000;

std::string Scenario(int devices, int channelsPerDevice)
{
    nlohmann::json list = nlohmann::json::array();
    for (int d = 0; d < devices; ++d) {
        nlohmann::json inputs = nlohmann::json::array();
        nlohmann::json outputs = nlohmann::json::array();
        for (int c = 0; c < channelsPerDevice; ++c) {
            const int channel = d * channelsPerDevice + c;
            const std::string number = std::to_string(c + 1);
            inputs.push_back({{"id", 0x10000 + channel}, {"hardwareName", "Analog In " + number}, {"name", "In " + number}});
            outputs.push_back(
                {{"id", 0x20000 + channel}, {"hardwareName", "Analog Out " + number}, {"name", "Out " + number}});
        }
        list.push_back({{"id", 0x1000 + d},
                        {"name", "Merlox Studio " + std::to_string(d + 1)},
                        {"serial", "MX-" + std::to_string(100000 + d)},
                        {"inputs", inputs},
                        {"outputs", outputs}});
    }
    return nlohmann::json{{"devices", list}}.dump();
}

} // namespace

CRefreshRig::CRefreshRig(int devices, int channelsPerDevice)
    : m_devices(devices)
    , m_sim(Scenario(devices, channelsPerDevice))
    , m_frame(CMainFrame::CreateWithView(LoadResIcon(IDR_MAINFRAME), false))
{
    CZAV_USB_CPLView* view = m_frame->GetActiveView();
    if (!view->Notificator().IsRunning())
        throw std::runtime_error("the listener did not start");
    view->installEventFilter(this);
    // What the start-up left queued is not part of any measurement.
    QCoreApplication::processEvents();
}

CRefreshRig::~CRefreshRig()
{
    delete m_frame.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool CRefreshRig::eventFilter(QObject* watched, QEvent* event)
{
    // The listener's wake-ups are the only calls queued to the view.
    if (event->type() == QEvent::MetaCall)
        m_bNotificationSeen = true;
    return QObject::eventFilter(watched, event);
}

double CRefreshRig::NotifyAndWait()
{
    m_bNotificationSeen = false;
    // Asked in-process: a forked command would leave this process paying
    // copy-on-write faults inside the timed refresh.
    if (svc::CCommandClient::Run("merlox-usb-sim", "sim-control", {"notify", "2"}) != 0)
        throw std::runtime_error("the driver did not take the notification");
    const auto start = std::chrono::steady_clock::now();
    // The limit's timeout also wakes a wait that nothing else would end.
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(kWaitLimitMs);
    // The filter sees the message just before the view handles it, within
    // the same processEvents call.
    while (!m_bNotificationSeen) {
        if (!limit.isActive())
            throw std::runtime_error("no driver notification reached the view");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

nlohmann::json CRefreshRig::RequestsOfOneNotification()
{
    m_sim.ClearLog();
    NotifyAndWait();
    return m_sim.Log();
}
