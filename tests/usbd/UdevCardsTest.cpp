// SPDX-License-Identifier: GPL-2.0-or-later
// The USB sound cards through libudev, against umockdev test beds: which cards
// are listed, where each field comes from, how hostile texts are kept, and
// what the monitor reports for udev's events.
#include "HwTestBed.h"
#include "usbd/UdevCards.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <umockdev.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace usbd {

// Gathers the twelve fields listed here into one tuple of references, so the equality below
// compares them all at once; a field of SUdevCard that is left out of this list is ignored by
// every comparison in these tests.
static auto Fields(const SUdevCard& card)
{
    return std::tie(card.number, card.sysPath, card.id, card.vendorId, card.productId, card.serial,
        card.manufacturer, card.product, card.idPath, card.clockKinds, card.busId, card.udevSerial);
}

// Declared in namespace usbd, next to SUdevCard, so gtest's EXPECT_EQ finds it through
// argument-dependent lookup, also when it compares whole vectors of cards.
bool operator==(const SUdevCard& a, const SUdevCard& b) { return Fields(a) == Fields(b); }

// gtest calls this to print a card in a failure message. The vendor and product ids print in hex,
// and std::dec switches the stream back for the later fields. Clock kinds show only as a count,
// and busId and udevSerial are not printed, so two cards that differ only there print alike.
void PrintTo(const SUdevCard& card, std::ostream* out)
{
    *out << "card" << card.number << " {" << card.sysPath << ", id " << card.id << ", " << std::hex
         << card.vendorId << ":" << card.productId << std::dec << ", serial '" << card.serial << "', '"
         << card.manufacturer << "', '" << card.product << "', " << card.idPath << ", " << card.clockKinds.size()
         << " clocks}";
}

void PrintTo(const SCardChange& change, std::ostream* out)
{
    // Indexed by the change's underlying integer value, so the names must stay in the same order
    // as ECardChange's enumerators.
    static const char* const kNames[] = {"Added", "Changed", "Removed"};
    *out << kNames[static_cast<int>(change.change)] << " ";
    PrintTo(change.card, out);
}

// Two changes are equal only when both the kind and every compared field of the card match.
bool operator==(const SCardChange& a, const SCardChange& b) { return a.change == b.change && a.card == b.card; }

