// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/UdevCards.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace usbd {

namespace {

// Lets CDevicePtr release each udev_device reference when it leaves scope, including on the
// `continue` paths in ReadChanges.
struct SDeviceDeleter {
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
using CDevicePtr = std::unique_ptr<udev_device, SDeviceDeleter>;

struct SEnumerateDeleter {
    void operator()(udev_enumerate* enumerate) const { udev_enumerate_unref(enumerate); }
};

// Compared with the driver of the card's usb_interface parent, so a sound card bound through any
// other driver is not taken.
constexpr const char* kUsbAudioDriver = "snd-usb-audio";
// Card numbers the kernel hands out stay far below this.
constexpr int kMaxCardNumber = 255;

// A null pointer, which is what udev returns for an absent attribute or property, becomes an empty
// string; longer text keeps only its first kMaxText bytes, so a 300-byte value keeps 255.
std::string Bounded(const char* text)
{
    if (!text)
        return {};
    return std::string(text, strnlen(text, CUdevCards::kMaxText));
}

// Null never matches, so an absent property fails the check.
bool Equals(const char* text, const char* expected)
{
    return text && std::strcmp(text, expected) == 0;
}

// "cardN" with N in decimal, no sign, no leading zero, no trailing text.
int CardNumber(const char* sysName)
{
    constexpr std::size_t kPrefix = 4;
    if (!sysName || std::strncmp(sysName, "card", kPrefix) != 0)
        return -1;
    const char* digits = sysName + kPrefix;
    // Reading at most four bytes is enough to tell three digits from more: "card12" gives count 2
    // and number 12, "card012" fails on its leading zero, "card1234" fails with count 4, and
    // "card" alone fails with count 0.
    const std::size_t count = strnlen(digits, 4);
    if (count == 0 || count > 3 || (count > 1 && digits[0] == '0'))
        return -1;
    int number = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return -1;
        number = number * 10 + (digits[i] - '0');
    }
    // Three digits can reach 999, so values above kMaxCardNumber are refused here.
    return number <= kMaxCardNumber ? number : -1;
}

// Exactly four hex digits, as the kernel prints USB ids; anything else is 0.
std::uint16_t UsbId(const char* text)
{
    // The strnlen bound of 5 tells exactly four characters from five or more, so "12345" is 0 as
    // well as "123".
    if (!text || strnlen(text, 5) != 4)
        return 0;
    std::uint16_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = text[i];
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        // Each digit shifts the ones before it up by four bits: "1A2b" builds 0x1, 0x1A, 0x1A2,
        // 0x1A2B.
        value = static_cast<std::uint16_t>(value << 4 | digit);
    }
    return value;
}

std::uint16_t FirstUsbId(const char* preferred, const char* fallback)
{
    const std::uint16_t id = UsbId(preferred);
    // 0 stands for both absent and malformed, so a preferred id of "0000" also falls through to
    // the fallback.
    return id != 0 ? id : UsbId(fallback);
}

std::string FirstText(std::initializer_list<const char*> candidates)
{
    // The first candidate that is neither null nor empty wins, in list order; udev's empty strings
    // are skipped, not taken.
    for (const char* text : candidates) {
        if (text && *text)
            return Bounded(text);
    }
    return {};
}

// The raw `descriptors` attribute of a usb_device: binary, so read as a file
// under the path udev gave rather than as a text attribute. Empty when it
// cannot be read whole.
std::vector<std::uint8_t> ReadDescriptors(const char* usbSysPath)
{
    std::vector<std::uint8_t> bytes;
    if (!usbSysPath)
        return bytes;
    plat::CUniqueFd file(::open((std::string(usbSysPath) + "/descriptors").c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.Valid())
        return bytes;
    bytes.resize(CUdevCards::kMaxDescriptors);
    std::size_t filled = 0;
    // Short reads are added up until the buffer is full or read returns 0 at end of file; EINTR
    // retries, any other error discards what was read, and the vector is shrunk to the bytes
    // actually filled.
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.Get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {};
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

// The card of `device` when it is a ready USB sound card whose interface the
// kernel's USB audio driver has bound; false for anything else.
bool ReadCard(udev_device* device, SUdevCard& card)
{
    const int number = CardNumber(udev_device_get_sysname(device));
    // Each check is cheaper than the parent lookups below, so most non-card events of the sound
    // subsystem stop here.
    if (number < 0 || !Equals(udev_device_get_subsystem(device), "sound")
        || !Equals(udev_device_get_property_value(device, "ID_BUS"), "usb")
        || !Equals(udev_device_get_property_value(device, "SOUND_INITIALIZED"), "1"))
        return false;
    // Parents belong to `device` and are released with it.
    udev_device* interface = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface");
    if (!interface || !Equals(udev_device_get_driver(interface), kUsbAudioDriver))
        return false;
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    // With no usb_device parent the lambda yields null, so the ids and texts come only from the
    // card's udev properties.
    auto attribute = [usb](const char* name) { return usb ? udev_device_get_sysattr_value(usb, name) : nullptr; };
    auto property = [device](const char* name) { return udev_device_get_property_value(device, name); };

    card.number = number;
    card.sysPath = Bounded(udev_device_get_syspath(device));
    card.id = Bounded(udev_device_get_sysattr_value(device, "id"));
    // Ids prefer udev's properties over sysfs, while the texts below prefer the sysfs attributes
    // and fall back to udev's properties and then its hardware database.
    card.vendorId = FirstUsbId(property("ID_VENDOR_ID"), attribute("idVendor"));
    card.productId = FirstUsbId(property("ID_MODEL_ID"), attribute("idProduct"));
    card.serial = FirstText({attribute("serial"), property("ID_SERIAL_SHORT")});
    card.manufacturer = FirstText({attribute("manufacturer"), property("ID_VENDOR"), property("ID_VENDOR_FROM_DATABASE")});
    card.product = FirstText({attribute("product"), property("ID_MODEL"), property("ID_MODEL_FROM_DATABASE")});
    card.idPath = Bounded(property("ID_PATH"));
    card.busId = Bounded(property("ID_ID"));
    card.udevSerial = Bounded(property("ID_SERIAL"));
    // Without a usb_device parent, clockKinds keeps whatever `card` already held; an unreadable
    // descriptors file passes ClockKinds an empty range.
    if (usb) {
        const std::vector<std::uint8_t> descriptors = ReadDescriptors(udev_device_get_syspath(usb));
        card.clockKinds = ClockKinds(descriptors.data(), descriptors.size());
    }
    return true;
}

} // namespace

// Two overloads let one deleter type serve both the context and the monitor pointers.
void CUdevCards::SUdevDeleter::operator()(udev* context) const { udev_unref(context); }
void CUdevCards::SUdevDeleter::operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }

