// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux driver service's device model: the USB sound cards udev lists,
// their channels and rates from the kernel's stream files, their clock
// selectors through ALSA, and the graph's rate, quantum, default devices and
// drop-outs through PipeWire. The user's names, ranking and settings are kept
// in the state file and applied to PipeWire whenever it (re)appears.
#pragma once

#include "service/DeviceModel.h"
#include "usbd/CardControls.h"
#include "usbd/KeptState.h"
#include "usbd/PipeWireClient.h"
#include "usbd/SessionRulesFile.h"
#include "usbd/StreamFile.h"
#include "usbd/UdevCards.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace usbd {

class CSystemModel final : public svc::IDeviceModel, public IPipeWireObserver {
public:
    // Cards beyond this many are not served.
    static constexpr std::size_t kMaxCards = 64;

    // `procAsound` is the folder of the kernel's card files (/proc/asound);
    // the session manager's rules go under `configHome` ($XDG_CONFIG_HOME),
    // none when it is empty.
    CSystemModel(SKeptState kept, std::string procAsound, std::string configHome);
    ~CSystemModel() override;

    // Lists the cards and joins the service's loop with udev's monitor,
    // PipeWire and the cards' control events. Throws std::runtime_error
    // when udev cannot be read.
    void Start(svc::IServiceHost& host);
    // The `state` command's picture: the cards and what PipeWire says.
    std::string StatePicture() const;

    std::uint32_t DriverInfo(_ZAV_USB_DRIVER_INFO& info) override;
    std::uint32_t DeviceList(_ZAV_USB_DEVICE_LIST& list) override;
    std::uint32_t ChannelList(_ZAV_USB_CHANNEL_LIST& list) override;
    std::uint32_t DeviceProperties(std::uint32_t deviceId, _ZAV_USB_DEVICE_PROPERTIES& properties) override;
    std::uint32_t ChannelProperties(std::uint32_t channelId, _ZAV_USB_CHANNEL_PROPERTIES& properties) override;
    std::uint32_t SynchModeInfo(std::uint32_t deviceId, _ZAV_USB_DEVICE_SYNCH_MODE_INFO& info) override;
    std::uint32_t StreamInfo(std::uint32_t deviceId, _ZAV_USB_STREAM_INFO& info) override;
    std::uint32_t SamplingRateInfo(_ZAV_USB_SAMPLING_RATE_INFO& info) override;
    std::uint32_t AsioNameMode(std::uint32_t& mode) override;
    std::uint32_t ClockMaster(std::uint32_t& master) override;
    std::uint32_t SamplingRateMode(std::uint32_t& mode) override;
    std::uint32_t StreamingMode(std::uint32_t& mode) override;
    std::uint32_t AsioBufferSize(std::uint32_t& size) override;
    std::uint32_t DropOutCount(std::uint32_t& count) override;

    svc::SOutcome SetDeviceProperties(std::uint32_t deviceId, std::uint32_t ranking, const std::string& name) override;
    svc::SOutcome SetChannelName(std::uint32_t channelId, const std::string& name) override;
    svc::SOutcome SetClockSource(std::uint32_t deviceId, std::uint32_t sourceType, std::uint32_t sourceId) override;
    svc::SOutcome SetAsioNameMode(std::uint32_t mode) override;
    svc::SOutcome SetClockMaster(std::uint32_t master) override;
    svc::SOutcome SetSamplingRateMode(std::uint32_t mode) override;
    svc::SOutcome SetSamplingRate(std::uint32_t rate) override;
    svc::SOutcome SetStreamingMode(std::uint32_t mode) override;
    svc::SOutcome SetAsioBufferSize(std::uint32_t size) override;

    std::vector<std::string> InterfaceNodes() const override;
    std::string StateText() const override { return m_kept.ToText(); }
    void Checkpoint() override { m_checkpoint = m_kept; }
    void Rollback() override { m_kept = m_checkpoint; }

private:
    struct SChannel {
        std::uint32_t id = 0;
        std::string hardwareName;
    };
    struct SCard {
        SUdevCard udev;
        std::string key;         // identity in the state file
        std::uint32_t id = 0;    // DeviceId
        std::string serial;      // as UTF-8
        std::string nodeSerial;  // what names the interface node
        std::vector<SChannel> inputs;
        std::vector<SChannel> outputs;
        std::vector<std::uint32_t> rates;
        bool playbackAsync = false;
        std::unique_ptr<CCardControls> controls;
    };
    using Write = std::function<void(CPipeWireClient::CompletionFn)>;

    void OnConnected() override;
    void OnSettingChanged(const std::string& key) override;
    void OnDefaultChanged(const std::string& key) override;
    void OnNodeStateChanged(const SPwObject& node) override;
    void OnObjectsChanged() override;

    // Rebuilds the card list from udev, keeping the cards still plugged.
    void Rescan();
    void WatchControls(SCard& card);
    void SortByRanking();
    SCard* FindCard(std::uint32_t id);
    const SCard* FindCard(std::uint32_t id) const;
    const SKeptDevice& Kept(const SCard& card) const;
    std::optional<SStreamFile> ReadStream(const SCard& card) const;
    bool AnyStreamRunning() const;
    std::vector<std::uint32_t> Offered() const;
    std::vector<const SPwObject*> NodesOf(const SCard& card) const;
    bool ServiceDrivesGraph() const;
    // Writes the session manager's rules for the names and ranking when
    // they or the session manager changed.
    void WriteRules();

    // Sends the writes to PipeWire. With none to send, or all answered at
    // once, the outcome is final; otherwise ERROR_IO_PENDING with a ticket
    // whose outcome (the first failure, or success) goes to the host.
    svc::SOutcome Apply(svc::EChange change, const std::vector<Write>& writes);
    std::vector<Write> RateWrites() const;
    // To every node of our cards, or only to those that have not had the
    // headroom of the current streaming mode and rate.
    std::vector<Write> HeadroomWrites(bool all);
    std::vector<Write> DefaultWrites() const;

    SKeptState m_kept;
    SKeptState m_checkpoint;
    std::string m_procAsound;
    std::string m_configHome;
    std::string m_rulesWritten; // the rules text last written, with its session manager's version
    svc::IServiceHost* m_host = nullptr;
    std::unique_ptr<CUdevCards> m_udev;
    std::unique_ptr<CPipeWireClient> m_pipeWire;
    std::vector<SCard> m_cards; // in ranking order
    std::uint64_t m_nextTicket = 0;
    bool m_applied = false; // the kept values went to the PipeWire connected now
    bool m_profiling = false;
    std::map<std::uint32_t, std::uint32_t> m_headroomSent; // node id: samples
    std::vector<std::uint32_t> m_cardNodes; // our cards' node ids, as last told
};

} // namespace usbd