namespace {

using test::CHwTestBed;

// The usb_device node of card 1 in usb-card.umockdev; its interface 1-2:1.0 holds sound/card1.
const std::string kUsb1 = "/devices/pci0000:00/0000:00:14.0/usb1/1-2";
const std::string kCard1 = kUsb1 + "/1-2:1.0/sound/card1";
// The cards from pci-card.umockdev and other-driver.umockdev: they are present in the bed, but
// Enumerate must not list them.
const std::string kPciCard = "/devices/pci0000:00/0000:00:1f.3/sound/card0";
const std::string kOtherDriverCard = "/devices/pci0000:00/0000:00:14.0/usb1/1-6/1-6:1.0/sound/card5";

std::string Sys(const std::string& devPath) { return "/sys" + devPath; }

// The full record expected for usb-card.umockdev. It is the only card here with two clock kinds, a
// bus id and a udev serial.
SUdevCard Card1()
{
    return {1, Sys(kCard1), "A4x4", 0x1234, 0x5678, "SN0042", "Example", "Audio 4x4", "pci-0000:00:14.0-usb-0:2:1.0",
        {EClockKind::Internal, EClockKind::External}, "usb-Example_Audio_4x4_SN0042-00", "Example_Audio_4x4_SN0042"};
}

// The changes udev has pending, waiting until at least one event arrived.
std::vector<SCardChange> NextChanges(CUdevCards& cards)
{
    // Waits for the monitor's descriptor to become readable.
    pollfd descriptor{cards.MonitorFd(), POLLIN, 0};
    // Times out after 10 seconds. A result of 1 means the descriptor is readable. On a timeout the
    // test records a failure but still calls ReadChanges, whose result then fails the comparison
    // made by the caller.
    EXPECT_EQ(poll(&descriptor, 1, 10000), 1) << "no udev event arrived";
    return cards.ReadChanges();
}

// umockdev's sysfs paths start under its own root; libudev reports them
// under /sys, so the expected paths are written that way.
class UdevCardsTest : public ::testing::Test {
protected:
    // Each test loads its devices into this bed before it constructs CUdevCards, so Enumerate sees
    // them.
    CHwTestBed m_bed;
};

TEST_F(UdevCardsTest, ListsTheReadyUsbAudioCardsWithTheirFields)
{
    // Five machines go into one bed, but only four cards are expected: the PCI card and the card
    // of the other driver are left out.
    for (const char* machine : {"pci-card.umockdev", "twin-cards.umockdev", "usb-card.umockdev",
             "other-driver.umockdev", "no-serial.umockdev"})
        m_bed.Load(machine);
    CUdevCards cards;

    const std::string usb = "/devices/pci0000:00/0000:00:14.0/usb1/";
    // Card 2 has neither a serial nor strings: the vendor's and model's
    // names come from udev's properties, the ids from the device's
    // attributes. The twins differ only by number and port. Only card 1
    // comes with its descriptors.
    const std::vector<SUdevCard> expected = {
        Card1(),
        {2, Sys(usb + "1-3/1-3:1.0/sound/card2"), "Device", 0xabcd, 0x0001, "", "Generic", "USB_Audio_Device",
            "pci-0000:00:14.0-usb-0:3:1.0", {}, "", "Generic_USB_Audio_Device"},
        {3, Sys(usb + "1-4/1-4:1.0/sound/card3"), "Twin", 0x1234, 0x9999, "0001", "Example", "Twin",
            "pci-0000:00:14.0-usb-0:4:1.0", {}, "", ""},
        {4, Sys(usb + "1-5/1-5:1.0/sound/card4"), "Twin_1", 0x1234, 0x9999, "0001", "Example", "Twin",
            "pci-0000:00:14.0-usb-0:5:1.0", {}, "", ""},
    };
    // The whole vector is compared, so order matters: the cards must come in ascending number, 1
    // to 4.
    EXPECT_EQ(cards.Enumerate(), expected);
}

TEST_F(UdevCardsTest, FallsBackFieldByFieldWhenTheDeviceOmitsOne)
{
    struct SCase {
        const char* what;
        // The attribute is cleared here so that the lookup falls through to the card's property.
        const char* usbAttribute; // set on the usb_device; empty counts as missing
        const char* attributeValue;
        const char* property; // set on the card
        const char* propertyValue;
        // A pointer to the one string field of SUdevCard that each case checks.
        std::string SUdevCard::*text;
        std::string expected;
    };
    // Each case removes one usb_device attribute and supplies a card property. Example: with
    // manufacturer emptied and ID_VENDOR set to Big_Maker, manufacturer reads Big_Maker,
    // underscore unchanged. When ID_MODEL is also empty, product falls through to
    // ID_MODEL_FROM_DATABASE.
    const SCase cases[] = {
        {"serial from ID_SERIAL_SHORT", "serial", "", "ID_SERIAL_SHORT", "SHORT7", &SUdevCard::serial, "SHORT7"},
        {"no serial at all", "serial", "", "ID_SERIAL_SHORT", "", &SUdevCard::serial, ""},
        {"vendor from ID_VENDOR, underscores kept", "manufacturer", "", "ID_VENDOR", "Big_Maker", &SUdevCard::manufacturer,
            "Big_Maker"},
        {"product from ID_MODEL", "product", "", "ID_MODEL", "Audio_4x4", &SUdevCard::product, "Audio_4x4"},
        {"product from the hardware database", "product", "", "ID_MODEL", "", &SUdevCard::product, "Audio 4x4"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh bed for each case, so attributes changed by one case never reach the next.
        CHwTestBed bed;
        bed.Load("usb-card.umockdev");
        // Set in every case. ID_MODEL set to Audio_4x4 still yields the underscored name, so
        // ID_MODEL takes precedence over the database value.
        umockdev_testbed_set_property(bed.Get(), Sys(kCard1).c_str(), "ID_MODEL_FROM_DATABASE", "Audio 4x4");
        umockdev_testbed_set_attribute(bed.Get(), Sys(kUsb1).c_str(), c.usbAttribute, c.attributeValue);
        umockdev_testbed_set_property(bed.Get(), Sys(kCard1).c_str(), c.property, c.propertyValue);
        CUdevCards cards;
        const auto listed = cards.Enumerate();
        ASSERT_EQ(listed.size(), 1u);
        // Reads the field that the case chooses through its member pointer.
        EXPECT_EQ(listed[0].*c.text, c.expected);
    }
}

TEST_F(UdevCardsTest, UsbIdsAreFourHexDigitsOrZero)
{
    struct SCase {
        const char* property;  // ID_VENDOR_ID on the card
        const char* attribute; // idVendor on the usb_device
        std::uint16_t expected;
    };
    // ID_VENDOR_ID is tried first and must be exactly four hex digits; otherwise idVendor is read.
    // Examples: 12g4 falls back to abcd, giving 0xabcd; ABCD in upper case is accepted. A prefix,
    // a sign, a space, or three or five digits in both places gives 0.
    const SCase cases[] = {
        {"1234", "abcd", 0x1234},
        {"12g4", "abcd", 0xabcd},
        {"", "ABCD", 0xabcd},
        {"0x12", "12345", 0},
        {"123", "-123", 0},
        {"1234 ", "12 4", 0},
        {"+123", "fffff", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " / " + c.attribute);
        CHwTestBed bed;
        bed.Load("usb-card.umockdev");
        umockdev_testbed_set_property(bed.Get(), Sys(kCard1).c_str(), "ID_VENDOR_ID", c.property);
        umockdev_testbed_set_attribute(bed.Get(), Sys(kUsb1).c_str(), "idVendor", c.attribute);
        CUdevCards cards;
        const auto listed = cards.Enumerate();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].vendorId, c.expected);
        // The product id stays at its machine value in every case, so a rejected vendor id does
        // not affect it.
        EXPECT_EQ(listed[0].productId, 0x5678);
    }
}