CUdevCards::CUdevCards()
    : m_udev(udev_new())
{
    if (!m_udev)
        throw std::runtime_error("cannot open udev");
    m_monitor.reset(udev_monitor_new_from_netlink(m_udev.get(), "udev"));
    // The devtype filter of null keeps every device of the sound subsystem, so events of other
    // subsystems never reach ReadChanges.
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor.get(), "sound", nullptr) < 0
        || udev_monitor_enable_receiving(m_monitor.get()) < 0)
        throw std::runtime_error("cannot listen to udev's sound device events");
}

CUdevCards::~CUdevCards() = default;

std::vector<SUdevCard> CUdevCards::Enumerate()
{
    std::vector<SUdevCard> cards;
    std::unique_ptr<udev_enumerate, SEnumerateDeleter> enumerate(udev_enumerate_new(m_udev.get()));
    // Any failure while setting up the scan returns an empty list before m_reported is touched, so
    // the earlier reported set stays.
    if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "sound") < 0
        || udev_enumerate_add_match_sysname(enumerate.get(), "card*") < 0
        || udev_enumerate_scan_devices(enumerate.get()) < 0)
        return cards;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get()))
    {
        CDevicePtr device(udev_device_new_from_syspath(m_udev.get(), udev_list_entry_get_name(entry)));
        SUdevCard card;
        if (device && ReadCard(device.get(), card))
            cards.push_back(std::move(card));
    }
    // Sorting before the cut means the cards kept are those with the lowest numbers.
    std::sort(cards.begin(), cards.end(),
        [](const SUdevCard& a, const SUdevCard& b) { return a.number < b.number; });
    if (cards.size() > kMaxCards)
        cards.resize(kMaxCards);
    // The reported set is replaced whole: a card no longer listed loses its entry, so a later
    // `remove` for it is dropped rather than reported.
    m_reported.clear();
    for (const SUdevCard& card : cards)
        m_reported.emplace(card.sysPath, card.number);
    return cards;
}

int CUdevCards::MonitorFd() const
{
    return udev_monitor_get_fd(m_monitor.get());
}

std::vector<SCardChange> CUdevCards::ReadChanges()
{
    std::vector<SCardChange> changes;
    for (std::size_t i = 0; i < kMaxEventsPerRead; ++i) {
        // A null device means no event is pending on the non-blocking monitor, which ends this
        // round early.
        CDevicePtr device(udev_monitor_receive_device(m_monitor.get()));
        if (!device)
            break;
        SCardChange change;
        const std::string sysPath = Bounded(udev_device_get_syspath(device.get()));
        const auto reported = m_reported.find(sysPath);
        const bool removed = Equals(udev_device_get_action(device.get()), "remove");
        // A non-`remove` event of a device that fails ReadCard, such as a card not yet
        // initialised, takes the removal branch: Removed if it was reported, dropped otherwise.
        if (!removed && ReadCard(device.get(), change.card)) {
            if (reported != m_reported.end()) {
                change.change = ECardChange::Changed;
                // Keeps the number current, since a later Removed change can only take it from
                // this map.
                reported->second = change.card.number;
            } else if (m_reported.size() < kMaxCards) {
                change.change = ECardChange::Added;
                m_reported.emplace(sysPath, change.card.number);
            } else {
                // At the cap a new card's event is dropped, not queued; a later event of that card
                // can still add it once a slot is free.
                continue;
            }
        } else if (reported != m_reported.end()) {
            change.change = ECardChange::Removed;
            // Starts from a fresh SUdevCard so no field read by the failed ReadCard call above
            // leaks into the Removed change.
            change.card = SUdevCard();
            change.card.number = reported->second;
            change.card.sysPath = sysPath;
            m_reported.erase(reported);
        } else {
            continue;
        }
        changes.push_back(std::move(change));
    }
    return changes;
}

} // namespace usbd
