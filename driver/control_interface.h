// SPDX-License-Identifier: GPL-2.0-or-later
// Request codes, records and statuses of the driver's control device.
// Every record is packed exactly as the driver lays it out; the static_asserts
// below pin each offset and size so a layout slip fails the build.
#pragma once

#include "platform/Status.h"

#include <cstddef>
#include <cstdint>

namespace zav {

constexpr const char* kInterfaceName = "{5FE43DEE-7D44-43e9-9756-D2840D0BF172}";

// Sits in the top 16 bits of every request code, which is why each code in the enum below starts
// with 0x8089.
constexpr std::uint32_t kDeviceType = 0x8089;
// Both this and kFileAnyAccess are zero, so through ZavCode they add nothing to the method bits
// (0-1) or the access bits (14-15); the codes differ only in their function bits.
constexpr std::uint32_t kMethodBuffered = 0;
constexpr std::uint32_t kFileAnyAccess = 0;

constexpr std::uint32_t CtlCode(std::uint32_t deviceType, std::uint32_t function,
                                std::uint32_t method, std::uint32_t access)
{
    // Device type goes from bit 16 up, access into bits 14-15, function into bits 2-13, method
    // into bits 0-1; nothing is masked, so the function must stay within 0..0xFFF or it runs into
    // the access bits.
    return (deviceType << 16) | (access << 14) | (function << 2) | method;
}

constexpr std::uint32_t ZavCode(std::uint32_t function)
{
    // Worked example: ZavCode(0xA01) gives 0x80890000 | (0xA01 << 2) = 0x80890000 | 0x2804 =
    // 0x80892804, the value of IOCTL_ZAV_USB_GET_DRIVER_INFO.
    return CtlCode(kDeviceType, function, kMethodBuffered, kFileAnyAccess);
}

} // namespace zav

// Written as literals rather than ZavCode calls; each one used in kRequestTable is checked against
// its row's function number by AllCodesMatchCtlCode, so a mistyped code fails the build.
enum : std::uint32_t {
    IOCTL_ZAV_USB_GET_DRIVER_INFO = 0x80892804,
    IOCTL_ZAV_USB_GET_ASIO_NAME_MODE = 0x80892810,
    IOCTL_ZAV_USB_SET_ASIO_NAME_MODE = 0x80892814,
    IOCTL_ZAV_USB_REGISTER_EVENT = 0x80892820,
    IOCTL_ZAV_USB_GET_NOTIFICATION = 0x80892828,
    IOCTL_ZAV_USB_GET_DEVICE_LIST = 0x80892860,
    IOCTL_ZAV_USB_GET_CHANNEL_LIST = 0x80892864,
    IOCTL_ZAV_USB_GET_CLOCK_MASTER = 0x80892880,
    IOCTL_ZAV_USB_SET_CLOCK_MASTER = 0x80892884,
    IOCTL_ZAV_USB_GET_SAMPLING_RATE_MODE = 0x80892888,
    IOCTL_ZAV_USB_SET_SAMPLING_RATE_MODE = 0x8089288C,
    IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO = 0x808928C0,
    IOCTL_ZAV_USB_SET_SAMPLING_RATE = 0x808928C4,
    IOCTL_ZAV_USB_GET_DEVICE_SYNCH_MODE_INFO = 0x80892900,
    IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE = 0x80892904,
    IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES = 0x80892920,
    IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES = 0x80892924,
    IOCTL_ZAV_USB_GET_STREAM_INFO = 0x80892928,
    IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES = 0x80892980,
    IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES = 0x80892984,
    IOCTL_ZAV_USB_APPLY_BUFFER_CHANGE = 0x80892A00,
    IOCTL_ZAV_USB_ANNOUNCE_BUFFER_CHANGE = 0x80892A04,
    IOCTL_ZAV_USB_GET_STREAMING_MODE = 0x80892A80,
    IOCTL_ZAV_USB_SET_STREAMING_MODE = 0x80892A84,
    IOCTL_ZAV_USB_GET_ASIO_BUFFER_SIZE = 0x80892A88,
    IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE = 0x80892A8C,
    IOCTL_ZAV_USB_GET_ASIO_STATISTICS = 0x80892AC8,
};

