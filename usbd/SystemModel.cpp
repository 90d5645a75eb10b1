// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/SystemModel.h"

#include "platform/UniqueFd.h"
#include "service/InterfaceNodes.h"
#include "service/RecordText.h"
#include "service/Utf8.h"
#include "usbd/ChannelNames.h"
#include "usbd/Identity.h"
#include "usbd/Rates.h"
#include "usbd/SessionRules.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <set>
#include <utility>

namespace usbd {

namespace {

// HeadroomWrites multiplies the chosen mode by the clock rate over 1000. At 48000 Hz, mode 4 gives
// 4 * 48000 / 1000 = 192 samples.
constexpr std::uint32_t kStreamingModes[] = {1, 2, 4, 8, 12, 16};
// Used when PipeWire reports no clock.rate, both for the forced rate in fixed mode and for
// headroom.
constexpr std::uint32_t kFallbackRate = 48000;

// The first this many bytes of a file under /proc/asound, or nothing when it
// cannot be read: the card went away, or the file never existed.
std::optional<std::string> ReadProcFile(const std::string& path)
{
    // O_NOFOLLOW refuses a symbolic link as the last component, and O_CLOEXEC keeps the descriptor
    // from child processes.
    const plat::CUniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid())
        return std::nullopt;
    std::string text;
    char buffer[4096];
    // One read past the parser's limit is enough for it to refuse the text.
    while (text.size() <= kMaxStreamFileBytes) {
        const ssize_t n = read(fd.Get(), buffer, sizeof buffer);
        // Interrupted reads are retried; any other read error gives nothing rather than partial
        // text.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The kernel's folder of card `number` under `procAsound`.
std::string CardFolder(const std::string& procAsound, int number)
{
    return procAsound + "/card" + std::to_string(number);
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A name as a record shows it: UTF-8, cut at a character boundary.
std::string RecordName(std::string_view text)
{
    // The zero-filled buffer has the record's field size, so the returned string is exactly what
    // such a field would carry after CopyText.
    char field[zav::kNameFieldSize] {};
    svc::CopyText(field, svc::ValidUtf8(text));
    return field;
}

bool ValidName(const std::string& name)
{
    // Names must fit strictly inside the record's field and be valid UTF-8. The setters check this
    // before anything is stored.
    return name.size() < zav::kNameFieldSize && svc::IsValidUtf8(name);
}

// Only rates every present direction supports are kept. Playback {44100, 48000, 96000} and capture
// {48000, 96000} give {48000, 96000}. A single direction gives its own list; neither gives an
// empty one. set_intersection relies on SupportedRates returning sorted lists.
std::vector<std::uint32_t> CardRates(const SStreamFile& stream)
{
    std::vector<std::uint32_t> rates;
    bool first = true;
    for (const SStreamDirectionInfo* direction : {&stream.playback, &stream.capture}) {
        if (!direction->present)
            continue;
        const std::vector<std::uint32_t> own = SupportedRates(*direction);
        if (first) {
            rates = own;
            first = false;
            continue;
        }
        std::vector<std::uint32_t> common;
        std::set_intersection(rates.begin(), rates.end(), own.begin(), own.end(), std::back_inserter(common));
        rates = std::move(common);
    }
    return rates;
}

bool PowerOfTwo(std::uint32_t value)
{
    // value & (value - 1) clears the lowest set bit, so it is 0 only for a single set bit: 256 &
    // 255 is 0, while 96 & 95 is 64. Zero is excluded explicitly.
    return value != 0 && (value & (value - 1)) == 0;
}

} // namespace

CSystemModel::CSystemModel(SKeptState kept, std::string procAsound, std::string configHome)
    : m_kept(std::move(kept)), m_procAsound(std::move(procAsound)), m_configHome(std::move(configHome))
{
}

CSystemModel::~CSystemModel()
{
    // Before Start nothing was watched, and m_host is null.
    if (m_host == nullptr)
        return;
    for (const SCard& card : m_cards) {
        if (card.controls && card.controls->EventFd() >= 0)
            m_host->Unwatch(card.controls->EventFd());
    }
}

void CSystemModel::Start(svc::IServiceHost& host)
{
    // m_host must be set before Rescan, because Rescan's WatchControls registers each card's event
    // descriptor with it.
    m_host = &host;
    m_udev = std::make_unique<CUdevCards>();
    Rescan();
    m_host->Watch(m_udev->MonitorFd(), POLLIN, [this](short) {
        // udev events that report nothing changed skip the rescan and the notification.
        if (m_udev->ReadChanges().empty())
            return;
        Rescan();
        // Rules are rewritten after the rescan so they list the new set of cards; WriteRules does
        // nothing while PipeWire has no client object.
        WriteRules();
        m_host->Changed(svc::EChange::DeviceList);
    });
    m_pipeWire = std::make_unique<CPipeWireClient>(*this);
    m_host->Watch(m_pipeWire->Fd(), POLLIN, [this](short) { m_pipeWire->Dispatch(); });
}

void CSystemModel::Rescan()
{
    std::vector<SUdevCard> listed = m_udev->Enumerate();
    // Cards past kMaxCards are dropped in udev's enumeration order, before ranking is applied.
    if (listed.size() > kMaxCards)
        listed.resize(kMaxCards);
    std::vector<SCard> cards;
    std::set<std::uint32_t> taken;
    for (SUdevCard& udev : listed) {
        // A card is shared when it has no serial or when another listed card has the same vendor,
        // product and serial. count_if also counts the card itself, hence the > 1. Shared cards
        // take their bus path into the key and id.
        const bool shared = udev.serial.empty()
            || std::count_if(listed.begin(), listed.end(), [&](const SUdevCard& other) {
                   return other.vendorId == udev.vendorId && other.productId == udev.productId
                       && other.serial == udev.serial;
               }) > 1;
        const SUsbIdentity identity {{udev.vendorId, udev.productId}, udev.serial, udev.idPath};
        SCard card;
        card.key = IdentityKey(identity, shared);
        card.id = StableDeviceId(identity, shared);
        // On a collision within this scan the id moves up by one with kDeviceIdMark set, until
        // unused. Which of two colliding cards keeps the plain id depends on udev's order.
        while (!taken.insert(card.id).second)
            card.id = (card.id + 1) | kDeviceIdMark;
        card.serial = RecordName(udev.serial);
        // Shared cards append "@" and the bus path, so two cards with equal serials still get
        // distinct node names.
        card.nodeSerial = shared ? udev.serial + "@" + udev.idPath : udev.serial;
        // A card still at the same sysfs path keeps its controls object. Its old watch is removed
        // and then added again below.
        const auto kept = std::find_if(m_cards.begin(), m_cards.end(),
                                       [&](const SCard& old) { return old.udev.sysPath == udev.sysPath; });
        if (kept != m_cards.end())
            card.controls = std::move(kept->controls);
        card.udev = std::move(udev);
        const std::string product = card.udev.product.empty() ? card.udev.id : card.udev.product;
        // The kept record for this card's key, with the product string, or udev's id when the
        // product is empty, as its name.
        SKeptDevice& remembered = m_kept.See(card.key, RecordName(product));
        if (const std::optional<SStreamFile> stream = ReadStream(card)) {
            card.rates = CardRates(*stream);
            for (const auto& [direction, channels] : {std::pair {EStreamDirection::kCapture, &card.inputs},
                                                      std::pair {EStreamDirection::kPlayback, &card.outputs}}) {
                const SAltset* widest = WidestAltset(stream->Direction(direction));
                if (widest == nullptr)
                    continue;
                const std::vector<std::string> names =
                    HardwareChannelNames(direction, widest->channels, widest->channelMap);
                for (std::size_t i = 0; i < names.size(); ++i) {
                    const auto index = static_cast<std::uint32_t>(i);
                    // The top 20 bits come from the card id, bit 11 marks capture, and the low
                    // bits are the index. Card id 0x12345000, capture channel 2, gives 0x12345802.
                    // A zero or taken id is moved up like card ids.
                    std::uint32_t id = (card.id & 0xFFFFF000u)
                        | (direction == EStreamDirection::kCapture ? 0x800u : 0u) | index;
                    while (id == 0 || !taken.insert(id).second)
                        id = (id + 1) | kDeviceIdMark;
                    channels->push_back({id, RecordName(names[i])});
                }
                std::vector<std::string>& keptNames =
                    direction == EStreamDirection::kCapture ? remembered.inputs : remembered.outputs;
                // Only channels beyond the kept list get their hardware name as the kept name, so
                // user names survive rescans. Kept lists are always at least as long as the card's
                // channel lists, which ChannelProperties relies on.
                for (std::size_t i = keptNames.size(); i < channels->size(); ++i)
                    keptNames.push_back((*channels)[i].hardwareName);
            }
            // The playback altset in use decides ClockMaster: an asynchronous endpoint runs on the
            // device's own clock.
            const SAltset* playing = AltsetInUse(stream->playback);
            card.playbackAsync = playing != nullptr && playing->syncType == ESyncType::kAsync;
        }
        cards.push_back(std::move(card));
    }
    // Every old watch is removed before m_cards is replaced. The controls moved into new cards are
    // then watched again in the loop below.
    for (SCard& old : m_cards) {
        if (old.controls && old.controls->EventFd() >= 0)
            m_host->Unwatch(old.controls->EventFd());
    }
    m_cards = std::move(cards);
    for (SCard& card : m_cards) {
        // Every card ends the rescan with a controls object, which SynchModeInfo and
        // SetClockSource dereference without checking.
        if (!card.controls)
            card.controls = std::make_unique<CCardControls>(card.udev.number);
        WatchControls(card);
    }
    // Sorting last keeps m_cards in ranking order for DeviceList, ChannelList, ClockMaster,
    // DefaultWrites and the rules.
    SortByRanking();
}

void CSystemModel::WatchControls(SCard& card)
{
    CCardControls* controls = card.controls.get();
    if (controls->EventFd() < 0)
        return;
    // Captures the controls pointer. Rescan and the destructor remove the watch before the card
    // and its controls can go away.
    m_host->Watch(controls->EventFd(), POLLIN, [this, controls](short) {
        if (controls->DrainEvents())
            m_host->Changed(svc::EChange::Streaming);
    });
}

void CSystemModel::SortByRanking()
{
    // Ties keep the cards' previous order.
    std::stable_sort(m_cards.begin(), m_cards.end(),
                     [this](const SCard& a, const SCard& b) { return Kept(a).ranking < Kept(b).ranking; });
}

const CSystemModel::SCard* CSystemModel::FindCard(std::uint32_t id) const
{
    const auto found = std::find_if(m_cards.begin(), m_cards.end(), [id](const SCard& card) { return card.id == id; });
    return found == m_cards.end() ? nullptr : &*found;
}

CSystemModel::SCard* CSystemModel::FindCard(std::uint32_t id)
{
    // Reuses the const search; the card it returns belongs to m_cards, which is not const in this
    // overload.
    return const_cast<SCard*>(std::as_const(*this).FindCard(id));
}

const SKeptDevice& CSystemModel::Kept(const SCard& card) const
{
    // at() throws for a key with no kept record instead of creating an empty one.
    return m_kept.devices.at(card.key);
}

std::optional<SStreamFile> CSystemModel::ReadStream(const SCard& card) const
{
    // Only the card's first stream file is read, and it is read afresh on every call.
    const std::optional<std::string> text =
        ReadProcFile(CardFolder(m_procAsound, card.udev.number) + "/stream0");
    if (!text)
        return std::nullopt;
    return ParseStreamFile(*text);
}

bool CSystemModel::AnyStreamRunning() const
{
    for (const SCard& card : m_cards) {
        const std::optional<SStreamFile> stream = ReadStream(card);
        if (stream
            && (stream->playback.status == EStreamStatus::kRunning || stream->capture.status == EStreamStatus::kRunning))
            return true;
    }
    return false;
}

std::vector<std::uint32_t> CSystemModel::Offered() const
{
    std::vector<std::vector<std::uint32_t>> byRanking;
    for (const SCard& card : m_cards)
        byRanking.push_back(card.rates);
    // Passes one rate list per card in ranking order; OfferedRates decides how lists are combined.
    return OfferedRates(byRanking);
}

std::vector<const SPwObject*> CSystemModel::NodesOf(const SCard& card) const
{
    std::vector<const SPwObject*> nodes;
    if (!m_pipeWire)
        return nodes;
    for (const auto& [id, node] : m_pipeWire->Nodes()) {
        // Nodes are matched to cards by ALSA card number only.
        if (node.alsaCard && *node.alsaCard == static_cast<std::uint32_t>(card.udev.number))
            nodes.push_back(&node);
    }
    return nodes;
}

bool CSystemModel::ServiceDrivesGraph() const
{
    for (const SCard& card : m_cards) {
        for (const SPwObject* node : NodesOf(card)) {
            if (node->state == ENodeState::Running)
                return true;
        }
    }
    return false;
}

std::uint32_t CSystemModel::DriverInfo(_ZAV_USB_DRIVER_INFO& info)
{
    info.InterfaceVersionMajor = 3;
    info.InterfaceVersionMinor = 1;
    info.DriverVersionMajor = MERLOX_VERSION_MAJOR;
    info.DriverVersionMinor = MERLOX_VERSION_MINOR;
    info.DriverVersionBuild = 0;
    const std::optional<SPwVersion> version = m_pipeWire ? m_pipeWire->ServerVersion() : std::nullopt;
    // Each PipeWire version part is clamped to fit a byte, so 300 is reported as 255.
    const auto byte = [](std::uint32_t value) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(value, 255)); };
    info.Reserved = version ? zav::DriverIdentity(zav::EDriverKind::LinuxService, byte(version->major),
                                                  byte(version->minor), byte(version->micro))
                            : zav::DriverIdentity(zav::EDriverKind::LinuxService);
    return ERROR_SUCCESS;
}

std::uint32_t CSystemModel::DeviceList(_ZAV_USB_DEVICE_LIST& list)
{
    for (const SCard& card : m_cards) {
        // Counting continues from the record's DeviceCount, and cards past kMaxDevices, the lowest
        // ranked, are left out.
        if (list.DeviceCount < zav::kMaxDevices)
            list.DeviceIds[list.DeviceCount++] = card.id;
    }
    return ERROR_SUCCESS;
}

std::uint32_t CSystemModel::ChannelList(_ZAV_USB_CHANNEL_LIST& list)
{
    // Channels go in ranking order: the lowest-ranked devices' are cut first.
    for (const SCard& card : m_cards) {
        for (const SChannel& channel : card.inputs) {
            if (list.InputChannelCount < zav::kMaxChannels)
                list.InputChannelIds[list.InputChannelCount++] = channel.id;
        }
        for (const SChannel& channel : card.outputs) {
            if (list.OutputChannelCount < zav::kMaxChannels)
                list.OutputChannelIds[list.OutputChannelCount++] = channel.id;
        }
    }
    return ERROR_SUCCESS;
}

std::uint32_t CSystemModel::DeviceProperties(std::uint32_t deviceId, _ZAV_USB_DEVICE_PROPERTIES& properties)
{
    const SCard* card = FindCard(deviceId);
    if (card == nullptr)
        return ERROR_DEVICE_NOT_CONNECTED;
    properties.DeviceId = card->id;
    properties.Ranking = Kept(*card).ranking;
    // Name and ranking come from the kept state, the serial from udev as cut by RecordName.
    svc::CopyText(properties.DeviceName, Kept(*card).name);
    svc::CopyText(properties.SerialNumber, card->serial);
    return ERROR_SUCCESS;
}

std::uint32_t CSystemModel::ChannelProperties(std::uint32_t channelId, _ZAV_USB_CHANNEL_PROPERTIES& properties)
{
    for (const SCard& card : m_cards) {
        for (const auto& [channels, names] : {std::pair {&card.inputs, &Kept(card).inputs},
                                              std::pair {&card.outputs, &Kept(card).outputs}}) {
            for (std::size_t i = 0; i < channels->size(); ++i) {
                if ((*channels)[i].id != channelId)
                    continue;
                properties.ChannelId = channelId;
                properties.DeviceId = card.id;
                svc::CopyText(properties.HardwareName, (*channels)[i].hardwareName);
                // Index i is valid in the kept names because Rescan extends them to at least the
                // channel count.
                svc::CopyText(properties.ChannelName, (*names)[i]);
                return ERROR_SUCCESS;
            }
        }
    }
    return ERROR_DEVICE_NOT_CONNECTED;
}

std::uint32_t CSystemModel::SynchModeInfo(std::uint32_t deviceId, _ZAV_USB_DEVICE_SYNCH_MODE_INFO& info)
{
    const SCard* card = FindCard(deviceId);
    if (card == nullptr)
        return ERROR_DEVICE_NOT_CONNECTED;
    info.DeviceId = card->id;
    // A source is type 1 when udev's clockKinds marks that index External; indices beyond that
    // list count as 0.
    const auto kind = [card](std::size_t index) {
        return index < card->udev.clockKinds.size() && card->udev.clockKinds[index] == EClockKind::External ? 1u : 0u;
    };
    SClockSelector selector;
    if (card->controls->HasSelector()) {
        const std::uint32_t status = card->controls->Read(selector);
        if (status != ERROR_SUCCESS)
            return status;
    } else {
        // Without a selector the card has the one clock it runs on.
        selector.sources.push_back({kind(0) == 1 ? "External" : "Internal", std::nullopt});
    }
    // Source ids are one-based (index 0 is id 1); SetClockSource subtracts one before selecting.
    // SourceCount is counted up from the record's own value.
    for (std::size_t i = 0; i < selector.sources.size() && i < zav::kMaxClockSources; ++i) {
        _ZAV_USB_CLOCK_SOURCE& entry = info.Sources[info.SourceCount++];
        entry.SourceType = kind(i);
        entry.SourceId = static_cast<std::uint32_t>(i + 1);
        svc::CopyText(entry.SourceName, RecordName(selector.sources[i].name));
        // When the selector's current index is not among those listed, CurrentSource keeps
        // whatever the caller put there.
        if (i == selector.current)
            info.CurrentSource = entry;
    }
    return ERROR_SUCCESS;
}

std::uint32_t CSystemModel::StreamInfo(std::uint32_t deviceId, _ZAV_USB_STREAM_INFO& info)
{
    const SCard* card = FindCard(deviceId);
    if (card == nullptr)
        return ERROR_DEVICE_NOT_CONNECTED;
    const std::optional<SStreamFile> stream = ReadStream(*card);
    if (!stream) {
        // A card without PCM streams (a MIDI-only one) has no stream file and
        // so no plugs; a card whose whole folder is gone has been unplugged.
        return IsFolder(CardFolder(m_procAsound, card->udev.number)) ? ERROR_SUCCESS : ERROR_DEVICE_NOT_CONNECTED;
    }
    bool failed[2] = {false, false}; // playback, capture
    for (const SPwObject* node : NodesOf(*card)) {
        if (node->state == ENodeState::Error)
            failed[node->mediaClass.find("Source") != std::string::npos ? 1 : 0] = true;
    }
    const auto fill = [](_ZAV_USB_PLUG_INFO& plug, const SStreamDirectionInfo& direction, const SEndpoint* endpoint,
                         bool nodeFailed) {
        if (!direction.present)
            return;
        const std::vector<std::uint32_t> rates = SupportedRates(direction);
        // Rates are filled even for directions not running. Only state, stream number and current
        // rate depend on the status.
        svc::FillRates(plug.SamplingRateCount, plug.SamplingRates, rates);
        // A failed node outranks a running status: the plug reports failure even while the kernel
        // says Running.
        if (nodeFailed) {
            plug.PlugState = zav::kPlugStateFailed;
            plug.PlugStatus = ZAV_USB_STATUS_START_STREAMING_FAILED;
        } else if (direction.status == EStreamStatus::kRunning && direction.running) {
            plug.PlugState = zav::kPlugStateConnected;
            plug.StreamNumber = endpoint != nullptr ? endpoint->number : 0;
            // The measured frequency drifts from the nominal one, so NearestRate maps it onto the
            // direction's supported rates.
            plug.CurrentSamplingRate = NearestRate(rates, direction.running->momentaryFreqHz);
        }
    };
    for (const auto& [plug, direction, failedNode] :
         {std::tuple {&info.AudioOutPlug, &stream->playback, failed[0]},
          std::tuple {&info.AudioInPlug, &stream->capture, failed[1]}}) {
        const SAltset* altset = AltsetInUse(*direction);
        fill(*plug, *direction, altset != nullptr && altset->dataEndpoint ? &*altset->dataEndpoint : nullptr,
             failedNode);
        // The sync endpoint fills the plug matching its own direction and is never marked failed.
        // Two directions with same-direction sync endpoints write the same plug, the capture one
        // last.
        if (altset != nullptr && altset->syncEndpoint)
            fill(altset->syncEndpoint->in ? info.SynchInPlug : info.SynchOutPlug, *direction,
                 &*altset->syncEndpoint, false);
    }
    return ERROR_SUCCESS;
}

std::uint32_t CSystemModel::SamplingRateInfo(_ZAV_USB_SAMPLING_RATE_INFO& info)
{
    if (!m_pipeWire || !m_pipeWire->Connected())
        return ERROR_NOT_READY;
    const std::optional<SPwClock> clock = m_pipeWire->LastClock();
    const std::uint32_t forced = m_pipeWire->SettingNumber("clock.force-rate").value_or(0);
    // The live clock counts only while a served node runs; otherwise the forced rate, then the
    // configured one.
    if (ServiceDrivesGraph() && clock)
        info.CurrentSamplingRate = clock->rate;
    else
        info.CurrentSamplingRate = forced != 0 ? forced : m_pipeWire->SettingNumber("clock.rate").value_or(0);
    svc::FillRates(info.SamplingRateCount, info.SamplingRates, Offered());
    return ERROR_SUCCESS;
}

std::uint32_t CSystemModel::AsioNameMode(std::uint32_t& mode)
{
    mode = m_kept.asioNameMode;
    return ERROR_SUCCESS;
}

std::uint32_t CSystemModel::ClockMaster(std::uint32_t& master)
{
    master = !m_cards.empty() && m_cards.front().playbackAsync ? 1 : 0;
    return ERROR_SUCCESS;
}

std::uint32_t CSystemModel::SamplingRateMode(std::uint32_t& mode)
{
    mode = m_kept.samplingRateMode;
    return ERROR_SUCCESS;
}

std::uint32_t CSystemModel::StreamingMode(std::uint32_t& mode)
{
    mode = m_kept.streamingMode;
    return ERROR_SUCCESS;
}

std::uint32_t CSystemModel::AsioBufferSize(std::uint32_t& size)
{
    if (!m_pipeWire || !m_pipeWire->Connected())
        return ERROR_NOT_READY;
    const std::optional<SPwClock> clock = m_pipeWire->LastClock();
    const std::uint32_t forced = m_pipeWire->SettingNumber("clock.force-quantum").value_or(0);
    if (ServiceDrivesGraph() && clock)
        size = static_cast<std::uint32_t>(std::min<std::uint64_t>(clock->quantum, 0xFFFFFFFFu));
    else
        size = forced != 0 ? forced : m_pipeWire->SettingNumber("clock.quantum").value_or(0);
    return ERROR_SUCCESS;
}

std::uint32_t CSystemModel::DropOutCount(std::uint32_t& count)
{
    count = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_pipeWire ? m_pipeWire->DropOuts() : 0, 0xFFFFFFFFu));
    return ERROR_SUCCESS;
}

