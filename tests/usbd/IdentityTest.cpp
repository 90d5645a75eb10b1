// SPDX-License-Identifier: GPL-2.0-or-later
// Device identity: USB ids as udev and the kernel write them, and device
// identifiers that stay the same across runs and tell devices apart.
#include "usbd/Identity.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace {

using usbd::SUsbIdentity;

TEST(UsbdIdentity, UdevIdsAreFourHexDigits)
{
    const struct {
        const char* text;
        std::optional<std::uint16_t> id;
    } cases[] = {
        {"1234", 0x1234}, {"0a1b", 0x0a1b}, {"0A1B", 0x0a1b}, {"ffff", 0xffff}, {"0000", 0x0000},
        {"", std::nullopt}, {"123", std::nullopt}, {"12345", std::nullopt}, {"0x12", std::nullopt},
        {"12g4", std::nullopt}, {" 123", std::nullopt}, {"123\n", std::nullopt}, {"+123", std::nullopt},
        {"-123", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usbd::ParseUdevUsbId(c.text), c.id) << '"' << c.text << '"';
    EXPECT_EQ(usbd::ParseUdevUsbId(std::string_view("12\0" "4", 4)), std::nullopt);
}

TEST(UsbdIdentity, ProcUsbIdIsVendorColonProduct)
{
    const struct {
        const char* text;
        bool valid;
        std::uint16_t vendor;
        std::uint16_t product;
    } cases[] = {
        {"1234:5678\n", true, 0x1234, 0x5678},
        {"1234:5678", true, 0x1234, 0x5678},
        {"0d8c:0014\n", true, 0x0d8c, 0x0014},
        {"1234:5678\n\n", false, 0, 0},
        {"1234:567\n", false, 0, 0},
        {"12345:678\n", false, 0, 0},
        {"1234-5678\n", false, 0, 0},
        {"1234:5678:9abc\n", false, 0, 0},
        {":\n", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        const std::optional<usbd::SUsbIds> ids = usbd::ParseProcUsbId(c.text);
        ASSERT_EQ(ids.has_value(), c.valid) << '"' << c.text << '"';
        if (ids) {
            EXPECT_EQ(ids->vendorId, c.vendor);
            EXPECT_EQ(ids->productId, c.product);
        }
    }
}

TEST(UsbdIdentity, ThePathJoinsOnlyWhenTheSerialCannotTellDevicesApart)
{
    const SUsbIdentity withSerial {{0x1234, 0x5678}, "SN0042", "pci-0000:00:14.0-usb-0:2:1.0"};
    const SUsbIdentity noSerial {{0x1234, 0x5678}, "", "pci-0000:00:14.0-usb-0:2:1.0"};
    const struct {
        SUsbIdentity identity;
        bool shared;
        const char* key;
    } cases[] = {
        {withSerial, false, "1234:5678:SN0042"},
        {withSerial, true, "1234:5678:SN0042@pci-0000%3A00%3A14.0-usb-0%3A2%3A1.0"},
        {noSerial, false, "1234:5678:@pci-0000%3A00%3A14.0-usb-0%3A2%3A1.0"},
        // A serial cannot pose as a serial and a path, nor bring control bytes.
        {{{0x1234, 0x5678}, "A@B%41 \x1b\xc3\xa9", "p"}, false, "1234:5678:A%40B%2541%20%1B%C3%A9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usbd::IdentityKey(c.identity, c.shared), c.key);

    // The same device keeps its identifier when plugged in elsewhere, as long
    // as its serial tells it apart.
    SUsbIdentity moved = withSerial;
    moved.path = "pci-0000:00:14.0-usb-0:4:1.0";
    EXPECT_EQ(usbd::StableDeviceId(moved, false), usbd::StableDeviceId(withSerial, false));
    EXPECT_NE(usbd::StableDeviceId(moved, true), usbd::StableDeviceId(withSerial, true));
    moved.serial.clear();
    EXPECT_NE(usbd::StableDeviceId(moved, false), usbd::StableDeviceId(noSerial, false));

    SUsbIdentity longSerial = withSerial;
    longSerial.serial = std::string(usbd::kMaxIdentityTextBytes, 'x');
    const std::string key = usbd::IdentityKey(longSerial, false);
    longSerial.serial += "tail";
    EXPECT_EQ(usbd::IdentityKey(longSerial, false), key);
}

// State files keep devices by their identifier: it must not change between
// runs, builds or machines.
TEST(UsbdIdentity, IdentifiersAreFixedAndFarFromSmallNumbers)
{
    // FNV-1a of "1234:5678:SN0042", top bit set.
    EXPECT_EQ(usbd::StableDeviceId({{0x1234, 0x5678}, "SN0042", "pci-0000:00:14.0-usb-0:2:1.0"}, false), 0x95A750DEu);
    std::set<std::uint32_t> ids;
    for (std::uint16_t product = 0; product < 4096; ++product) {
        const std::uint32_t id = usbd::StableDeviceId({{0x1234, product}, "", "pci-0000:00:14.0-usb-0:2:1.0"}, false);
        EXPECT_GE(id, usbd::kDeviceIdMark);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 4096u);
}

} // namespace