enum : std::uint32_t {
    // CZavuUsbNotificator::Stop also returns this when its worker does not end within the wait.
    ZAV_USB_STATUS_THREAD_ERROR = 0xE0000001,
    ZAV_USB_STATUS_NOT_OPEN = 0xE0000013,
    ZAV_USB_STATUS_VERSION_MISMATCH = 0xE0000014,
    ZAV_USB_STATUS_FCP_NEGATIVE_RESPONSE = 0xE0000022,
    ZAV_USB_STATUS_STREAMING_ACTIVE = 0xE0000047,
    ZAV_USB_STATUS_CHANNEL_ALLOCATION_FAILED = 0xE0000072,
    ZAV_USB_STATUS_BANDWIDTH_ALLOCATION_FAILED = 0xE0000073,
    ZAV_USB_STATUS_ISO_RESOURCE_ALLOCATION_FAILED = 0xE0000074,
    ZAV_USB_STATUS_START_STREAMING_FAILED = 0xE0000076,
    ZAV_USB_STATUS_CHANNEL_NUMBER_CHANGED = 0xE0000077,
    ZAV_USB_STATUS_SAMPLING_RATE_NOT_SUPPORTED = 0xE0000080,
};

namespace zav {
// _ZAV_USB_DRIVER_INFO carries the interface version in a single byte, so this value must stay
// below 256.
constexpr std::uint32_t kInterfaceVersionMajor = 3;
// Capacity of DeviceIds; a larger count from the driver is cut back with ClampCount(count,
// kMaxDevices).
constexpr std::uint32_t kMaxDevices = 64;
// Capacity of each of the two id arrays in _ZAV_USB_CHANNEL_LIST, input and output alike.
constexpr std::uint32_t kMaxChannels = 256;
constexpr std::uint32_t kMaxClockSources = 16;
constexpr std::uint32_t kMaxSamplingRates = 8;
// Byte size of every fixed name field; text is read from one only up to its first NUL, through
// FieldLength.
constexpr std::size_t kNameFieldSize = 40;
constexpr std::uint32_t kPlugStateConnected = 3;
constexpr std::uint32_t kPlugStateFailed = 4;
constexpr std::uint32_t kNotificationChanged = 2;
constexpr std::uint32_t kNotificationDeviceListChanged = 3;
} // namespace zav

#pragma pack(push, 1)

// Packing to one byte leaves no padding, so the fields land at the offsets asserted at the end:
// build at 4, Reserved at 8, 12 bytes in all.
struct _ZAV_USB_DRIVER_INFO {
    std::uint8_t InterfaceVersionMajor;
    std::uint8_t InterfaceVersionMinor;
    std::uint8_t DriverVersionMajor;
    std::uint8_t DriverVersionMinor;
    std::uint32_t DriverVersionBuild;
    std::uint32_t Reserved;
};

struct _ZAV_USB_NOTIFICATION {
    std::uint32_t NotificationType;
    std::uint32_t Reserved1;
    std::uint32_t Reserved2;
};

struct _ZAV_USB_DEVICE_LIST {
    std::uint32_t DeviceCount;
    std::uint32_t DeviceIds[zav::kMaxDevices];
};

// Two count-and-array pairs back to back: OutputChannelCount sits at 4 + 256 * 4 = 1028, its ids
// at 1032, and the record is 2056 bytes.
struct _ZAV_USB_CHANNEL_LIST {
    std::uint32_t InputChannelCount;
    std::uint32_t InputChannelIds[zav::kMaxChannels];
    std::uint32_t OutputChannelCount;
    std::uint32_t OutputChannelIds[zav::kMaxChannels];
};

// Offsets add up as 4 + 4 + 88 = 96 for DeviceName, 96 + 40 = 136 for SerialNumber, and 136 + 376
// = 512 for the whole record.
struct _ZAV_USB_DEVICE_PROPERTIES {
    std::uint32_t DeviceId;
    std::uint32_t Ranking;
    std::uint8_t Reserved[88];
    char DeviceName[zav::kNameFieldSize];
    char SerialNumber[376];
};