svc::SOutcome CSystemModel::Apply(svc::EChange change, const std::vector<Write>& writes)
{
    // Shared by every completion so the writes can finish in any order, before or after Apply
    // returns.
    struct SState {
        std::size_t left = 0;
        std::uint32_t status = ERROR_SUCCESS;
        bool returned = false;
        std::uint64_t ticket = 0;
        svc::EChange change = svc::EChange::None;
    };
    // With no writes there is nothing to wait for: success at once with the given change.
    if (writes.empty())
        return {ERROR_SUCCESS, change, 0};
    const auto state = std::make_shared<SState>();
    state->left = writes.size();
    state->ticket = ++m_nextTicket;
    state->change = change;
    for (const Write& write : writes) {
        write([this, state](std::uint32_t status) {
            // The first failure is kept; later statuses, success or not, do not replace it.
            if (state->status == ERROR_SUCCESS)
                state->status = status;
            // Completions that arrive while Apply is still running only count down. Once Apply has
            // returned, the last one reports through Complete with the ticket.
            if (--state->left == 0 && state->returned)
                m_host->Complete(state->ticket, {state->status, state->change, state->ticket});
        });
    }
    // Set after every write has started, so synchronous completions never call Complete. If all
    // finished, the result is returned directly with ticket 0, and a failure drops the change.
    state->returned = true;
    if (state->left == 0)
        return {state->status, state->status == ERROR_SUCCESS ? change : svc::EChange::None, 0};
    return {ERROR_IO_PENDING, change, state->ticket};
}