TEST_F(UdevCardsTest, HostileTextsAreCutAndKeptAsBytes)
{
    std::string huge;
    // Repeats the chunk until the text has at least 4096 bytes. The expectations below keep only
    // its first kMaxText bytes.
    while (huge.size() < 4096)
        huge += "\x1b[2J\xff\xfe\xc3(ok) \x7f";
    const std::string escape = "\x1b]0;owned\x07 \xed\xa0\x80 \xc0\xaf";
    m_bed.Load("usb-card.umockdev");
    // The long text goes into a usb_device attribute, a card property and a card attribute, so
    // each source is cut. The escape text goes into serial.
    umockdev_testbed_set_attribute(m_bed.Get(), Sys(kUsb1).c_str(), "product", huge.c_str());
    umockdev_testbed_set_attribute(m_bed.Get(), Sys(kUsb1).c_str(), "serial", escape.c_str());
    umockdev_testbed_set_property(m_bed.Get(), Sys(kCard1).c_str(), "ID_PATH", huge.c_str());
    umockdev_testbed_set_attribute(m_bed.Get(), Sys(kCard1).c_str(), "id", huge.c_str());
    CUdevCards cards;

    const auto listed = cards.Enumerate();
    ASSERT_EQ(listed.size(), 1u);
    // Cut byte for byte: the result is the first kMaxText bytes of the input, neither filtered nor
    // re-encoded.
    const std::string cut = huge.substr(0, CUdevCards::kMaxText);
    EXPECT_EQ(listed[0].product, cut);
    EXPECT_EQ(listed[0].idPath, cut);
    EXPECT_EQ(listed[0].id, cut);
    // The serial must come back exactly as set, with every byte kept.
    EXPECT_EQ(listed[0].serial, escape);
}

TEST_F(UdevCardsTest, ListsAtMostTheLowestNumberedCards)
{
    // Two cards more than the limit. For example, a limit of 8 gives ten cards, card0 to card9, on
    // ports 2-1 to 2-10.
    constexpr int kCards = static_cast<int>(CUdevCards::kMaxCards) + 2;
    // Added from the highest number down, so a list in ascending order cannot simply be the order
    // of insertion.
    for (int n = kCards - 1; n >= 0; --n) {
        const std::string port = "2-" + std::to_string(n + 1);
        const std::string usb = "/devices/pci0000:00/0000:00:14.0/usb2/" + port;
        // Each card gets a usb_device with ids, an interface whose driver link names
        // snd-usb-audio, and a sound node that is initialized with ID_BUS=usb. That is everything
        // a card needs here to be listed.
        m_bed.Add("P: " + usb + "\nE: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\nA: idVendor=1234\nA: idProduct=0001\n\n"
            + "P: " + usb + "/" + port + ":1.0\nE: DEVTYPE=usb_interface\nE: SUBSYSTEM=usb\n"
            + "L: driver=../../../../../../bus/usb/drivers/snd-usb-audio\n\n"
            + "P: " + usb + "/" + port + ":1.0/sound/card" + std::to_string(n)
            + "\nE: SUBSYSTEM=sound\nE: SOUND_INITIALIZED=1\nE: ID_BUS=usb\n");
    }
    CUdevCards cards;

    const auto listed = cards.Enumerate();
    // Exactly kMaxCards cards, numbered 0 to kMaxCards minus 1, as the loop below checks.
    ASSERT_EQ(listed.size(), CUdevCards::kMaxCards);
    for (std::size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(listed[i].number, static_cast<int>(i));

    // A card past the limit that becomes ready is not reported either; one
    // of the listed cards still is.
    const std::string port = "2-" + std::to_string(kCards);
    // The last card, numbered kCards minus 1, which lies past the limit.
    const std::string beyond = "/sys/devices/pci0000:00/0000:00:14.0/usb2/" + port + "/" + port + ":1.0/sound/card"
        + std::to_string(kCards - 1);
    // The event for the card past the limit is sent first. Since only one change comes back, and
    // it is for card 0, that event was dropped.
    umockdev_testbed_uevent(m_bed.Get(), beyond.c_str(), "change");
    umockdev_testbed_uevent(m_bed.Get(), listed[0].sysPath.c_str(), "change");
    const auto changes = NextChanges(cards);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].change, ECardChange::Changed);
    EXPECT_EQ(changes[0].card.number, 0);
}