// Three 4-byte ids then two 40-byte names: 12 + 40 + 40 = 92 bytes.
struct _ZAV_USB_CHANNEL_PROPERTIES {
    std::uint32_t ChannelId;
    std::uint32_t DeviceId;
    std::uint32_t Reserved;
    char HardwareName[zav::kNameFieldSize];
    char ChannelName[zav::kNameFieldSize];
};

struct _ZAV_USB_CLOCK_SOURCE {
    std::uint32_t SourceType;
    std::uint32_t SourceId;
    char SourceName[zav::kNameFieldSize];
};

// CurrentSource fills bytes 4 to 51, SourceCount sits at 52, and the 16 sources of 48 bytes each
// run from 56 to 56 + 768 = 824.
struct _ZAV_USB_DEVICE_SYNCH_MODE_INFO {
    std::uint32_t DeviceId;
    _ZAV_USB_CLOCK_SOURCE CurrentSource;
    std::uint32_t SourceCount;
    _ZAV_USB_CLOCK_SOURCE Sources[zav::kMaxClockSources];
};

struct _ZAV_USB_DEVICE_SYNCH_MODE {
    std::uint32_t DeviceId;
    std::uint32_t SourceType;
    std::uint32_t SourceId;
};

struct _ZAV_USB_CLOCK_MASTER {
    std::uint32_t Reserved1;
    std::uint32_t ClockMaster;
    std::uint32_t Reserved2;
};

struct _ZAV_USB_SETTING_VALUE {
    std::uint32_t Reserved;
    std::uint32_t Value;
};

// Three 4-byte fields then eight rates: 12 + 32 = 44 bytes; SamplingRateCount can exceed 8 and has
// to go through ClampCount before it indexes SamplingRates.
struct _ZAV_USB_SAMPLING_RATE_INFO {
    std::uint32_t Reserved;
    std::uint32_t CurrentSamplingRate;
    std::uint32_t SamplingRateCount;
    std::uint32_t SamplingRates[zav::kMaxSamplingRates];
};

// 20 bytes of fields then eight rates make 52, the stride of the four plugs in
// _ZAV_USB_STREAM_INFO.
struct _ZAV_USB_PLUG_INFO {
    std::uint32_t PlugState;
    std::uint32_t PlugStatus;
    std::uint32_t StreamNumber;
    std::uint32_t CurrentSamplingRate;
    std::uint32_t SamplingRateCount;
    std::uint32_t SamplingRates[zav::kMaxSamplingRates];
};

// The plugs follow a 4-byte field at offsets 4, 56, 108 and 160; 4 + 4 * 52 = 212 bytes.
struct _ZAV_USB_STREAM_INFO {
    std::uint32_t Reserved;
    _ZAV_USB_PLUG_INFO AudioOutPlug;
    _ZAV_USB_PLUG_INFO AudioInPlug;
    _ZAV_USB_PLUG_INFO SynchOutPlug;
    _ZAV_USB_PLUG_INFO SynchInPlug;
};

// The drop-out count sits after 52 reserved bytes and before 4 more, so the record is 60 bytes.
struct _ZAV_USB_ASIO_STATISTICS {
    std::uint8_t Reserved[52];
    std::uint32_t DropOutCount;
    std::uint32_t Reserved2;
};

#pragma pack(pop)