std::vector<CSystemModel::Write> CSystemModel::RateWrites() const
{
    CPipeWireClient* pipeWire = m_pipeWire.get();
    // Mode 0 forces one rate: the kept rate, else PipeWire's clock.rate, else 48000. Mode 1
    // releases the force and allows the offered rates, when there are any.
    if (m_kept.samplingRateMode == 0) {
        std::uint32_t rate = m_kept.samplingRate;
        if (rate == 0)
            rate = pipeWire->SettingNumber("clock.rate").value_or(kFallbackRate);
        return {[pipeWire, rate](CPipeWireClient::CompletionFn done) { pipeWire->SetForceRate(rate, std::move(done)); }};
    }
    std::vector<Write> writes {
        [pipeWire](CPipeWireClient::CompletionFn done) { pipeWire->SetForceRate(0, std::move(done)); }};
    const std::vector<std::uint32_t> rates = Offered();
    if (!rates.empty()) {
        writes.push_back([pipeWire, rates](CPipeWireClient::CompletionFn done) {
            pipeWire->SetAllowedRates(rates, std::move(done));
        });
    }
    return writes;
}

std::vector<CSystemModel::Write> CSystemModel::HeadroomWrites(bool all)
{
    std::vector<Write> writes;
    if (!m_pipeWire || !m_pipeWire->Connected())
        return writes;
    CPipeWireClient* pipeWire = m_pipeWire.get();
    const std::uint32_t rate = pipeWire->SettingNumber("clock.rate").value_or(kFallbackRate);
    // The 64-bit product keeps large rates from overflowing. Mode 16 at 192000 Hz gives 3072
    // samples.
    const std::uint32_t samples = static_cast<std::uint32_t>(std::uint64_t {m_kept.streamingMode} * rate / 1000);
    for (const SCard& card : m_cards) {
        for (const SPwObject* node : NodesOf(card)) {
            const auto sent = m_headroomSent.find(node->id);
            // Unless `all`, nodes that were already sent this exact value are skipped.
            // m_headroomSent records the value per node id before the write runs.
            if (!all && sent != m_headroomSent.end() && sent->second == samples)
                continue;
            m_headroomSent[node->id] = samples;
            const std::uint32_t id = node->id;
            writes.push_back([pipeWire, id, samples](CPipeWireClient::CompletionFn done) {
                pipeWire->SetNodeHeadroom(id, samples, std::move(done));
            });
        }
    }
    return writes;
}

