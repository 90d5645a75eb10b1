// SPDX-License-Identifier: GPL-2.0-or-later
// The session manager's rules: read back strictly in both formats and applied
// as the session manager applies them to the objects it creates for a card,
// they give exactly the user's names and priorities to exactly the right
// device and nodes, whatever the names and the USB text hold.
#include "SessionRulesReader.h"
#include "usbd/SessionRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Properties = std::map<std::string, std::string>;
using usbd::SSessionDevice;
using usbd_test::SReadRule;

// The highest priority WirePlumber gives an ALSA node by itself.
constexpr int kSessionManagerTopPriority = 2009;

// One way of writing the rules, paired with the strict reader for that way. Each test loops over
// both entries of kFormats, so every case must hold for the 0.4 Lua file and for the 0.5 SPA-JSON
// fragment alike.
struct SFormat {
    const char* name;
    std::function<std::string(const std::vector<SSessionDevice>&)> generate;
    std::function<std::optional<std::vector<SReadRule>>(const std::string&)> read;
};

// Lua has to stay first: HostileUsbTextStaysText picks its per-format expectation by comparing the
// entry's address with kFormats[0].
const SFormat kFormats[] = {
    {"Lua", usbd::SessionRulesLua, usbd_test::ReadLuaRules},
    {"SPA-JSON", usbd::SessionRulesSpaJson, usbd_test::ReadSpaJsonRules},
};

// The fields are given in this order: bus path, bus id, udev serial, USB serial, vendor id,
// product id, name and ranking. The bus id "usb-Example_Audio_4x4_SN0042-00" is the part the node
// names in these tests carry after "alsa_output.". The port "0:2" in the bus path corresponds to
// the long-name path "usb-0000:00:14.0-2".
SSessionDevice Example(std::string name = "Studio A")
{
    return {"pci-0000:00:14.0-usb-0:2:1.0", "usb-Example_Audio_4x4_SN0042-00", "Example_Audio_4x4_SN0042", "SN0042",
            0x1234, 0x5678, std::move(name), 0};
}

// A device of the example's model with its own serial, named after it.
SSessionDevice WithSerial(const std::string& serial, std::uint32_t ranking)
{
    // The serial, udev serial and bus id are derived together so they stay consistent. For serial
    // "S3" the udev serial is "Example_S3", the bus id is "usb-Example_S3-00", and the device is
    // named "Device S3".
    SSessionDevice device = Example("Device " + serial);
    device.ranking = ranking;
    device.usbSerial = serial;
    device.udevSerial = "Example_" + serial;
    device.busId = "usb-" + device.udevSerial + "-00";
    return device;
}

// The device object PipeWire's udev monitor and the session manager make of a card.
Properties DeviceObject(const SSessionDevice& device)
{
    // Eight bytes hold "0x", four hex digits and the terminator, as in "0x1234". The ids become
    // the zero-padded lowercase text that the device rules compare against.
    char vendor[8], product[8];
    std::snprintf(vendor, sizeof vendor, "0x%04x", static_cast<unsigned>(device.vendorId));
    std::snprintf(product, sizeof product, "0x%04x", static_cast<unsigned>(device.productId));
    return {{"device.bus-path", device.busPath}, {"device.bus-id", device.busId},
            {"device.serial", device.udevSerial}, {"device.vendor.id", vendor},
            {"device.product.id", product}, {"device.description", "Example Audio 4x4"}};
}

// A node of a card: its name made from the card's, and the card's long name
// with the USB path the kernel puts in it.
Properties NodeObject(const std::string& nodeName, const std::string& usbPath)
{
    // Both priorities start at 1000, so a rule that sets them shows up as a different number. The
    // USB path inside the long name is what lets twin cards' nodes be told apart.
    return {{"node.name", nodeName},
            {"api.alsa.card.longname", "Example Audio 4x4 at " + usbPath + ", high speed"},
            {"node.description", "Example Audio 4x4 Pro"}, {"priority.session", "1000"},
            {"priority.driver", "1000"}};
}