namespace zav {

// One row of the request table: the exact buffer sizes each request carries.
struct RequestShape {
    std::uint32_t code;
    // The 12-bit function number the code is rebuilt from through ZavCode at compile time.
    std::uint32_t function;
    // Byte sizes of the request's input and output buffers; 0 means that side carries no buffer.
    std::uint32_t inSize;
    std::uint32_t outSize;
};

// A get row with an inSize of 4 and a record out takes a 4-byte input besides returning the
// record, as with the synch-mode, properties and stream-info gets.
constexpr RequestShape kRequestTable[] = {
    {IOCTL_ZAV_USB_GET_DRIVER_INFO, 0xA01, 0, sizeof(_ZAV_USB_DRIVER_INFO)},
    {IOCTL_ZAV_USB_GET_ASIO_NAME_MODE, 0xA04, 0, 4},
    {IOCTL_ZAV_USB_SET_ASIO_NAME_MODE, 0xA05, 4, 0},
    {IOCTL_ZAV_USB_REGISTER_EVENT, 0xA08, 4, 0},
    {IOCTL_ZAV_USB_GET_NOTIFICATION, 0xA0A, 0, sizeof(_ZAV_USB_NOTIFICATION)},
    {IOCTL_ZAV_USB_GET_DEVICE_LIST, 0xA18, 0, sizeof(_ZAV_USB_DEVICE_LIST)},
    {IOCTL_ZAV_USB_GET_CHANNEL_LIST, 0xA19, 0, sizeof(_ZAV_USB_CHANNEL_LIST)},
    {IOCTL_ZAV_USB_GET_CLOCK_MASTER, 0xA20, 0, sizeof(_ZAV_USB_CLOCK_MASTER)},
    {IOCTL_ZAV_USB_SET_CLOCK_MASTER, 0xA21, sizeof(_ZAV_USB_CLOCK_MASTER), 0},
    {IOCTL_ZAV_USB_GET_SAMPLING_RATE_MODE, 0xA22, 0, sizeof(_ZAV_USB_SETTING_VALUE)},
    {IOCTL_ZAV_USB_SET_SAMPLING_RATE_MODE, 0xA23, sizeof(_ZAV_USB_SETTING_VALUE), 0},
    {IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO, 0xA30, 0, sizeof(_ZAV_USB_SAMPLING_RATE_INFO)},
    {IOCTL_ZAV_USB_SET_SAMPLING_RATE, 0xA31, sizeof(_ZAV_USB_SETTING_VALUE), 0},
    {IOCTL_ZAV_USB_GET_DEVICE_SYNCH_MODE_INFO, 0xA40, 4, sizeof(_ZAV_USB_DEVICE_SYNCH_MODE_INFO)},
    {IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE, 0xA41, sizeof(_ZAV_USB_DEVICE_SYNCH_MODE), 0},
    {IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES, 0xA48, 4, sizeof(_ZAV_USB_DEVICE_PROPERTIES)},
    {IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES, 0xA49, sizeof(_ZAV_USB_DEVICE_PROPERTIES), 0},
    {IOCTL_ZAV_USB_GET_STREAM_INFO, 0xA4A, 4, sizeof(_ZAV_USB_STREAM_INFO)},
    {IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES, 0xA60, 4, sizeof(_ZAV_USB_CHANNEL_PROPERTIES)},
    {IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES, 0xA61, sizeof(_ZAV_USB_CHANNEL_PROPERTIES), 0},
    {IOCTL_ZAV_USB_APPLY_BUFFER_CHANGE, 0xA80, 0, 0},
    {IOCTL_ZAV_USB_ANNOUNCE_BUFFER_CHANGE, 0xA81, 0, 0},
    {IOCTL_ZAV_USB_GET_STREAMING_MODE, 0xAA0, 0, 4},
    {IOCTL_ZAV_USB_SET_STREAMING_MODE, 0xAA1, 4, 0},
    {IOCTL_ZAV_USB_GET_ASIO_BUFFER_SIZE, 0xAA2, 0, 4},
    {IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, 0xAA3, 4, 0},
    {IOCTL_ZAV_USB_GET_ASIO_STATISTICS, 0xAB2, 0, sizeof(_ZAV_USB_ASIO_STATISTICS)},
};

// The row for a request code, or nullptr for a code the interface does not know.
constexpr const RequestShape* FindRequest(std::uint32_t code)
{
    // Linear scan of the table; being constexpr, it also works in constant expressions, and the
    // first row with a matching code wins.
    for (const RequestShape& row : kRequestTable) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

constexpr bool AllCodesMatchCtlCode()
{
    for (const RequestShape& row : kRequestTable) {
        // Example: the row for 0xA04 gives 0x80890000 | 0x2810 = 0x80892810, the value of
        // IOCTL_ZAV_USB_GET_ASIO_NAME_MODE; one wrong literal makes this false and stops the
        // build.
        if (row.code != ZavCode(row.function))
            return false;
    }
    return true;
}

// Gets sit on even function numbers, their sets on the next odd one.
static_assert(AllCodesMatchCtlCode(), "request code differs from CTL_CODE(0x8089, function)");
// The table has one row for each of the 27 codes in the enum; adding or dropping a row fails the
// build until this count is changed too.
static_assert(sizeof(kRequestTable) / sizeof(kRequestTable[0]) == 27, "request table incomplete");

// Which driver serves, carried in _ZAV_USB_DRIVER_INFO.Reserved: the lowest
// byte is the kind, the next three PipeWire's major, minor and micro version
// (0 when unknown).
enum class EDriverKind : std::uint8_t { Unknown = 0, Substitute = 1, LinuxService = 2 };

constexpr std::uint32_t DriverIdentity(EDriverKind kind, std::uint8_t major = 0, std::uint8_t minor = 0,
                                       std::uint8_t micro = 0)
{
    // Each byte is widened to 32 bits before its shift, so a micro of 128 or more shifted by 24
    // does not land in the sign bit of a promoted int. Example: (LinuxService, 1, 2, 3) gives 2 |
    // 0x100 | 0x20000 | 0x3000000 = 0x03020102.
    return static_cast<std::uint32_t>(kind) | (std::uint32_t {major} << 8) | (std::uint32_t {minor} << 16)
        | (std::uint32_t {micro} << 24);
}

constexpr EDriverKind DriverKindOf(std::uint32_t identity)
{
    // Only the lowest byte counts; a byte above 2 still converts but matches none of the named
    // kinds.
    return static_cast<EDriverKind>(identity & 0xFF);
}

// PipeWire's major, minor and micro version in an identity.
constexpr std::uint8_t DriverIdentityByte(std::uint32_t identity, unsigned index)
{
    // The index runs from 0 to 2, for the three version bytes above the kind. Example: identity
    // 0x03020102 with index 1 shifts right by 16 to 0x0302, and the cast keeps 0x02.
    return static_cast<std::uint8_t>(identity >> (8 * (index + 1)));
}

// A text field read from the driver: up to the first NUL or the field's end.
template <std::size_t N>
constexpr std::size_t FieldLength(const char (&field)[N])
{
    std::size_t n = 0;
    // The bound check comes first, so a field with no NUL is never read past its end; such a field
    // gives N, and one starting with NUL gives 0.
    while (n < N && field[n] != '\0')
        ++n;
    return n;
}

// A count from the driver, never beyond the record's capacity.
constexpr std::uint32_t ClampCount(std::uint32_t count, std::uint32_t capacity)
{
    // Examples: ClampCount(300, 256) is 256 and ClampCount(5, 8) is 5, so a count from the driver
    // can index at most the array's own length.
    return count < capacity ? count : capacity;
}

} // namespace zav

// Each assert below pins a size or offset the driver relies on; a change to a field's type, order
// or array length shows up here as a build error.
static_assert(sizeof(_ZAV_USB_DRIVER_INFO) == 12);
static_assert(offsetof(_ZAV_USB_DRIVER_INFO, InterfaceVersionMinor) == 1);
static_assert(offsetof(_ZAV_USB_DRIVER_INFO, DriverVersionMajor) == 2);
static_assert(offsetof(_ZAV_USB_DRIVER_INFO, DriverVersionMinor) == 3);
static_assert(offsetof(_ZAV_USB_DRIVER_INFO, DriverVersionBuild) == 4);
static_assert(offsetof(_ZAV_USB_DRIVER_INFO, Reserved) == 8);
static_assert(sizeof(_ZAV_USB_NOTIFICATION) == 12);
static_assert(sizeof(_ZAV_USB_DEVICE_LIST) == 260);
static_assert(offsetof(_ZAV_USB_DEVICE_LIST, DeviceIds) == 4);
static_assert(sizeof(_ZAV_USB_CHANNEL_LIST) == 2056);
static_assert(offsetof(_ZAV_USB_CHANNEL_LIST, InputChannelIds) == 4);
static_assert(offsetof(_ZAV_USB_CHANNEL_LIST, OutputChannelCount) == 1028);
static_assert(offsetof(_ZAV_USB_CHANNEL_LIST, OutputChannelIds) == 1032);
static_assert(sizeof(_ZAV_USB_DEVICE_PROPERTIES) == 512);
static_assert(offsetof(_ZAV_USB_DEVICE_PROPERTIES, Ranking) == 4);
static_assert(offsetof(_ZAV_USB_DEVICE_PROPERTIES, DeviceName) == 96);
static_assert(offsetof(_ZAV_USB_DEVICE_PROPERTIES, SerialNumber) == 136);
static_assert(sizeof(_ZAV_USB_CHANNEL_PROPERTIES) == 92);
static_assert(offsetof(_ZAV_USB_CHANNEL_PROPERTIES, DeviceId) == 4);
static_assert(offsetof(_ZAV_USB_CHANNEL_PROPERTIES, HardwareName) == 12);
static_assert(offsetof(_ZAV_USB_CHANNEL_PROPERTIES, ChannelName) == 52);
static_assert(sizeof(_ZAV_USB_CLOCK_SOURCE) == 48);
static_assert(offsetof(_ZAV_USB_CLOCK_SOURCE, SourceId) == 4);
static_assert(offsetof(_ZAV_USB_CLOCK_SOURCE, SourceName) == 8);
// Sum of the parts: 4 + 48 + 4 + 16 * 48 = 824.
static_assert(sizeof(_ZAV_USB_DEVICE_SYNCH_MODE_INFO) == 824);
static_assert(offsetof(_ZAV_USB_DEVICE_SYNCH_MODE_INFO, CurrentSource) == 4);
static_assert(offsetof(_ZAV_USB_DEVICE_SYNCH_MODE_INFO, SourceCount) == 52);
static_assert(offsetof(_ZAV_USB_DEVICE_SYNCH_MODE_INFO, Sources) == 56);
static_assert(sizeof(_ZAV_USB_DEVICE_SYNCH_MODE) == 12);
static_assert(offsetof(_ZAV_USB_DEVICE_SYNCH_MODE, SourceType) == 4);
static_assert(offsetof(_ZAV_USB_DEVICE_SYNCH_MODE, SourceId) == 8);
static_assert(sizeof(_ZAV_USB_CLOCK_MASTER) == 12);
static_assert(offsetof(_ZAV_USB_CLOCK_MASTER, ClockMaster) == 4);
static_assert(sizeof(_ZAV_USB_SETTING_VALUE) == 8);
static_assert(offsetof(_ZAV_USB_SETTING_VALUE, Value) == 4);
static_assert(sizeof(_ZAV_USB_SAMPLING_RATE_INFO) == 44);
static_assert(offsetof(_ZAV_USB_SAMPLING_RATE_INFO, CurrentSamplingRate) == 4);
static_assert(offsetof(_ZAV_USB_SAMPLING_RATE_INFO, SamplingRateCount) == 8);
static_assert(offsetof(_ZAV_USB_SAMPLING_RATE_INFO, SamplingRates) == 12);
static_assert(sizeof(_ZAV_USB_PLUG_INFO) == 52);
static_assert(offsetof(_ZAV_USB_PLUG_INFO, PlugStatus) == 4);
static_assert(offsetof(_ZAV_USB_PLUG_INFO, StreamNumber) == 8);
static_assert(offsetof(_ZAV_USB_PLUG_INFO, CurrentSamplingRate) == 12);
static_assert(offsetof(_ZAV_USB_PLUG_INFO, SamplingRateCount) == 16);
static_assert(offsetof(_ZAV_USB_PLUG_INFO, SamplingRates) == 20);
// Four plugs of 52 bytes after a 4-byte field.
static_assert(sizeof(_ZAV_USB_STREAM_INFO) == 212);
static_assert(offsetof(_ZAV_USB_STREAM_INFO, AudioOutPlug) == 4);
static_assert(offsetof(_ZAV_USB_STREAM_INFO, AudioInPlug) == 56);
static_assert(offsetof(_ZAV_USB_STREAM_INFO, SynchOutPlug) == 108);
static_assert(offsetof(_ZAV_USB_STREAM_INFO, SynchInPlug) == 160);
static_assert(sizeof(_ZAV_USB_ASIO_STATISTICS) == 60);
// The 52 reserved bytes ahead of DropOutCount put it at this offset.
static_assert(offsetof(_ZAV_USB_ASIO_STATISTICS, DropOutCount) == 52);