std::vector<CSystemModel::Write> CSystemModel::DefaultWrites() const
{
    std::vector<Write> writes;
    if (m_cards.empty() || !m_pipeWire || !m_pipeWire->Connected())
        return writes;
    // The default follows the ranking only once it orders every device:
    // a ranking applied device by device switches it once.
    std::set<std::uint32_t> rankings;
    for (const SCard& card : m_cards)
        rankings.insert(Kept(card).ranking);
    if (rankings.size() != m_cards.size())
        return writes;
    CPipeWireClient* pipeWire = m_pipeWire.get();
    // Only the top-ranked card's nodes become defaults, and only those whose media class is
    // exactly Audio/Sink or Audio/Source.
    for (const SPwObject* node : NodesOf(m_cards.front())) {
        const bool sink = node->mediaClass == "Audio/Sink";
        const bool source = node->mediaClass == "Audio/Source";
        if (!sink && !source)
            continue;
        const EDefaultDirection direction = sink ? EDefaultDirection::Sink : EDefaultDirection::Source;
        // The name is copied into the write, since the node object may change before the write
        // runs.
        const std::string name = node->name;
        writes.push_back([pipeWire, direction, name](CPipeWireClient::CompletionFn done) {
            pipeWire->SetDefaultNode(direction, name, std::move(done));
        });
    }
    return writes;
}

