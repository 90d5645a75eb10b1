// SPDX-License-Identifier: GPL-2.0-or-later
// The service's client of the user's PipeWire: the clock settings and default
// devices in its metadata, the ALSA devices and nodes with their states, the
// profiler's drop-outs, and confirmed writes of the values the panel sets.
//
// Single-threaded: everything runs inside Dispatch(), called by the service's
// own poll loop when Fd() is readable. Nothing wakes while nothing changes:
// the only timers are the write confirmation deadline, armed while a write is
// pending, and a short burst of connection attempts after the PipeWire socket
// appears.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pw_loop;

namespace usbd {

enum class ENodeState { Error, Creating, Suspended, Idle, Running };

// An ALSA device or an audio node (sink, source, duplex) PipeWire publishes.
struct SPwObject {
    std::uint32_t id = 0;
    std::string name;        // device.name or node.name
    std::string description; // device.description or node.description
    std::string mediaClass;
    std::string deviceBus;   // device.bus, e.g. "usb"
    std::optional<std::uint32_t> alsaCard; // api.alsa.card
    std::optional<std::uint32_t> deviceId; // a node's device.id
    ENodeState state = ENodeState::Creating; // nodes only
    std::string error;       // a node's error text in state Error
};

struct SPwVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t micro = 0;
};

// The graph clock as the profiler last reported it while an ALSA node drove it.
struct SPwClock {
    std::uint32_t rate = 0;     // Hz
    std::uint64_t quantum = 0;  // samples per cycle
};

enum class EDefaultDirection { Sink, Source };

// What changed; every call comes from inside Dispatch(). The default bodies
// ignore the event.
class IPipeWireObserver {
public:
    virtual ~IPipeWireObserver() = default;
    // After every (re)connect, once the first registry round has come back:
    // the moment to apply the service's kept settings again.
    virtual void OnConnected() {}
    virtual void OnDisconnected() {}
    // A key of the `settings` metadata changed (`clock.force-rate` …), by
    // whatever program.
    virtual void OnSettingChanged(const std::string& /*key*/) {}
    // `default.configured.audio.sink` or `…source` (and the other keys of
    // the `default` metadata) changed.
    virtual void OnDefaultChanged(const std::string& /*key*/) {}
    // A known node went running, idle, suspended or into error.
    virtual void OnNodeStateChanged(const SPwObject& /*node*/) {}
    // A device, node or client appeared (its properties known), changed its
    // properties or went away.
    virtual void OnObjectsChanged() {}
    // The drop-out sum grew.
    virtual void OnDropOutsGrew(std::uint64_t /*total*/) {}
};

class CPipeWireClient {
public:
    // The confirmation of a write: 0 once PipeWire answered a round trip
    // after it, 21 (not ready) when not connected or no answer came within
    // two seconds, another status when PipeWire refused the write. Called
    // from inside Dispatch(), or before the write call returns when the write
    // cannot be sent at all.
    using CompletionFn = std::function<void(std::uint32_t status)>;

    // Starts connecting at once; when PipeWire is not running it waits for
    // its socket to appear (Connected() stays false until then, for the
    // service to say so). `observer` must outlive the client. Destroying the
    // client drops pending completions without calling them.
    explicit CPipeWireClient(IPipeWireObserver& observer);
    ~CPipeWireClient();
    CPipeWireClient(const CPipeWireClient&) = delete;
    CPipeWireClient& operator=(const CPipeWireClient&) = delete;

    // The one descriptor to poll for reading; stays the same across reconnects.
    int Fd() const;
    // Runs whatever is ready without blocking.
    void Dispatch();

    bool Connected() const;
    std::optional<SPwVersion> ServerVersion() const;

    // A `settings` key as a number, nullopt when absent or not a plain number:
    // clock.rate, clock.quantum, clock.min-quantum, clock.max-quantum,
    // clock.force-rate, clock.force-quantum.
    std::optional<std::uint32_t> SettingNumber(const std::string& key) const;
    // clock.allowed-rates.
    std::optional<std::vector<std::uint32_t>> AllowedRates() const;
    // The node name in default.configured.audio.sink/source.
    std::optional<std::string> DefaultNode(EDefaultDirection direction) const;

    // By global id: devices of class Audio/Device, and nodes whose class
    // starts with Audio/ (sinks, sources, duplex, virtual ones too); the
    // service picks its cards' by alsaCard. Empty while not connected.
    const std::map<std::uint32_t, SPwObject>& Devices() const;
    const std::map<std::uint32_t, SPwObject>& Nodes() const;
    // The clients connected to PipeWire, each with what it says of itself
    // (application.name, application.version, ...): how the session manager
    // is found.
    const std::map<std::uint32_t, std::map<std::string, std::string>>& Clients() const;

    void SetForceRate(std::uint32_t rate, CompletionFn done);
    void SetForceQuantum(std::uint32_t quantum, CompletionFn done);
    // Answers 87 (invalid parameter) for no rates or more than 32.
    void SetAllowedRates(const std::vector<std::uint32_t>& rates, CompletionFn done);
    void SetDefaultNode(EDefaultDirection direction, const std::string& nodeName, CompletionFn done);
    // The node's `api.alsa.headroom` (samples) through its Props param;
    // answers 1167 (device not connected) when the node is not known, 87
    // (invalid parameter) above INT32_MAX.
    void SetNodeHeadroom(std::uint32_t nodeId, std::uint32_t samples, CompletionFn done);

    // Binds the profiler while on; the service turns it on only while one
    // of its nodes drives the graph, because the profiler reports every cycle.
    void EnableProfiler(bool on);
    // Drop-outs since the client was made: xrun counter increases and
    // unfinished cycles of drivers that are ALSA nodes.
    std::uint64_t DropOuts() const;
    // The effective rate and quantum; nullopt until the profiler has reported
    // a cycle driven by an ALSA node since the last connect.
    std::optional<SPwClock> LastClock() const;

private:
    class CImpl;
    std::unique_ptr<CImpl> m_impl;
};

} // namespace usbd
