// The control device over its socket: every request of the table against a
// running service.
#include "driver/control_interface.h"
#include "tests/common/SimProcess.h"
#include "tests/common/WireClient.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using simtest::CSimProcess;
using simtest::CTempRuntimeDir;
using simtest::CWireClient;
using simtest::SReply;

TEST(SimRequest, DemonstrationDevicesAnswerEveryGet)
{
    CTempRuntimeDir runtime;
    CSimProcess sim;
    CWireClient client;

    const auto info = CWireClient::As<_ZAV_USB_DRIVER_INFO>(client.Request(IOCTL_ZAV_USB_GET_DRIVER_INFO, 12));
    EXPECT_EQ(info.InterfaceVersionMajor, 3);

    const SReply listReply = client.Request(IOCTL_ZAV_USB_GET_DEVICE_LIST, sizeof(_ZAV_USB_DEVICE_LIST));
    ASSERT_EQ(listReply.status, ERROR_SUCCESS);
    const auto list = CWireClient::As<_ZAV_USB_DEVICE_LIST>(listReply);
    ASSERT_EQ(list.DeviceCount, 3u);
    for (std::uint32_t i = 0; i < list.DeviceCount; ++i) {
        const SReply reply = client.RequestU32(IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES, list.DeviceIds[i],
                                               sizeof(_ZAV_USB_DEVICE_PROPERTIES));
        ASSERT_EQ(reply.status, ERROR_SUCCESS);
        EXPECT_EQ(CWireClient::As<_ZAV_USB_DEVICE_PROPERTIES>(reply).Ranking, i);
    }
    EXPECT_EQ(sim.State()["connectionsAccepted"], 1);
}

} // namespace