svc::SOutcome CSystemModel::SetDeviceProperties(std::uint32_t deviceId, std::uint32_t ranking, const std::string& name)
{
    SCard* card = FindCard(deviceId);
    if (card == nullptr)
        return {ERROR_DEVICE_NOT_CONNECTED};
    // The card is looked up first, so an unknown device reports not connected even when the name
    // is also bad.
    if (!ValidName(name))
        return {ERROR_INVALID_PARAMETER};
    SKeptDevice& kept = m_kept.devices.at(card->key);
    kept.name = name;
    kept.ranking = ranking;
    // Order matters: the re-sort puts the card in place before the rules and the new default are
    // taken from the top.
    SortByRanking();
    WriteRules();
    return Apply(svc::EChange::Settings, DefaultWrites());
}

svc::SOutcome CSystemModel::SetChannelName(std::uint32_t channelId, const std::string& name)
{
    for (const SCard& card : m_cards) {
        SKeptDevice& kept = m_kept.devices.at(card.key);
        for (const auto& [channels, names] :
             {std::pair {&card.inputs, &kept.inputs}, std::pair {&card.outputs, &kept.outputs}}) {
            for (std::size_t i = 0; i < channels->size(); ++i) {
                if ((*channels)[i].id != channelId)
                    continue;
                // The name is checked only once the channel is found, so an unknown channel
                // reports not connected for any name.
                if (!ValidName(name))
                    return {ERROR_INVALID_PARAMETER};
                (*names)[i] = name;
                // Only the kept name changes; no rules file or PipeWire write is made for channel
                // names.
                return {ERROR_SUCCESS, svc::EChange::Settings};
            }
        }
    }
    return {ERROR_DEVICE_NOT_CONNECTED};
}