TEST_F(UdevCardsTest, MonitorReportsACardThatBecomesReadyChangesAndLeaves)
{
    CUdevCards cards;
    // The bed is still empty, so nothing is listed.
    EXPECT_TRUE(cards.Enumerate().empty());

    // The kernel's `add` comes before udev marks the card initialized; the
    // card counts from the `change` that does.
    std::string machine = CHwTestBed::Text("usb-card.umockdev");
    const std::string initialized = "E: SOUND_INITIALIZED=1\n";
    // Removes the marker from the machine text, so the card exists but is not yet initialized when
    // the bed receives it.
    machine.erase(machine.find(initialized), initialized.size());
    m_bed.Add(machine);
    umockdev_testbed_set_property(m_bed.Get(), Sys(kCard1).c_str(), "SOUND_INITIALIZED", "1");
    // Marking the card initialized and sending `change` yields Added, with every field equal to
    // Card1().
    umockdev_testbed_uevent(m_bed.Get(), Sys(kCard1).c_str(), "change");
    EXPECT_EQ(NextChanges(cards), std::vector<SCardChange>({{ECardChange::Added, Card1()}}));

    // Only the usb_device's product attribute changes. The card's Changed record carries the new
    // name, so the monitor reads the parent device again.
    umockdev_testbed_set_attribute(m_bed.Get(), Sys(kUsb1).c_str(), "product", "Renamed");
    umockdev_testbed_uevent(m_bed.Get(), Sys(kCard1).c_str(), "change");
    SUdevCard renamed = Card1();
    renamed.product = "Renamed";
    EXPECT_EQ(NextChanges(cards), std::vector<SCardChange>({{ECardChange::Changed, renamed}}));

    umockdev_testbed_uevent(m_bed.Get(), Sys(kCard1).c_str(), "remove");
    // The `remove` event is sent before the device leaves the bed.
    umockdev_testbed_remove_device(m_bed.Get(), Sys(kUsb1).c_str());
    // A removed card carries only its number and sysPath; every other field keeps its default.
    SUdevCard removed;
    removed.number = 1;
    removed.sysPath = Sys(kCard1);
    EXPECT_EQ(NextChanges(cards), std::vector<SCardChange>({{ECardChange::Removed, removed}}));
}

TEST_F(UdevCardsTest, MonitorDropsCardsThatAreNotListed)
{
    m_bed.Load("usb-card.umockdev");
    m_bed.Load("pci-card.umockdev");
    m_bed.Load("other-driver.umockdev");
    CUdevCards cards;
    // Only the USB card qualifies.
    ASSERT_EQ(cards.Enumerate().size(), 1u);

    for (const std::string& path : {kPciCard, kOtherDriverCard}) {
        // Every action for the two cards that are not listed is dropped: the only change that
        // comes back is the listed card's removal.
        for (const char* action : {"add", "change", "remove"})
            umockdev_testbed_uevent(m_bed.Get(), Sys(path).c_str(), action);
    }
    // The listed card leaves once it stops qualifying, even without a
    // `remove`: here udev no longer marks it initialized.
    umockdev_testbed_set_property(m_bed.Get(), Sys(kCard1).c_str(), "SOUND_INITIALIZED", "0");
    umockdev_testbed_uevent(m_bed.Get(), Sys(kCard1).c_str(), "change");
    SUdevCard removed;
    removed.number = 1;
    removed.sysPath = Sys(kCard1);
    EXPECT_EQ(NextChanges(cards), std::vector<SCardChange>({{ECardChange::Removed, removed}}));
}

} // namespace

} // namespace usbd
