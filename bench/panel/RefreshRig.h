// SPDX-License-Identifier: GPL-2.0-or-later
// The panel's main frame and view against a substitute driver with a given
// number of devices, for timing what one driver notification costs.
#pragma once

#include "tests/common/SimProcess.h"

#include <nlohmann/json.hpp>

#include <QObject>
#include <QPointer>


class CMainFrame;

class CRefreshRig : public QObject {
public:
    // `devices` devices with `channelsPerDevice` inputs and as many outputs
    // each. Throws std::runtime_error when the driver cannot be reached.
    CRefreshRig(int devices, int channelsPerDevice);
    ~CRefreshRig() override;

    int Devices() const { return m_devices; }
    // Has the driver queue one notification of type 2 and returns once the
    // view has handled the message the listener posted for it: every page
    // refreshed. The returned seconds run from the queueing to that point.
    double NotifyAndWait();
    // The driver's log of one NotifyAndWait: its requests in order.
    nlohmann::json RequestsOfOneNotification();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_devices;
    simtest::CSimProcess m_sim;
    QPointer<CMainFrame> m_frame;
    bool m_bNotificationSeen = false;
};