svc::SOutcome CSystemModel::SetClockSource(std::uint32_t deviceId, std::uint32_t /*sourceType*/, std::uint32_t sourceId)
{
    SCard* card = FindCard(deviceId);
    if (card == nullptr)
        return {ERROR_DEVICE_NOT_CONNECTED};
    _ZAV_USB_DEVICE_SYNCH_MODE_INFO info {};
    const std::uint32_t status = SynchModeInfo(deviceId, info);
    if (status != ERROR_SUCCESS)
        return {status};
    // The source in use is selected without touching the hardware, even
    // while the card streams: the panel sends every device's selection.
    if (sourceId == info.CurrentSource.SourceId)
        return {ERROR_SUCCESS};
    // Valid ids run from 1 to SourceCount, as numbered by SynchModeInfo.
    if (sourceId == 0 || sourceId > info.SourceCount)
        return {ERROR_INVALID_PARAMETER};
    const std::optional<SStreamFile> stream = ReadStream(*card);
    // Switching is refused while either direction of this card runs, and only after the request
    // proved valid.
    if (stream
        && (stream->playback.status == EStreamStatus::kRunning || stream->capture.status == EStreamStatus::kRunning))
        return {ZAV_USB_STATUS_STREAMING_ACTIVE};
    // Converts the one-based source id to the selector's zero-based index.
    const std::uint32_t selected = card->controls->Select(sourceId - 1);
    return {selected, selected == ERROR_SUCCESS ? svc::EChange::Streaming : svc::EChange::None};
}

svc::SOutcome CSystemModel::SetAsioNameMode(std::uint32_t mode)
{
    if (mode > 1)
        return {ERROR_INVALID_PARAMETER};
    m_kept.asioNameMode = mode;
    return {ERROR_SUCCESS, svc::EChange::Settings};
}

