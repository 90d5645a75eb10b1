// SPDX-License-Identifier: GPL-2.0-or-later
// The connection against the substitute driver, over the real socket.
#include "driver/ZavuUsbDriver.h"
#include "platform/Event.h"
#include "tests/common/SimProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Builds a simulator scenario that reports the interface version [major, minor] and lists one
// device with id 4096.
std::string Scenario(int major, int minor)
{
    return json{{"interfaceVersion", {major, minor}}, {"devices", json::array({{{"id", 4096}}})}}.dump();
}

// Keeps, in log order, every logged request whose "code" equals the given control code.
std::vector<json> Requests(const simtest::CSimProcess& sim, std::uint32_t code)
{
    std::vector<json> found;
    for (const json& entry : sim.Log()) {
        if (entry["code"].get<std::uint32_t>() == code)
            found.push_back(entry);
    }
    return found;
}

TEST(ZavuUsbDriverTest, OnlyInterfaceVersionThreeOpens)
{
    simtest::CTempRuntimeDir runtime;
    // Major version 3 opens with any minor; any other major, including 0 with minor 3, gives
    // VERSION_MISMATCH.
    struct Case {
        int major;
        int minor;
        std::uint32_t status;
    } cases[] = {
        {3, 0, 0},
        {3, 1, 0},
        {3, 255, 0},
        {2, 0, ZAV_USB_STATUS_VERSION_MISMATCH},
        {4, 3, ZAV_USB_STATUS_VERSION_MISMATCH},
        {0, 3, ZAV_USB_STATUS_VERSION_MISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        // Each case gets its own simulator, so its log and connection count start empty.
        simtest::CSimProcess sim(Scenario(c.major, c.minor));
        CZavuUsbDriver driver;
        EXPECT_EQ(driver.Open(zav::kInterfaceName), c.status);
        EXPECT_EQ(driver.IsOpen(), c.status == 0);
        // Open asks for the driver info exactly once, whether or not the version then matches.
        EXPECT_EQ(Requests(sim, IOCTL_ZAV_USB_GET_DRIVER_INFO).size(), 1u);
        if (c.status != 0) {
            std::uint32_t mode = 0;
            // After a mismatch no handle is kept, so a later request is refused with NOT_OPEN.
            EXPECT_EQ(driver.GetAsioNameMode(&mode), ZAV_USB_STATUS_NOT_OPEN) << "the handle is closed again";
        }
    }
}

TEST(ZavuUsbDriverTest, OpenOnAnOpenConnectionSendsNothing)
{
    simtest::CTempRuntimeDir runtime;
    simtest::CSimProcess sim;
    CZavuUsbDriver driver;
    ASSERT_EQ(driver.Open(zav::kInterfaceName), 0u);
    EXPECT_EQ(driver.Open(zav::kInterfaceName), 0u);
    // On an open connection Open returns 0 at once and ignores its argument, even an unknown
    // interface name.
    EXPECT_EQ(driver.Open("anything else"), 0u);
    EXPECT_TRUE(driver.IsOpen());
    EXPECT_EQ(sim.State()["connectionsAccepted"], 1);
    // The only logged request is the driver info query of the first Open.
    EXPECT_EQ(sim.Log().size(), 1u) << sim.Log().dump();

    // Closing twice is harmless, and the connection opens again afterwards.
    driver.Close();
    // The second Close finds nothing to close.
    driver.Close();
    EXPECT_FALSE(driver.IsOpen());
    EXPECT_EQ(driver.Open(zav::kInterfaceName), 0u);
    // Reopening after Close makes a second accepted connection.
    EXPECT_EQ(sim.State()["connectionsAccepted"], 2);
}

// One call of every request wrapper, in the order of the request table.
struct WrapperCall {
    // Shown by SCOPED_TRACE, so a failure names the wrapper.
    const char* name;
    std::uint32_t code;
    // Compared with the "in" field of the log entry.
    std::string in; // as the service logs it
    // Compared with the output size the service logs for the request.
    std::uint32_t outSize;
    std::function<std::uint32_t(CZavuUsbDriver&)> call;
};

std::vector<WrapperCall> EveryWrapper()
{
    // The buffers are static so the pointers the lambdas pass stay valid after EveryWrapper
    // returns; captureless lambdas can use static locals without capturing them.
    static _ZAV_USB_DRIVER_INFO info;
    static _ZAV_USB_NOTIFICATION notification;
    static _ZAV_USB_DEVICE_LIST deviceList;
    static _ZAV_USB_CHANNEL_LIST channelList;
    static _ZAV_USB_CLOCK_MASTER master{};
    static _ZAV_USB_SAMPLING_RATE_INFO rateInfo;
    static _ZAV_USB_DEVICE_SYNCH_MODE_INFO synchInfo;
    // Fixed contents, so the input that SetDeviceSynchMode sends matches its "in" string on every
    // call.
    static _ZAV_USB_DEVICE_SYNCH_MODE synchMode{4096, 0, 1};
    static _ZAV_USB_DEVICE_PROPERTIES device{};
    static _ZAV_USB_STREAM_INFO stream;
    static _ZAV_USB_CHANNEL_PROPERTIES channel{};
    static _ZAV_USB_ASIO_STATISTICS statistics;
    static std::uint32_t value = 0;
    static const std::uint32_t id = 4096;
    static plat::CEvent event;
    // The logged input of each request that sends only the device id 4096.
    const std::string id4 = "00100000";
    // Setters assign their input inside the lambda, right before the call, because the getter
    // before them may have written into the same buffer (value, device, channel); the input then
    // stays the same however often the list is run.
    return {
        {"GetDriverInfo", IOCTL_ZAV_USB_GET_DRIVER_INFO, "", 12, [](CZavuUsbDriver& d) { return d.GetDriverInfo(&info); }},
        {"GetAsioNameMode", IOCTL_ZAV_USB_GET_ASIO_NAME_MODE, "", 4, [](CZavuUsbDriver& d) { return d.GetAsioNameMode(&value); }},
        {"SetAsioNameMode", IOCTL_ZAV_USB_SET_ASIO_NAME_MODE, "01000000", 0, [](CZavuUsbDriver& d) { value = 1; return d.SetAsioNameMode(&value); }},
        {"RegisterEvent", IOCTL_ZAV_USB_REGISTER_EVENT, "", 0, [](CZavuUsbDriver& d) { return d.RegisterEvent(event); }},
        {"GetNotification", IOCTL_ZAV_USB_GET_NOTIFICATION, "", 12, [](CZavuUsbDriver& d) { return d.GetNotification(&notification); }},
        {"GetDeviceList", IOCTL_ZAV_USB_GET_DEVICE_LIST, "", 260, [](CZavuUsbDriver& d) { return d.GetDeviceList(&deviceList); }},
        {"GetChannelList", IOCTL_ZAV_USB_GET_CHANNEL_LIST, "", 2056, [](CZavuUsbDriver& d) { return d.GetChannelList(&channelList); }},
        {"GetClockMaster", IOCTL_ZAV_USB_GET_CLOCK_MASTER, "", 12, [](CZavuUsbDriver& d) { _ZAV_USB_CLOCK_MASTER m; return d.GetClockMaster(&m); }},
        {"SetClockMaster", IOCTL_ZAV_USB_SET_CLOCK_MASTER, std::string(24, '0'), 0, [](CZavuUsbDriver& d) { return d.SetClockMaster(&master); }},
        {"GetSamplingRateMode", IOCTL_ZAV_USB_GET_SAMPLING_RATE_MODE, "", 8, [](CZavuUsbDriver& d) { return d.GetSamplingRateMode(&value); }},
        {"SetSamplingRateMode", IOCTL_ZAV_USB_SET_SAMPLING_RATE_MODE, "0000000001000000", 0, [](CZavuUsbDriver& d) { return d.SetSamplingRateMode(1); }},
        {"GetSamplingRateInfo", IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO, "", 44, [](CZavuUsbDriver& d) { return d.GetSamplingRateInfo(&rateInfo); }},
        {"SetSamplingRate", IOCTL_ZAV_USB_SET_SAMPLING_RATE, "0000000080bb0000", 0, [](CZavuUsbDriver& d) { return d.SetSamplingRate(48000); }},
        {"GetDeviceSynchModeInfo", IOCTL_ZAV_USB_GET_DEVICE_SYNCH_MODE_INFO, id4, 824, [](CZavuUsbDriver& d) { return d.GetDeviceSynchModeInfo(&id, &synchInfo); }},
        {"SetDeviceSynchMode", IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE, "001000000000000001000000", 0, [](CZavuUsbDriver& d) { return d.SetDeviceSynchMode(&synchMode); }},
        {"GetDeviceProperties", IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES, id4, 512, [](CZavuUsbDriver& d) { return d.GetDeviceProperties(&id, &device); }},
        {"SetDeviceProperties", IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES, std::string(1024, '0'), 0, [](CZavuUsbDriver& d) { device = {}; return d.SetDeviceProperties(&device); }},
        {"GetStreamInfo", IOCTL_ZAV_USB_GET_STREAM_INFO, id4, 212, [](CZavuUsbDriver& d) { return d.GetStreamInfo(&id, &stream); }},
        {"GetChannelProperties", IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES, id4, 92, [](CZavuUsbDriver& d) { return d.GetChannelProperties(&id, &channel); }},
        {"SetChannelProperties", IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES, std::string(184, '0'), 0, [](CZavuUsbDriver& d) { channel = {}; return d.SetChannelProperties(&channel); }},
        {"ApplyBufferChange", IOCTL_ZAV_USB_APPLY_BUFFER_CHANGE, "", 0, [](CZavuUsbDriver& d) { return d.ApplyBufferChange(); }},
        {"AnnounceBufferChange", IOCTL_ZAV_USB_ANNOUNCE_BUFFER_CHANGE, "", 0, [](CZavuUsbDriver& d) { return d.AnnounceBufferChange(); }},
        {"GetStreamingMode", IOCTL_ZAV_USB_GET_STREAMING_MODE, "", 4, [](CZavuUsbDriver& d) { return d.GetStreamingMode(&value); }},
        {"SetStreamingMode", IOCTL_ZAV_USB_SET_STREAMING_MODE, "04000000", 0, [](CZavuUsbDriver& d) { value = 4; return d.SetStreamingMode(&value); }},
        {"GetAsioBufferSize", IOCTL_ZAV_USB_GET_ASIO_BUFFER_SIZE, "", 4, [](CZavuUsbDriver& d) { return d.GetAsioBufferSize(&value); }},
        {"SetAsioBufferSize", IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, "00020000", 0, [](CZavuUsbDriver& d) { value = 512; return d.SetAsioBufferSize(&value); }},
        {"GetAsioStatistics", IOCTL_ZAV_USB_GET_ASIO_STATISTICS, "", 60, [](CZavuUsbDriver& d) { return d.GetAsioStatistics(&statistics); }},
    };
}

TEST(ZavuUsbDriverTest, EveryWrapperSendsItsRequestWithTheTableSizes)
{
    simtest::CTempRuntimeDir runtime;
    simtest::CSimProcess sim;
    CZavuUsbDriver driver;
    ASSERT_EQ(driver.Open(zav::kInterfaceName), 0u);
    const std::vector<WrapperCall> calls = EveryWrapper();
    // Equal counts catch a request with no wrapper; they do not check the order.
    ASSERT_EQ(calls.size(), std::size(zav::kRequestTable)) << "one wrapper per request";
    for (const WrapperCall& c : calls) {
        SCOPED_TRACE(c.name);
        // With the log cleared, the wrapper's request is always entry 0.
        sim.ClearLog();
        const std::uint32_t status = c.call(driver);
        const json log = sim.Log();
        ASSERT_EQ(log.size(), 1u) << log.dump();
        EXPECT_EQ(log[0]["code"].get<std::uint32_t>(), c.code);
        EXPECT_EQ(log[0]["outSize"].get<std::uint32_t>(), c.outSize);
        // The status the wrapper returns must be the one the service logged, passed through
        // unchanged.
        EXPECT_EQ(log[0]["status"].get<std::uint32_t>(), status);
        // For RegisterEvent only the length of the input is checked, because it comes from the
        // event object and not from a fixed value in the table.
        if (c.code == IOCTL_ZAV_USB_REGISTER_EVENT)
            EXPECT_EQ(log[0]["in"].get<std::string>().size(), 8u);
        else
            EXPECT_EQ(log[0]["in"].get<std::string>(), c.in);
        // The service's answer to sizes that disagree with the request table would show up here as
        // ERROR_INVALID_PARAMETER.
        EXPECT_NE(status, ERROR_INVALID_PARAMETER) << "sizes match the request table";
    }
}

TEST(ZavuUsbDriverTest, ClosedConnectionRefusesEveryRequestWithoutTheDriver)
{
    simtest::CTempRuntimeDir runtime;
    simtest::CSimProcess sim;
    // One driver never opened and one opened and then closed; both must refuse in the same way.
    CZavuUsbDriver never;
    CZavuUsbDriver closed;
    ASSERT_EQ(closed.Open(zav::kInterfaceName), 0u);
    closed.Close();
    // The log is cleared after Open, so any request a wrapper sent would show below.
    sim.ClearLog();
    for (const WrapperCall& c : EveryWrapper()) {
        EXPECT_EQ(c.call(never), ZAV_USB_STATUS_NOT_OPEN) << c.name;
        EXPECT_EQ(c.call(closed), ZAV_USB_STATUS_NOT_OPEN) << c.name;
    }
    // The raw Control call with null buffers is refused too, before anything is sent.
    EXPECT_EQ(never.Control(IOCTL_ZAV_USB_GET_DRIVER_INFO, nullptr, 0, nullptr, 0), ZAV_USB_STATUS_NOT_OPEN);
    EXPECT_TRUE(sim.Log().empty());
    // The only connection is the one from closed's Open.
    EXPECT_EQ(sim.State()["connectionsAccepted"], 1);
}

TEST(ZavuUsbDriverTest, AbsentDriverGivesTheErrorOfOpening)
{
    // With no simulator running there is nothing to connect to.
    simtest::CTempRuntimeDir runtime;
    CZavuUsbDriver driver;
    EXPECT_EQ(driver.Open(zav::kInterfaceName), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(driver.IsOpen());
    {
        // The service starts and ends inside this scope; afterwards Open fails just as before it
        // ran.
        simtest::CSimProcess sim;
    }
    EXPECT_EQ(driver.Open(zav::kInterfaceName), ERROR_FILE_NOT_FOUND) << "after the service has ended";
    EXPECT_FALSE(driver.IsOpen());
    _ZAV_USB_DRIVER_INFO info{};
    // A failed Open leaves no handle, so requests give NOT_OPEN.
    EXPECT_EQ(driver.GetDriverInfo(&info), ZAV_USB_STATUS_NOT_OPEN);
}

TEST(ZavuUsbDriverTest, FailedSamplingRateModeKeepsTheCallersValue)
{
    simtest::CTempRuntimeDir runtime;
    simtest::CSimProcess sim(json{{"samplingRateMode", 0}, {"devices", json::array({{{"id", 4096}}})}}.dump());
    CZavuUsbDriver driver;
    // A sentinel value shows whether a failed call wrote to the output.
    std::uint32_t mode = 12345;
    EXPECT_EQ(driver.GetSamplingRateMode(&mode), ZAV_USB_STATUS_NOT_OPEN);
    EXPECT_EQ(mode, 12345u);

    ASSERT_EQ(driver.Open(zav::kInterfaceName), 0u);
    // The simulator is told to answer the next GET_SAMPLING_RATE_MODE with status 31; the wrapper
    // returns it as ERROR_GEN_FAILURE.
    ASSERT_EQ(sim.Run({"fail", std::to_string(IOCTL_ZAV_USB_GET_SAMPLING_RATE_MODE), "31"}), 0);
    EXPECT_EQ(driver.GetSamplingRateMode(&mode), ERROR_GEN_FAILURE);
    EXPECT_EQ(mode, 12345u);

    // The injected failure applied to one request only; this one returns the scenario's mode 0.
    EXPECT_EQ(driver.GetSamplingRateMode(&mode), 0u);
    EXPECT_EQ(mode, 0u);
    // A set followed by a get round-trips through the service: 1 goes in and 1 comes back.
    ASSERT_EQ(driver.SetSamplingRateMode(1), 0u);
    EXPECT_EQ(driver.GetSamplingRateMode(&mode), 0u);
    EXPECT_EQ(mode, 1u);
}

TEST(ZavuUsbDriverTest, DriverStatusIsNotALostConnection)
{
    simtest::CTempRuntimeDir runtime;
    simtest::CSimProcess sim;
    CZavuUsbDriver driver;
    ASSERT_EQ(driver.Open(zav::kInterfaceName), 0u);
    // This id is not in the simulator's device list, so the service answers with a driver status.
    const std::uint32_t unknown = 0xDEADBEEF;
    _ZAV_USB_DEVICE_PROPERTIES device{};
    EXPECT_EQ(driver.GetDeviceProperties(&unknown, &device), ERROR_DEVICE_NOT_CONNECTED);
    // A status the driver sends back leaves the connection marked as live, unlike a broken socket.
    EXPECT_FALSE(driver.IsDisconnected());
    _ZAV_USB_DRIVER_INFO info{};
    EXPECT_EQ(driver.GetDriverInfo(&info), 0u);
}

TEST(ZavuUsbDriverTest, KilledServiceFailsCleanlyUntilReopened)
{
    simtest::CTempRuntimeDir runtime;
    simtest::CSimProcess sim;
    CZavuUsbDriver driver;
    ASSERT_EQ(driver.Open(zav::kInterfaceName), 0u);
    EXPECT_FALSE(driver.IsDisconnected());
    // The service ends abruptly while the handle is open.
    sim.Kill();

    _ZAV_USB_DRIVER_INFO info{};
    // The request finds the socket gone: the handle stays open but is flagged as disconnected.
    EXPECT_EQ(driver.GetDriverInfo(&info), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(driver.IsOpen());
    EXPECT_TRUE(driver.IsDisconnected());

    sim.Start();
    // A restarted service does not revive the handle, which still belongs to the dead connection.
    EXPECT_EQ(driver.GetDriverInfo(&info), ERROR_DEVICE_NOT_CONNECTED) << "a new service does not revive the handle";
    EXPECT_EQ(driver.Open(zav::kInterfaceName), 0u) << "Open keeps an open handle, even a lost one";
    EXPECT_TRUE(driver.IsDisconnected());
    // Neither call reached the new service.
    EXPECT_TRUE(sim.Log().empty());

    // Close clears the disconnected flag along with the handle.
    driver.Close();
    EXPECT_FALSE(driver.IsDisconnected());
    ASSERT_EQ(driver.Open(zav::kInterfaceName), 0u);
    EXPECT_EQ(driver.GetDriverInfo(&info), 0u);
    // The fresh connection reaches the restarted service, which reports interface major version 3.
    EXPECT_EQ(info.InterfaceVersionMajor, 3);
}

} // namespace