// Every test gets its rules through this helper, so every test also checks that the generated text
// passes the strict reader for its format.
std::vector<SReadRule> ReadBack(const SFormat& format, const std::vector<SSessionDevice>& devices)
{
    const std::string text = format.generate(devices);
    const std::optional<std::vector<SReadRule>> rules = format.read(text);
    // On a read failure the whole generated text is logged, and the test goes on with an empty
    // rule list, which leaves each object unchanged.
    EXPECT_TRUE(rules.has_value()) << format.name << " does not read back:\n" << text;
    return rules.value_or(std::vector<SReadRule> {});
}

TEST(UsbdSessionRules, NamesReadBackExactlyInBothFormats)
{
    // Built with an explicit length of 3, so the string keeps the zero byte and the "b" after it
    // instead of ending at "a".
    const std::string nul("a\0b", 3);
    const struct {
        std::string name;
        std::string expected; // what the session manager gets for the device
    } cases[] = {
        {"Studio A", "Studio A"},
        {"Say \"hi\"", "Say \"hi\""},
        {"C:\\path\\", "C:\\path\\"},
        {"\\", "\\"},
        {"\\\"", "\\\""},
        {"]]..os.exit(1)--", "]]..os.exit(1)--"},
        {"--[[ open", "--[[ open"},
        {"\"}) os.execute(\"x\") --", "\"}) os.execute(\"x\") --"},
        {"\" ] } # x = {", "\" ] } # x = {"},
        {"~^.*$", "~^.*$"},
        {"line\nbreak\r\n", "line\nbreak\r\n"},
        {"tab\tbell\a esc\x1b del\x7f", "tab\tbell\a esc\x1b del\x7f"},
        {nul, nul},
        {"\xe2\x80\xae" "evil\xe2\x81\xa6", "\xe2\x80\xae" "evil\xe2\x81\xa6"},
        {"Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x8e\xb9", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x8e\xb9"},
        // 39 bytes of one-, two-, three- and four-byte characters.
        {"a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9" "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9"
         "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9" "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9",
         "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9" "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9"
         "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9" "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9"},
        // Not UTF-8: every byte that starts no valid sequence becomes U+FFFD.
        {"\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"cut \xe2\x82", "cut \xef\xbf\xbd\xef\xbf\xbd"},
        {"\xc0\xaf overlong", "\xef\xbf\xbd\xef\xbf\xbd overlong"},
        {"\xed\xa0\x80 surrogate", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd surrogate"},
        {"\x80 stray", "\xef\xbf\xbd stray"},
    };
    // Each name is written, read back and applied in both formats. The expected text is the exact
    // name, except that bytes which are not valid UTF-8 come back as the U+FFFD sequences listed
    // in the cases.
    for (const SFormat& format : kFormats) {
        for (const auto& c : cases) {
            const SSessionDevice device = Example(c.name);
            const std::vector<SReadRule> rules = ReadBack(format, {device});
            // The device object carries the example's bus path, serial and ids, so exactly one
            // device rule should match it and set both the description and the nick.
            const Properties seenDevice = usbd_test::ApplyRules(rules, DeviceObject(device));
            EXPECT_EQ(seenDevice.at("device.description"), c.expected) << format.name;
            EXPECT_EQ(seenDevice.at("device.nick"), c.expected) << format.name;

            // Node names are expected with every ':' turned into a space. For example, "C:\path\"
            // should reach the node as "C \path\" while the device keeps the colon.
            std::string nodeName = c.expected;
            std::replace(nodeName.begin(), nodeName.end(), ':', ' ');
            // The node's name contains the example's bus id, and its long name contains the path
            // of the example's port 2. Either of these is enough for the single device's node rule
            // to find it.
            const Properties seenNode = usbd_test::ApplyRules(
                rules, NodeObject("alsa_output.usb-Example_Audio_4x4_SN0042-00.pro-output-0", "usb-0000:00:14.0-2"));
            EXPECT_EQ(seenNode.at("node.description"), nodeName) << format.name;
            EXPECT_EQ(seenNode.at("node.nick"), nodeName) << format.name;
        }
    }
    // The Lua file is plain ASCII whatever the names hold.
    for (const auto& c : cases) {
        // Every byte of the Lua text must be a newline or printable ASCII. Any other byte in a
        // name therefore has to appear as an escape, whatever the name holds.
        for (const char byte : usbd::SessionRulesLua({Example(c.name)}))
            EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << static_cast<int>(byte);
    }
}

// Four devices that the rules must keep apart: one with a unique serial, two twins with the same
// serial and bus id that differ only in bus path, and one without a USB serial on another product
// and a platform controller.
TEST(UsbdSessionRules, RulesFindTheDeviceAcrossReplugAndTellTwinsApart)
{
    const SSessionDevice unique = Example("Unique");
    SSessionDevice twinA = Example("Twin A");
    twinA.udevSerial = "Example_Audio_4x4_0001";
    twinA.usbSerial = "0001";
    twinA.busId = "usb-Example_Audio_4x4_0001-00";
    twinA.busPath = "pci-0000:00:14.0-usb-0:3:1.0";
    // twinB copies everything from twinA except the name and the bus path (port 3.1 instead of 3).
    // Only the path can tell the two apart.
    SSessionDevice twinB = twinA;
    twinB.name = "Twin B";
    twinB.busPath = "pci-0000:00:14.0-usb-0:3.1:1.0";
    SSessionDevice noSerial = Example("No serial");
    noSerial.productId = 0x9999;
    noSerial.usbSerial.clear();
    noSerial.udevSerial = "Example_Other";
    noSerial.busId = "usb-Example_Other-00";
    noSerial.busPath = "platform-xhci-hcd.0.auto-usb-0:1:1.0";
    const std::vector<SSessionDevice> devices {unique, twinA, twinB, noSerial};

    const struct {
        const char* what;
        Properties object;
        std::string description; // the key it should get: device or node description
        std::string expected;
    } cases[] = {
        {"unique device", DeviceObject(unique), "device.description", "Unique"},
        {"unique device on another port",
         [&] { Properties p = DeviceObject(unique); p["device.bus-path"] = "pci-0000:00:14.0-usb-0:4:1.0"; return p; }(),
         "device.description", "Unique"},
        {"same model, other serial",
         [&] { Properties p = DeviceObject(unique); p["device.serial"] = "Example_Audio_4x4_SN0043"; return p; }(),
         "device.description", "Example Audio 4x4"},
        {"same serial, other product",
         [&] { Properties p = DeviceObject(unique); p["device.product.id"] = "0x5679"; return p; }(),
         "device.description", "Example Audio 4x4"},
        {"unique playback node", NodeObject("alsa_output.usb-Example_Audio_4x4_SN0042-00.pro-output-0", "usb-x-9"),
         "node.description", "Unique"},
        {"unique capture node", NodeObject("alsa_input.usb-Example_Audio_4x4_SN0042-00.analog-stereo", "usb-x-9"),
         "node.description", "Unique"},
        {"node of a device whose id only starts alike",
         NodeObject("alsa_output.usb-Example_Audio_4x4_SN0042-001.pro-output-0", "usb-x-9"), "node.description",
         "Example Audio 4x4 Pro"},
        {"first twin", DeviceObject(twinA), "device.description", "Twin A"},
        {"second twin", DeviceObject(twinB), "device.description", "Twin B"},
        {"twin on a port of neither", [&] { Properties p = DeviceObject(twinA); p["device.bus-path"] = "pci-0000:00:14.0-usb-0:5:1.0"; return p; }(),
         "device.description", "Example Audio 4x4"},
        {"first twin's node, named after the second",
         NodeObject("alsa_output.usb-Example_Audio_4x4_0001-00.2.pro-output-0", "usb-0000:00:14.0-3"),
         "node.description", "Twin A"},
        {"second twin's node", NodeObject("alsa_output.usb-Example_Audio_4x4_0001-00.pro-output-0", "usb-0000:00:14.0-3.1"),
         "node.description", "Twin B"},
        {"node behind a hub below the second twin",
         NodeObject("alsa_output.usb-Example_Audio_4x4_0001-00.3.pro-output-0", "usb-0000:00:14.0-3.1.2"),
         "node.description", "Example Audio 4x4 Pro"},
        {"device without serial", [&] { Properties p = DeviceObject(noSerial); return p; }(), "device.description",
         "No serial"},
        {"its node, on a platform controller",
         NodeObject("alsa_input.usb-Example_Other-00.pro-input-0", "usb-xhci-hcd.0.auto-1"), "node.description",
         "No serial"},
    };
    // One rule set is generated for all four devices per format. Each case must then get exactly
    // its own device's name, or keep the session manager's default when the case's object belongs
    // to none of them.
    for (const SFormat& format : kFormats) {
        const std::vector<SReadRule> rules = ReadBack(format, devices);
        for (const auto& c : cases)
            EXPECT_EQ(usbd_test::ApplyRules(rules, c.object).at(c.description), c.expected) << format.name << ": " << c.what;
    }
}

// Rankings are given out of order: S2 has ranking 2, S0 has 0, S1 has 1. Reading the nodes back in
// serial order S0, S1, S2 must give strictly falling priorities, so a lower ranking means a higher
// priority.
TEST(UsbdSessionRules, RankingOrdersPrioritiesFarAboveTheSessionManagers)
{
    std::vector<SSessionDevice> devices;
    for (const std::uint32_t ranking : {2u, 0u, 1u})
        devices.push_back(WithSerial("S" + std::to_string(ranking), ranking));
    for (const SFormat& format : kFormats) {
        const std::vector<SReadRule> rules = ReadBack(format, devices);
        // 1 << 30 is 1073741824, an upper bound the first node's priority is compared against.
        // After that, each node must come in below the one before.
        int previous = 1 << 30;
        for (const char* serial : {"S0", "S1", "S2"}) {
            const Properties node = usbd_test::ApplyRules(
                rules, NodeObject(std::string("alsa_output.usb-Example_") + serial + "-00.pro-output-0", "usb-x-1"));
            const int priority = std::stoi(node.at("priority.session"));
            // The driver priority must always equal the session priority, and both must exceed
            // 2009 so the user's order wins over WirePlumber's own.
            EXPECT_EQ(node.at("priority.driver"), node.at("priority.session")) << format.name;
            EXPECT_LT(priority, previous) << format.name << ": " << serial;
            EXPECT_GT(priority, kSessionManagerTopPriority) << format.name;
            previous = priority;
        }
    }
}

// Device i gets ranking 69 - i, so S0 through S5 carry rankings 69 to 64. Those six must keep the
// default description, and every device ranked 0 to 63 must get its name.
TEST(UsbdSessionRules, DevicesPastTheLimitAreLeftOutByRanking)
{
    std::vector<SSessionDevice> devices;
    for (std::uint32_t i = 0; i < 70; ++i)
        devices.push_back(WithSerial("S" + std::to_string(i), 69 - i));
    for (const SFormat& format : kFormats) {
        const std::vector<SReadRule> rules = ReadBack(format, devices);
        for (const SSessionDevice& device : devices) {
            const Properties seen = usbd_test::ApplyRules(rules, DeviceObject(device));
            EXPECT_EQ(seen.at("device.description"), device.ranking < 64 ? device.name : "Example Audio 4x4")
                << format.name << ": " << device.name;
        }
    }
}

// With an empty name, the device object must come back identical: no description or nick is set.
// The node keeps its own description and gets no nick, but still gets a priority above the session
// manager's.
TEST(UsbdSessionRules, AnEmptyNameKeepsTheSessionManagersNamesButSetsThePriority)
{
    for (const SFormat& format : kFormats) {
        const std::vector<SReadRule> rules = ReadBack(format, {Example("")});
        EXPECT_EQ(usbd_test::ApplyRules(rules, DeviceObject(Example(""))), DeviceObject(Example("")));
        const Properties node = usbd_test::ApplyRules(
            rules, NodeObject("alsa_output.usb-Example_Audio_4x4_SN0042-00.pro-output-0", "usb-0000:00:14.0-2"));
        EXPECT_EQ(node.at("node.description"), "Example Audio 4x4 Pro") << format.name;
        EXPECT_EQ(node.count("node.nick"), 0u) << format.name;
        EXPECT_GT(std::stoi(node.at("priority.session")), kSessionManagerTopPriority) << format.name;
    }
}

// Serials, ids and paths come from the device and udev: whatever they hold,
// the rules read back, and a wildcard in them matches nothing but itself. A
// serial SPA-JSON cannot match exactly gives no device rule there.
TEST(UsbdSessionRules, HostileUsbTextStaysText)
{
    // Each case is a card whose udev text holds characters that would mean something in a string,
    // glob or regex. nodeName is the session manager's name for that card's node. otherNode
    // differs only where those characters stand, so a pattern reading of them would wrongly match
    // it.
    const struct {
        const char* what;
        std::string udevSerial;
        std::string busId;
        std::string busPath;
        std::string nodeName;   // the node the session manager makes of such a card
        std::string otherNode;  // another card's node the rules must not name
        // Whether the format's rules may name the device itself. In SPA-JSON, a leading '~' or
        // bytes that are not UTF-8 leave no exact match, so those cases expect the default
        // description there.
        bool luaNamesDevice;
        bool jsonNamesDevice;
    } cases[] = {
        {"quotes and brackets", "Ex\"]]--_S1", "usb-Ex\"]]--_S1-00", "pci-0000:00:14.0-usb-0:2:1.0",
         "alsa_output.usb-Ex___--_S1-00.pro-output-0", "alsa_output.usb-ExA__--_S1-00.pro-output-0", true, true},
        {"wildcards", "Ex*?_S1", "usb-Ex*?_S1-00", "pci-0000:00:14.0-usb-0:2:1.0",
         "alsa_output.usb-Ex___S1-00.pro-output-0", "alsa_output.usb-ExAB_S1-00.pro-output-0", true, true},
        {"a tilde, taken for a regex in SPA-JSON", "~.*", "usb-~.*-00", "pci-0000:00:14.0-usb-0:2:1.0",
         "alsa_output.usb-_._-00.pro-output-0", "alsa_output.usb-_X_-00.pro-output-0", true, false},
        {"newlines", "Ex\nS1", "usb-Ex\nS1-00", "pci-0000:00:14.0-usb-0:2:1.0",
         "alsa_output.usb-Ex_S1-00.pro-output-0", "alsa_output.usb-ExS1-00.pro-output-0", true, true},
        {"non-UTF-8", "Ex\xff_S1", "usb-Ex\xff_S1-00", "pci-0000:00:14.0-usb-0:2:1.0",
         "alsa_output.usb-Ex__S1-00.pro-output-0", "alsa_output.usb-Ex_S1-00.pro-output-0", true, false},
    };
    for (const auto& c : cases) {
        SSessionDevice device = Example("Named");
        device.udevSerial = c.udevSerial;
        device.busId = c.busId;
        device.busPath = c.busPath;
        for (const SFormat& format : kFormats) {
            const std::vector<SReadRule> rules = ReadBack(format, {device});
            // kFormats[0] is the Lua entry; comparing addresses picks that format's flag without
            // relying on its name.
            const bool namesDevice = &format == &kFormats[0] ? c.luaNamesDevice : c.jsonNamesDevice;
            EXPECT_EQ(usbd_test::ApplyRules(rules, DeviceObject(device)).at("device.description"),
                      namesDevice ? "Named" : "Example Audio 4x4")
                << format.name << ": " << c.what;
            EXPECT_EQ(usbd_test::ApplyRules(rules, NodeObject(c.nodeName, "usb-x-1")).at("node.description"), "Named")
                << format.name << ": " << c.what;
            EXPECT_EQ(usbd_test::ApplyRules(rules, NodeObject(c.otherNode, "usb-x-1")).at("node.description"),
                      "Example Audio 4x4 Pro")
                << format.name << ": " << c.what;
        }
    }
}

// Overlong udev text is not matched on, never matched on cut short: a
// serial too long to use leaves the device to its path, a path too long
// leaves a device without serial unnamed.
TEST(UsbdSessionRules, OverlongUdevTextIsNotMatchedOn)
{
    // A 300-character serial makes the bus id just as long. longPath clears the USB serial and
    // uses a hub chain of 150 '1's and 150 '2's.
    SSessionDevice longSerial = Example("Long serial");
    longSerial.udevSerial = "Example_" + std::string(300, 'S');
    longSerial.busId = "usb-" + longSerial.udevSerial + "-00";
    SSessionDevice longPath = Example("Long path");
    longPath.usbSerial.clear();
    longPath.busPath = "pci-0000:00:14.0-usb-0:" + std::string(150, '1') + "." + std::string(150, '2') + ":1.0";
    for (const SFormat& format : kFormats) {
        const std::vector<SReadRule> rules = ReadBack(format, {longSerial, longPath});
        // The long-serial device moved to port 7 must lose its name. That shows it was found by
        // its bus path, not by the serial that was too long to use.
        Properties moved = DeviceObject(longSerial);
        moved["device.bus-path"] = "pci-0000:00:14.0-usb-0:7:1.0";
        EXPECT_EQ(usbd_test::ApplyRules(rules, DeviceObject(longSerial)).at("device.description"), "Long serial")
            << format.name;
        EXPECT_EQ(usbd_test::ApplyRules(rules, moved).at("device.description"), "Example Audio 4x4") << format.name;
        // "alsa_output.x" matches no bus id, so only the long-name path "usb-0000:00:14.0-2" (the
        // example's port 2) can give this node the name.
        EXPECT_EQ(usbd_test::ApplyRules(rules, NodeObject("alsa_output.x", "usb-0000:00:14.0-2")).at("node.description"),
                  "Long serial")
            << format.name;
        // longPath has no serial and a path too long to use, so nothing may name it.
        EXPECT_EQ(usbd_test::ApplyRules(rules, DeviceObject(longPath)).at("device.description"), "Example Audio 4x4")
            << format.name;
    }
}

// ID_PATH gives the USB path the kernel writes into the card's long name;
// paths not of that form give twins no node rule rather than a wrong one.
TEST(UsbdSessionRules, TwinsNodesAreFoundByTheKernelsUsbPath)
{
    // Each bus path is paired with the USB path the kernel writes for it. For example,
    // "pci-0000:00:14.0-usb-0:2.4.1:1.0" gives "usb-0000:00:14.0-2.4.1". Behind a bridge, the last
    // PCI address counts, so "pci-0000:00:1c.0-pci-0000:03:00.0-usb-0:1:1.0" gives
    // "usb-0000:03:00.0-1".
    const struct {
        std::string busPath;
        std::string longnamePath; // empty: no node of any path gets the name
    } cases[] = {
        {"pci-0000:00:14.0-usb-0:2:1.0", "usb-0000:00:14.0-2"},
        {"pci-0000:00:14.0-usb-0:2.4.1:1.0", "usb-0000:00:14.0-2.4.1"},
        {"pci-0000:00:1c.0-pci-0000:03:00.0-usb-0:1:1.0", "usb-0000:03:00.0-1"},
        {"platform-xhci-hcd.1.auto-usb-0:1.2:1.0", "usb-xhci-hcd.1.auto-1.2"},
        {"acpi-USB0-usb-0:1:1.0", ""},
        {"pci-0000:00:14.0", ""},
        {"pci-0000:00:14.0-usb-0:", ""},
        {"pci-00*0-usb-0:2:1.0", ""},
        {"pci-0000:00:14.0-usb-0:2, *:1.0", ""},
    };
    for (const auto& c : cases) {
        SSessionDevice twin = Example("Twin");
        twin.busPath = c.busPath;
        // other is an exact twin on port 9. The two share serial and bus id, so their nodes can
        // only be told apart by path.
        SSessionDevice other = twin;
        other.busPath = "pci-0000:00:14.0-usb-0:9:1.0";
        for (const SFormat& format : kFormats) {
            const std::vector<SReadRule> rules = ReadBack(format, {twin, other});
            // Besides the expected path, each case tries "usb-0000:00:14.0-2.4", a hub one level
            // from port 2.4.1 and one level below port 2. It must never get the name, so the
            // matching cannot be a prefix match in either direction.
            for (const std::string& path : {c.longnamePath, std::string("usb-0000:00:14.0-2.4")}) {
                // The node is named only for the case's own non-empty path. When the expected path
                // is empty, the first iteration tries an empty long-name path, and it must stay
                // unnamed too.
                const bool named = !c.longnamePath.empty() && path == c.longnamePath;
                EXPECT_EQ(usbd_test::ApplyRules(rules, NodeObject("alsa_output.x", path)).at("node.description"),
                          named ? "Twin" : "Example Audio 4x4 Pro")
                    << format.name << ": " << c.busPath << " at " << path;
            }
        }
    }
}

} // namespace