svc::SOutcome CSystemModel::SetClockMaster(std::uint32_t master)
{
    std::uint32_t current = 0;
    // Succeeds only for the value ClockMaster already reports, derived from the top card's
    // playback endpoint.
    ClockMaster(current);
    // Which side clocks the stream is the device's own design: nothing
    // here can switch it.
    return {master == current ? ERROR_SUCCESS : ERROR_NOT_SUPPORTED};
}

svc::SOutcome CSystemModel::SetSamplingRateMode(std::uint32_t mode)
{
    if (mode > 1)
        return {ERROR_INVALID_PARAMETER};
    // Connection is checked before the kept mode changes, so a refused call leaves the mode as it
    // was.
    if (!m_pipeWire || !m_pipeWire->Connected())
        return {ERROR_NOT_READY};
    m_kept.samplingRateMode = mode;
    return Apply(svc::EChange::Settings, RateWrites());
}

svc::SOutcome CSystemModel::SetSamplingRate(std::uint32_t rate)
{
    const std::vector<std::uint32_t> offered = Offered();
    if (std::find(offered.begin(), offered.end(), rate) == offered.end())
        return {ERROR_INVALID_PARAMETER};
    // The kept rate changes only once the rate is offered, nothing streams and PipeWire is
    // connected. In mode 1 it is only kept for a later switch to mode 0.
    if (AnyStreamRunning())
        return {ZAV_USB_STATUS_STREAMING_ACTIVE};
    if (!m_pipeWire || !m_pipeWire->Connected())
        return {ERROR_NOT_READY};
    m_kept.samplingRate = rate;
    if (m_kept.samplingRateMode != 0)
        return {ERROR_SUCCESS, svc::EChange::Settings};
    return Apply(svc::EChange::Settings, RateWrites());
}

svc::SOutcome CSystemModel::SetStreamingMode(std::uint32_t mode)
{
    // Only the values in kStreamingModes are accepted.
    if (std::find(std::begin(kStreamingModes), std::end(kStreamingModes), mode) == std::end(kStreamingModes))
        return {ERROR_INVALID_PARAMETER};
    m_kept.streamingMode = mode;
    return Apply(svc::EChange::Settings, HeadroomWrites(false));
}

svc::SOutcome CSystemModel::SetAsioBufferSize(std::uint32_t size)
{
    if (!m_pipeWire || !m_pipeWire->Connected())
        return {ERROR_NOT_READY};
    // A size PipeWire would change is refused rather than reported as set.
    const std::uint32_t low = m_pipeWire->SettingNumber("clock.min-quantum").value_or(1);
    const std::uint32_t high = m_pipeWire->SettingNumber("clock.max-quantum").value_or(8192);
    // With the defaults, 96 is refused for not being a power of two; 32 is refused when
    // clock.min-quantum is 64.
    if (!PowerOfTwo(size) || size < low || size > high)
        return {ERROR_INVALID_PARAMETER};
    // Kept before PipeWire confirms; OnConnected sends it again after a reconnect.
    m_kept.asioBufferSize = size;
    CPipeWireClient* pipeWire = m_pipeWire.get();
    return Apply(svc::EChange::Settings, {[pipeWire, size](CPipeWireClient::CompletionFn done) {
                     pipeWire->SetForceQuantum(size, std::move(done));
                 }});
}

std::vector<std::string> CSystemModel::InterfaceNodes() const
{
    std::vector<std::string> names;
    for (const SCard& card : m_cards)
        names.push_back(svc::CInterfaceNodes::NodeName(card.udev.vendorId, card.udev.productId, card.nodeSerial));
    return names;
}

void CSystemModel::OnConnected()
{
    CPipeWireClient* pipeWire = m_pipeWire.get();
    // What another program forced before the service came is adopted where
    // the user kept nothing of their own, never released.
    bool adopted = false;
    // A forced rate is adopted only when the user was not already fixing a rate. It then becomes
    // mode 0 with that rate.
    const std::uint32_t forcedRate = pipeWire->SettingNumber("clock.force-rate").value_or(0);
    if (forcedRate != 0 && m_kept.samplingRateMode != 0) {
        m_kept.samplingRateMode = 0;
        m_kept.samplingRate = forcedRate;
        adopted = true;
    }
    const std::uint32_t forcedQuantum = pipeWire->SettingNumber("clock.force-quantum").value_or(0);
    // A forced quantum is adopted only when the user kept no size (0).
    if (forcedQuantum != 0 && m_kept.asioBufferSize == 0) {
        m_kept.asioBufferSize = forcedQuantum;
        adopted = true;
    }
    // Every kept setting is pushed again: rate policy, quantum (0 when none is kept), headroom for
    // every node, and the defaults. Their completions are ignored.
    std::vector<Write> writes = RateWrites();
    const std::uint32_t quantum = m_kept.asioBufferSize;
    writes.push_back([pipeWire, quantum](CPipeWireClient::CompletionFn done) {
        pipeWire->SetForceQuantum(quantum, std::move(done));
    });
    // Cleared so that the full headroom pass records fresh values for this connection's nodes.
    m_headroomSent.clear();
    for (Write& write : HeadroomWrites(true))
        writes.push_back(std::move(write));
    for (Write& write : DefaultWrites())
        writes.push_back(std::move(write));
    for (const Write& write : writes)
        write([](std::uint32_t) {});
    // Set after the writes are issued; from here on OnSettingChanged treats changes as another
    // program's.
    m_applied = true;
    // Settings is reported when something was adopted, so clients reread the settings as well as
    // the stream state.
    m_host->Changed(adopted ? svc::EChange::Settings : svc::EChange::Streaming);
}

void CSystemModel::OnSettingChanged(const std::string& key)
{
    // Values read before the kept ones went out are the daemon's defaults,
    // never the user's: only later changes are another program's.
    if (!m_applied)
        return;
    const std::uint32_t value = m_pipeWire->SettingNumber(key).value_or(0);
    bool adopted = false;
    if (key == "clock.force-rate") {
        // A force-rate of 0 means mode 1, released. Another program forcing 96000 while the kept
        // mode is 1 gives mode 0, rate 96000, adopted. Releasing keeps the last rate. The
        // service's own writes match the kept values and adopt nothing.
        const std::uint32_t mode = value == 0 ? 1 : 0;
        adopted = mode != m_kept.samplingRateMode || (value != 0 && value != m_kept.samplingRate);
        m_kept.samplingRateMode = mode;
        if (value != 0)
            m_kept.samplingRate = value;
    } else if (key == "clock.force-quantum") {
        adopted = value != m_kept.asioBufferSize;
        // A released quantum is kept as 0, meaning no size of the user's own.
        m_kept.asioBufferSize = value;
    }
    m_host->Changed(adopted ? svc::EChange::Settings : svc::EChange::Streaming);
}

void CSystemModel::OnDefaultChanged(const std::string& /*key*/)
{
    m_host->Changed(svc::EChange::Streaming);
}

void CSystemModel::OnNodeStateChanged(const SPwObject& node)
{
    if (!node.alsaCard)
        return;
    // The profiler is switched only when the drive state changes, on while any served node runs.
    const bool drives = ServiceDrivesGraph();
    if (drives != m_profiling) {
        m_profiling = drives;
        m_pipeWire->EnableProfiler(drives);
    }
    m_host->Changed(svc::EChange::Streaming);
}

void CSystemModel::WriteRules()
{
    if (m_configHome.empty() || !m_pipeWire)
        return;
    ESessionManager version = ESessionManager::Unknown;
    // Of all clients detected as WirePlumber, the last in Clients() order decides the version.
    for (const auto& [id, client] : m_pipeWire->Clients()) {
        if (const ESessionManager found = DetectSessionManager(client); found != ESessionManager::Unknown)
            version = found;
    }
    if (version == ESessionManager::Unknown)
        return;
    std::vector<SSessionDevice> devices;
    for (const SCard& card : m_cards) {
        devices.push_back({card.udev.idPath, card.udev.busId, card.udev.udevSerial, card.udev.serial,
                           card.udev.vendorId, card.udev.productId, Kept(card).name, Kept(card).ranking});
    }
    // The Lua text, tagged with the version, stands for the rules in either format, so an
    // unchanged set of devices is not written again.
    const std::string written = std::to_string(static_cast<int>(version)) + "\n" + SessionRulesLua(devices);
    if (written == m_rulesWritten)
        return;
    // Only a successful write updates the memo, so a failed one is retried on the next call.
    if (WriteSessionRules(version, m_configHome, devices))
        m_rulesWritten = written;
    else
        std::cerr << "merlox-usbd: cannot write the session manager's rules: " << std::strerror(errno) << '\n';
}

void CSystemModel::OnObjectsChanged()
{
    // The session manager's client may appear later than the cards, so every object change tries
    // the rules; unchanged ones are skipped.
    WriteRules();
    std::vector<std::uint32_t> nodes;
    for (const SCard& card : m_cards) {
        for (const SPwObject* node : NodesOf(card))
            nodes.push_back(node->id);
    }
    // Nothing is sent or reported unless the set of served node ids changed.
    if (nodes == m_cardNodes)
        return;
    m_cardNodes = nodes;
    // Before OnConnected has run, headroom waits for its full pass; afterwards only new nodes, or
    // nodes with changed values, get writes.
    if (m_applied) {
        for (const Write& write : HeadroomWrites(false))
            write([](std::uint32_t) {});
    }
    m_host->Changed(svc::EChange::Streaming);
}

std::string CSystemModel::StatePicture() const
{
    nlohmann::json picture = {{"pipewire", {{"connected", m_pipeWire && m_pipeWire->Connected()}}},
                              {"devices", nlohmann::json::array()}};
    if (m_pipeWire && m_pipeWire->Connected()) {
        // Only settings PipeWire has reported appear in the picture.
        for (const char* key : {"clock.rate", "clock.quantum", "clock.force-rate", "clock.force-quantum"}) {
            if (const std::optional<std::uint32_t> value = m_pipeWire->SettingNumber(key))
                picture["pipewire"][key] = *value;
        }
    }
    for (const SCard& card : m_cards) {
        picture["devices"].push_back({{"id", card.id},
                                      {"card", card.udev.number},
                                      {"key", card.key},
                                      {"name", Kept(card).name},
                                      {"serial", card.serial},
                                      {"ranking", Kept(card).ranking},
                                      {"inputs", card.inputs.size()},
                                      {"outputs", card.outputs.size()},
                                      {"rates", card.rates}});
    }
    picture["dropOuts"] = m_pipeWire ? m_pipeWire->DropOuts() : 0;
    // Invalid UTF-8 in names is replaced rather than making dump throw.
    return picture.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace usbd
