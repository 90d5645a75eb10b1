// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/PipeWireClient.h"

#include "usbd/DropOutCounter.h"
#include "usbd/NodeParams.h"
#include "usbd/PipeWireText.h"
#include "usbd/ProfileDecoder.h"

#include "platform/Status.h"
#include "platform/UniqueFd.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/extensions/profiler.h>
#include <pipewire/impl-module.h>
#include <pipewire/pipewire.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

// PipeWire's method macros are statement expressions, a GNU extension that
// clang names wherever they expand.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wgnu-statement-expression"
#endif

namespace usbd {

namespace {

using Clock = std::chrono::steady_clock;

// Keeps one client connection to the PipeWire daemon on a private pw_loop that the owner polls
// through Fd and drives with Dispatch, so every callback runs inside Dispatch. CImpl connects when
// it is built, and again when inotify sees the daemon's socket appear or when the daemon drops the
// connection; in the second case Teardown runs from a loop event and clears everything learnt.
// Registry globals of interest are bound into m_bound, and their events fill the settings and
// default maps, the device, node and client maps, and the profiler's drop-out count and clock.
// Writes go out through Send and finish when a following core sync returns, with any error the
// daemon reported for that proxy, or with ERROR_NOT_READY after kConfirmTimeout or at teardown.
// CPipeWireClient forwards to CImpl and converts setting and default texts.
constexpr auto kConfirmTimeout = std::chrono::seconds(2);
// After the socket appears, the daemon may not listen yet: a few attempts
// close together cover the gap between its bind and its listen.
constexpr int kConnectAttempts = 20;
// Twenty attempts 50 ms apart keep trying for about one second after the socket appears.
constexpr auto kConnectRetryPeriod = std::chrono::milliseconds(50);
// Longest property text kept from a device or node.
constexpr std::size_t kMaxPropertyText = 256;
// Clients followed at most, and what is kept of each.
constexpr std::size_t kMaxClients = 256;
// Only these keys of a client's properties are copied into m_clients; a key the client does not
// set is left out, not stored empty.
constexpr const char* kClientKeys[] = {"application.name", "application.version", "config.name",
                                       "wireplumber.daemon", "wireplumber.profile"};

constexpr const char* kKeyForceRate = "clock.force-rate";
constexpr const char* kKeyForceQuantum = "clock.force-quantum";
constexpr const char* kKeyAllowedRates = "clock.allowed-rates";
constexpr const char* kKeyDefaultSink = "default.configured.audio.sink";
constexpr const char* kKeyDefaultSource = "default.configured.audio.source";

const char* DefaultKey(EDefaultDirection direction)
{
    return direction == EDefaultDirection::Sink ? kKeyDefaultSink : kKeyDefaultSource;
}

std::string PropertyText(const spa_dict* props, const char* key)
{
    const char* value = props != nullptr ? spa_dict_lookup(props, key) : nullptr;
    if (value == nullptr)
        return {};
    // A value is cut to its first kMaxPropertyText bytes, and strnlen never reads past them.
    return std::string(value, strnlen(value, kMaxPropertyText));
}

std::optional<std::uint32_t> PropertyNumber(const spa_dict* props, const char* key)
{
    const char* value = props != nullptr ? spa_dict_lookup(props, key) : nullptr;
    if (value == nullptr)
        return std::nullopt;
    // The number is parsed from at most the first kMaxPropertyText bytes. Text that ParseUnsigned
    // refuses gives nullopt, the same as an absent key.
    return ParseUnsigned(std::string_view(value, strnlen(value, kMaxPropertyText)));
}

ENodeState NodeStateOf(pw_node_state state)
{
    switch (state) {
    case PW_NODE_STATE_ERROR:
        return ENodeState::Error;
    case PW_NODE_STATE_SUSPENDED:
        return ENodeState::Suspended;
    case PW_NODE_STATE_IDLE:
        return ENodeState::Idle;
    case PW_NODE_STATE_RUNNING:
        return ENodeState::Running;
    case PW_NODE_STATE_CREATING:
        break;
    }
    // CREATING, and any value the switch does not list, count as Creating.
    return ENodeState::Creating;
}

// PipeWire reports errors as negative errno values, so res is negated before matching. -EACCES
// gives ERROR_ACCESS_DENIED, and -EIO falls to ERROR_GEN_FAILURE.
std::uint32_t StatusOfErrno(int res)
{
    switch (-res) {
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
        return ERROR_DEVICE_NOT_CONNECTED;
    case EINVAL:
    case ENOTSUP:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// "major.minor.micro", nothing else.
std::optional<SPwVersion> ParseVersion(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    // At most 32 bytes are read, so an unterminated version text cannot run on.
    const std::string_view version(text, strnlen(text, 32));
    const std::size_t first = version.find('.');
    // Both dots must be present. "1.2.3" splits into 1, 2 and 3, while "1.2" gives nullopt.
    const std::size_t second = first == std::string_view::npos ? first : version.find('.', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const auto major = ParseUnsigned(version.substr(0, first));
    const auto minor = ParseUnsigned(version.substr(first + 1, second - first - 1));
    const auto micro = ParseUnsigned(version.substr(second + 1));
    if (!major || !minor || !micro)
        return std::nullopt;
    return SPwVersion{*major, *minor, *micro};
}

// The duration is split into seconds and nanoseconds: 2 s gives {2, 0}, and 50 ms gives {0,
// 50000000}.
timespec TimespecOf(Clock::duration duration)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
    timespec value{};
    value.tv_sec = static_cast<time_t>(ns / 1000000000);
    value.tv_nsec = static_cast<long>(ns % 1000000000);
    // A zero value would disarm the timer rather than fire it at once.
    if (value.tv_sec == 0 && value.tv_nsec == 0)
        value.tv_nsec = 1;
    return value;
}

// nullopt leaves the value all zero, which disarms the timer. The zero interval makes an armed
// timer fire once, and false makes the value relative to now.
void ArmTimer(pw_loop* loop, spa_source* timer, std::optional<Clock::duration> after)
{
    timespec value{};
    timespec interval{};
    if (after)
        value = TimespecOf(*after);
    pw_loop_update_timer(loop, timer, &value, &interval, false);
}

// Where the daemon's socket appears: PipeWire's own lookup of the remote name
// and the runtime folder.
struct SSocketPlace {
    std::string folder;
    std::string name;
};

// Finds the folder to watch and the socket name to wait for. Without PIPEWIRE_REMOTE,
// PW_DEFAULT_REMOTE is the name. An absolute remote is split at its last slash; otherwise the
// folder is the first of the three variables that is set and not empty.
SSocketPlace SocketPlace()
{
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    std::string name = remote != nullptr && remote[0] != '\0' ? remote : PW_DEFAULT_REMOTE;
    if (name.front() == '/') {
        const std::size_t slash = name.rfind('/');
        // max keeps "/" as the folder for a socket at the root: "/sock" has its slash at 0 and
        // gives "/" and "sock". "/a/b/c" gives "/a/b" and "c".
        return {name.substr(0, std::max<std::size_t>(slash, 1)), name.substr(slash + 1)};
    }
    for (const char* variable : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR", "USERPROFILE"}) {
        const char* folder = std::getenv(variable);
        if (folder != nullptr && folder[0] != '\0')
            return {folder, name};
    }
    // With no folder the constructor sets up no watch, and connecting relies on the attempts made
    // at construction and after teardown.
    return {{}, name};
}

} // namespace

// All of the client's state, touched only from the owner's thread, because PipeWire calls back
// only from inside Dispatch. Observer events other than OnConnected and OnDisconnected go through
// Notify, so none reach the observer before the connection is complete.
class CPipeWireClient::CImpl {
public:
    explicit CImpl(IPipeWireObserver& observer);
    ~CImpl();

    int Fd() const { return pw_loop_get_fd(m_loop); }
    void Dispatch();

    bool Connected() const { return m_connected; }
    std::optional<SPwVersion> ServerVersion() const { return m_version; }
    std::optional<std::string> Setting(const std::string& key) const;
    std::optional<std::string> DefaultValue(const std::string& key) const;
    const std::map<std::uint32_t, SPwObject>& Devices() const { return m_devices; }
    const std::map<std::uint32_t, SPwObject>& Nodes() const { return m_nodes; }
    const std::map<std::uint32_t, std::map<std::string, std::string>>& Clients() const { return m_clients; }

    void SetSetting(const char* key, const std::string& value, CompletionFn done);
    void SetDefault(const char* key, const std::string& value, CompletionFn done);
    void SetNodeHeadroom(std::uint32_t nodeId, std::uint32_t samples, CompletionFn done);

    void EnableProfiler(bool on);
    std::uint64_t DropOuts() const { return m_dropOuts.Total(); }
    std::optional<SPwClock> LastClock() const { return m_lastClock; }

private:
    enum class EKind { SettingsMetadata, DefaultMetadata, Device, Node, Profiler };

    // A bound global with its listeners; owned by m_bound, so its address is stable.
    struct SBound {
        CImpl* owner = nullptr;
        std::uint32_t id = 0;
        EKind kind = EKind::Node;
        pw_proxy* proxy = nullptr;
        // Registered with this SBound as its data, so the static callbacks find owner, id and
        // kind. It must be removed before the proxy is destroyed, and Unbind does both in that
        // order.
        spa_hook objectListener{};
    };

    // A write waiting for the core sync that was sent after it. seq matches the done event, and
    // proxyId matches errors the daemon reports for the written object.
    struct SPending {
        int seq = 0;
        std::uint32_t proxyId = 0; // the written object as the connection names it in errors
        CompletionFn done;
        Clock::time_point deadline;
        // OnCoreError overwrites this when the daemon refuses the write; done receives it when the
        // sync returns.
        std::uint32_t status = ERROR_SUCCESS;
    };

    // Connection.
    void TryConnect();
    void StartConnectBurst();
    void Teardown();
    void OnCoreInfo(const pw_core_info* info);
    void OnCoreDone(std::uint32_t id, int seq);
    void OnCoreError(std::uint32_t id, int seq, int res);
    void OnInotify();

    // Registry.
    void OnGlobal(std::uint32_t id, const char* type, const spa_dict* props);
    void OnGlobalRemove(std::uint32_t id);
    void Bind(std::uint32_t id, EKind kind);
    void Unbind(std::uint32_t id);
    SBound* FindBound(EKind kind);

    // Events of bound objects.
    void OnProperty(EKind kind, std::uint32_t subject, const char* key, const char* value);
    void OnDeviceInfo(std::uint32_t id, const pw_device_info* info);
    void OnNodeInfo(std::uint32_t id, const pw_node_info* info);
    void OnProfile(const spa_pod* pod);

    // Writes.
    void Send(const SBound& target, int res, CompletionFn done);
    void FinishPending(int seq);
    void ExpirePending();
    void ArmConfirmTimer();
    void FailAllPending();

    template <typename Fn>
    void Notify(Fn fn)
    {
        if (m_connected)
            fn(m_observer);
    }

    IPipeWireObserver& m_observer;
    pw_loop* m_loop = nullptr;
    pw_context* m_context = nullptr;
    spa_source* m_teardownEvent = nullptr;
    spa_source* m_confirmTimer = nullptr;
    spa_source* m_connectTimer = nullptr;
    // The attempts left in the current burst. The connect timer disarms itself when this reaches 0
    // or once a core exists.
    int m_connectAttemptsLeft = 0;

    SSocketPlace m_socket;
    plat::CUniqueFd m_inotify;
    spa_source* m_inotifySource = nullptr;

    pw_core* m_core = nullptr;
    spa_hook m_coreListener{};
    pw_registry* m_registry = nullptr;
    spa_hook m_registryListener{};
    // The sequence numbers of the two syncs that connecting waits for, -1 before the first.
    // OnCoreDone treats any other done as the end of a write.
    int m_firstRound = -1;
    int m_secondRound = -1;
    bool m_connected = false;
    std::optional<SPwVersion> m_version;

    // Keyed by global id. The unique_ptr keeps each SBound at one address while the map changes,
    // because PipeWire holds that address as listener data.
    std::map<std::uint32_t, std::unique_ptr<SBound>> m_bound;
    std::map<std::string, std::string> m_settings;
    std::map<std::string, std::string> m_defaults;
    std::map<std::uint32_t, SPwObject> m_devices;
    std::map<std::uint32_t, SPwObject> m_nodes;
    std::map<std::uint32_t, std::map<std::string, std::string>> m_clients;
    // Kept whether bound or not, so that EnableProfiler(true) can bind a profiler already
    // announced.
    std::optional<std::uint32_t> m_profilerGlobal;
    // Remembered so that a profiler announced later, or after a reconnect, is bound in OnGlobal
    // without another call.
    bool m_profilerWanted = false;

    std::vector<SPending> m_pending;

    // Counts drop-outs only for drivers that are ALSA nodes. Its per-driver memory is cleared when
    // an object goes and at teardown.
    CDropOutCounter m_dropOuts;
    std::optional<SPwClock> m_lastClock;

    static const pw_core_events kCoreEvents;
    static const pw_registry_events kRegistryEvents;
    static const pw_metadata_events kMetadataEvents;
    static const pw_device_events kDeviceEvents;
    static const pw_node_events kNodeEvents;
    static const pw_profiler_events kProfilerEvents;
};

// Static tables of C callbacks built once. Core and registry callbacks receive the CImpl, and
// callbacks of bound objects receive their SBound.
const pw_core_events CPipeWireClient::CImpl::kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.info = [](void* data, const pw_core_info* info) { static_cast<CImpl*>(data)->OnCoreInfo(info); };
    events.done = [](void* data, std::uint32_t id, int seq) { static_cast<CImpl*>(data)->OnCoreDone(id, seq); };
    events.error = [](void* data, std::uint32_t id, int seq, int res, const char*) {
        static_cast<CImpl*>(data)->OnCoreError(id, seq, res);
    };
    return events;
}();

const pw_registry_events CPipeWireClient::CImpl::kRegistryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = [](void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                       const spa_dict* props) { static_cast<CImpl*>(data)->OnGlobal(id, type, props); };
    events.global_remove = [](void* data, std::uint32_t id) { static_cast<CImpl*>(data)->OnGlobalRemove(id); };
    return events;
}();

const pw_metadata_events CPipeWireClient::CImpl::kMetadataEvents = [] {
    pw_metadata_events events{};
    events.version = PW_VERSION_METADATA_EVENTS;
    // Only the subject, key and value are used; the value's type is ignored.
    events.property = [](void* data, std::uint32_t subject, const char* key, const char*, const char* value) {
        auto* bound = static_cast<SBound*>(data);
        bound->owner->OnProperty(bound->kind, subject, key, value);
        return 0;
    };
    return events;
}();

const pw_device_events CPipeWireClient::CImpl::kDeviceEvents = [] {
    pw_device_events events{};
    events.version = PW_VERSION_DEVICE_EVENTS;
    events.info = [](void* data, const pw_device_info* info) {
        auto* bound = static_cast<SBound*>(data);
        bound->owner->OnDeviceInfo(bound->id, info);
    };
    return events;
}();

const pw_node_events CPipeWireClient::CImpl::kNodeEvents = [] {
    pw_node_events events{};
    events.version = PW_VERSION_NODE_EVENTS;
    events.info = [](void* data, const pw_node_info* info) {
        auto* bound = static_cast<SBound*>(data);
        bound->owner->OnNodeInfo(bound->id, info);
    };
    return events;
}();

const pw_profiler_events CPipeWireClient::CImpl::kProfilerEvents = [] {
    pw_profiler_events events{};
    events.version = PW_VERSION_PROFILER_EVENTS;
    // The SBound leads back to the CImpl, which decodes the profile itself.
    events.profile = [](void* data, const spa_pod* pod) { static_cast<SBound*>(data)->owner->OnProfile(pod); };
    return events;
}();

CPipeWireClient::CImpl::CImpl(IPipeWireObserver& observer)
    : m_observer(observer), m_socket(SocketPlace())
{
    pw_init(nullptr, nullptr);
    m_loop = pw_loop_new(nullptr);
    // The context is made from the client.conf configuration. If it cannot be made, m_context
    // stays null and every TryConnect does nothing.
    m_context = pw_context_new(m_loop, pw_properties_new(PW_KEY_CONFIG_NAME, "client.conf", nullptr), 0);
    // The profiler's protocol is an extension the client context lacks by default.
    if (m_context != nullptr)
        pw_context_load_module(m_context, PW_EXTENSION_MODULE_PROFILER, nullptr, nullptr);

    // Teardown runs from its own loop event, so the core and registry are destroyed after the
    // error callback that reported the loss has returned.
    m_teardownEvent = pw_loop_add_event(m_loop, [](void* data, std::uint64_t) { static_cast<CImpl*>(data)->Teardown(); },
                                        this);
    m_confirmTimer = pw_loop_add_timer(m_loop, [](void* data, std::uint64_t) { static_cast<CImpl*>(data)->ExpirePending(); },
                                       this);
    // Each tick makes one attempt while there is no core and attempts remain, using one up. The
    // timer then disarms itself once a core exists or the attempts have run out.
    m_connectTimer = pw_loop_add_timer(m_loop, [](void* data, std::uint64_t) {
        auto* self = static_cast<CImpl*>(data);
        if (self->m_core == nullptr && self->m_connectAttemptsLeft > 0) {
            --self->m_connectAttemptsLeft;
            self->TryConnect();
        }
        if (self->m_core != nullptr || self->m_connectAttemptsLeft == 0)
            ArmTimer(self->m_loop, self->m_connectTimer, std::nullopt);
    }, this);

    // The socket's folder is watched for files created or moved in, so that a daemon starting
    // later is noticed. If inotify fails there is no watch, and nothing else changes.
    if (!m_socket.folder.empty()) {
        m_inotify.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (m_inotify.Valid() &&
            inotify_add_watch(m_inotify.Get(), m_socket.folder.c_str(), IN_CREATE | IN_MOVED_TO) >= 0)
            m_inotifySource = pw_loop_add_io(m_loop, m_inotify.Get(), SPA_IO_IN, false,
                                             [](void* data, int, std::uint32_t) { static_cast<CImpl*>(data)->OnInotify(); },
                                             this);
    }
    // The first attempt is made at once; if the daemon is not up yet, the inotify watch starts a
    // burst when its socket appears.
    TryConnect();
}

CPipeWireClient::CImpl::~CImpl()
{
    // Bound proxies go first: their hooks belong to the registry and core destroyed next.
    while (!m_bound.empty())
        Unbind(m_bound.begin()->first);
    if (m_registry != nullptr) {
        spa_hook_remove(&m_registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(m_registry));
    }
    if (m_core != nullptr) {
        spa_hook_remove(&m_coreListener);
        pw_core_disconnect(m_core);
    }
    // Pending completions are dropped: their owner is going away with the client.
    for (spa_source* source : {m_inotifySource, m_teardownEvent, m_confirmTimer, m_connectTimer})
        if (source != nullptr)
            pw_loop_destroy_source(m_loop, source);
    // The context is destroyed after the loop sources it shares the loop with, and the loop itself
    // is destroyed last.
    if (m_context != nullptr)
        pw_context_destroy(m_context);
    pw_loop_destroy(m_loop);
}

void CPipeWireClient::CImpl::Dispatch()
{
    // One iteration with timeout 0 handles what is ready and returns without waiting; enter and
    // leave surround it as the loop requires.
    pw_loop_enter(m_loop);
    pw_loop_iterate(m_loop, 0);
    pw_loop_leave(m_loop);
}

void CPipeWireClient::CImpl::TryConnect()
{
    // At most one core exists at a time, and a missing context makes every attempt a no-op.
    if (m_core != nullptr || m_context == nullptr)
        return;
    // A core returned here does not yet mean the daemon answered; a failure can still arrive later
    // as EPIPE.
    m_core = pw_context_connect(m_context, pw_properties_new(PW_KEY_APP_NAME, "merlox-usbd", nullptr), 0);
    if (m_core == nullptr)
        return;
    pw_core_add_listener(m_core, &m_coreListener, &kCoreEvents, this);
    m_registry = pw_core_get_registry(m_core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(m_registry, &m_registryListener, &kRegistryEvents, this);
    // Connecting finishes only when this sync and a second one have come back in OnCoreDone, so
    // the registry's globals, and then their first events, are known before OnConnected.
    m_firstRound = pw_core_sync(m_core, PW_ID_CORE, 0);
}

void CPipeWireClient::CImpl::StartConnectBurst()
{
    // If the socket already accepts, one attempt is enough and no burst is started.
    TryConnect();
    if (m_core != nullptr)
        return;
    m_connectAttemptsLeft = kConnectAttempts;
    // A periodic timer: the first tick comes one period from now and then every period, until the
    // timer callback disarms it.
    timespec value = TimespecOf(kConnectRetryPeriod);
    timespec interval = value;
    pw_loop_update_timer(m_loop, m_connectTimer, &value, &interval, false);
}

void CPipeWireClient::CImpl::OnInotify()
{
    // Aligned for inotify_event, so the events can be read in place from the buffer.
    alignas(inotify_event) char buffer[4096];
    bool ours = false;
    // Reads until the non-blocking descriptor has nothing left, so every queued event is taken in
    // one call.
    for (;;) {
        const ssize_t length = read(m_inotify.Get(), buffer, sizeof(buffer));
        if (length <= 0)
            break;
        // Each event is a fixed header followed by len bytes of name, which may include padding,
        // so the offset steps by header plus len. The loop stops before a header that would not
        // fit.
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // A full queue may have dropped the event that matters.
            if ((event->mask & IN_Q_OVERFLOW) != 0 ||
                (event->len > 0 && strnlen(event->name, event->len) == m_socket.name.size() &&
                 m_socket.name.compare(0, m_socket.name.size(), event->name, m_socket.name.size()) == 0))
                ours = true;
            // The name is compared only up to its terminator within len, so the padding after it
            // does not matter.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    // Only the expected socket, or a queue overflow, while unconnected starts a burst. Other files
    // appearing in the folder are ignored.
    if (ours && m_core == nullptr)
        StartConnectBurst();
}

// Runs from the teardown event. Without a core there is nothing to tear down, so a second signal
// does nothing.
void CPipeWireClient::CImpl::Teardown()
{
    if (m_core == nullptr)
        return;
    // OnDisconnected goes out only if OnConnected did, so a connection that never finished its two
    // rounds is dropped silently.
    const bool wasConnected = m_connected;
    // Observers hear of the disconnect, not of every object that went with it.
    m_connected = false;
    // Binds go before the registry and core they belong to.
    while (!m_bound.empty())
        Unbind(m_bound.begin()->first);
    spa_hook_remove(&m_registryListener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(m_registry));
    m_registry = nullptr;
    spa_hook_remove(&m_coreListener);
    pw_core_disconnect(m_core);
    m_core = nullptr;
    m_settings.clear();
    m_defaults.clear();
    m_devices.clear();
    m_nodes.clear();
    m_clients.clear();
    m_profilerGlobal.reset();
    m_lastClock.reset();
    // Every map is cleared, because the ids of a new daemon mean nothing for the old objects.
    m_version.reset();
    // The new daemon numbers its objects afresh.
    m_dropOuts.ForgetAll();
    // Pending writes complete with ERROR_NOT_READY, and their completions run before
    // OnDisconnected reaches the observer.
    FailAllPending();
    if (wasConnected)
        m_observer.OnDisconnected();
    // A daemon restarted quickly has its socket in place already, with no
    // inotify event left to tell.
    TryConnect();
}

void CPipeWireClient::CImpl::OnCoreInfo(const pw_core_info* info)
{
    // A version not in the major.minor.micro form leaves m_version empty.
    if (info != nullptr)
        m_version = ParseVersion(info->version);
}

void CPipeWireClient::CImpl::OnCoreDone(std::uint32_t id, int seq)
{
    if (id != PW_ID_CORE)
        return;
    // Only done events of the core itself are handled here.
    if (seq == m_firstRound) {
        // The globals are known and bound; a second round brings the bound
        // objects' first events (metadata values, node states).
        m_secondRound = pw_core_sync(m_core, PW_ID_CORE, 0);
        return;
    }
    // Once connected, this branch is not taken again, so later dones fall through to pending
    // writes.
    if (seq == m_secondRound && !m_connected) {
        m_connected = true;
        m_observer.OnConnected();
        return;
    }
    // A seq that belongs to no pending write is ignored there.
    FinishPending(seq);
}

// Only EPIPE on the core ends the connection. Any other error names the proxy it is about, and
// every pending write to that proxy takes its status; -EACCES on a metadata write makes that write
// finish with ERROR_ACCESS_DENIED. Core errors other than EPIPE change nothing.
void CPipeWireClient::CImpl::OnCoreError(std::uint32_t id, int, int res)
{
    if (id == PW_ID_CORE && res == -EPIPE) {
        // The connection is gone; the proxies are torn down outside their own callbacks.
        pw_loop_signal_event(m_loop, m_teardownEvent);
        return;
    }
    // An error for an object the client wrote to comes before the round trip
    // that confirms the write, and refuses it.
    for (SPending& pending : m_pending)
        if (pending.proxyId == id && id != PW_ID_CORE)
            pending.status = StatusOfErrno(res);
}

void CPipeWireClient::CImpl::OnGlobal(std::uint32_t id, const char* type, const spa_dict* props)
{
    if (type == nullptr)
        return;
    // Read once here for both the node and device checks; an absent media class gives empty text,
    // which matches neither.
    const std::string mediaClass = PropertyText(props, PW_KEY_MEDIA_CLASS);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
        const std::string name = PropertyText(props, PW_KEY_METADATA_NAME);
        // Only the metadata objects named "settings" and "default" are bound; any other metadata
        // is ignored.
        if (name == "settings")
            Bind(id, EKind::SettingsMetadata);
        else if (name == "default")
            Bind(id, EKind::DefaultMetadata);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        // Nodes are bound when their media class starts with "Audio/", devices only when it is
        // exactly "Audio/Device".
        if (mediaClass.rfind("Audio/", 0) == 0)
            Bind(id, EKind::Node);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Device) == 0) {
        if (mediaClass == "Audio/Device")
            Bind(id, EKind::Device);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Profiler) == 0) {
        // The id is kept even when the profiler is not wanted, so it can be bound later.
        m_profilerGlobal = id;
        if (m_profilerWanted)
            Bind(id, EKind::Profiler);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0 && m_clients.size() < kMaxClients) {
        // What a session manager says of itself, to write rules it reads.
        std::map<std::string, std::string>& client = m_clients[id];
        for (const char* key : kClientKeys) {
            if (spa_dict_lookup(props, key) != nullptr)
                client[key] = PropertyText(props, key);
        }
        Notify([](IPipeWireObserver& observer) { observer.OnObjectsChanged(); });
    }
}

void CPipeWireClient::CImpl::OnGlobalRemove(std::uint32_t id)
{
    // The profiler id and client entry are dropped whether or not they were bound.
    if (m_profilerGlobal == id)
        m_profilerGlobal.reset();
    if (m_clients.erase(id) != 0)
        Notify([](IPipeWireObserver& observer) { observer.OnObjectsChanged(); });
    const auto bound = m_bound.find(id);
    if (bound == m_bound.end())
        return;
    // The kind is read before Unbind frees the SBound.
    const EKind kind = bound->second->kind;
    Unbind(id);
    if (kind == EKind::SettingsMetadata)
        m_settings.clear();
    if (kind == EKind::DefaultMetadata)
        m_defaults.clear();
    // Drop-out counting for this id starts afresh if a driver with the id appears again.
    m_dropOuts.Forget(id);
    // Both erases run, because + does not stop early the way || would, so the id leaves whichever
    // map holds it.
    const bool known = m_devices.erase(id) + m_nodes.erase(id) > 0;
    if (known)
        Notify([](IPipeWireObserver& observer) { observer.OnObjectsChanged(); });
}

void CPipeWireClient::CImpl::Bind(std::uint32_t id, EKind kind)
{
    // A second announcement of a bound id is ignored.
    if (m_bound.count(id) != 0)
        return;
    auto bound = std::make_unique<SBound>();
    bound->owner = this;
    bound->id = id;
    bound->kind = kind;
    switch (kind) {
    case EKind::SettingsMetadata:
    case EKind::DefaultMetadata:
        bound->proxy = static_cast<pw_proxy*>(
            pw_registry_bind(m_registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
        if (bound->proxy != nullptr)
            pw_metadata_add_listener(reinterpret_cast<pw_metadata*>(bound->proxy), &bound->objectListener,
                                     &kMetadataEvents, bound.get());
        break;
    case EKind::Device:
        bound->proxy =
            static_cast<pw_proxy*>(pw_registry_bind(m_registry, id, PW_TYPE_INTERFACE_Device, PW_VERSION_DEVICE, 0));
        if (bound->proxy != nullptr)
            pw_device_add_listener(reinterpret_cast<pw_device*>(bound->proxy), &bound->objectListener, &kDeviceEvents,
                                   bound.get());
        break;
    case EKind::Node:
        bound->proxy =
            static_cast<pw_proxy*>(pw_registry_bind(m_registry, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
        if (bound->proxy != nullptr)
            pw_node_add_listener(reinterpret_cast<pw_node*>(bound->proxy), &bound->objectListener, &kNodeEvents,
                                 bound.get());
        break;
    case EKind::Profiler:
        bound->proxy = static_cast<pw_proxy*>(
            pw_registry_bind(m_registry, id, PW_TYPE_INTERFACE_Profiler, PW_VERSION_PROFILER, 0));
        if (bound->proxy != nullptr)
            pw_profiler_add_listener(reinterpret_cast<pw_profiler*>(bound->proxy), &bound->objectListener,
                                     &kProfilerEvents, bound.get());
        break;
    }
    // A failed bind keeps nothing, and the unique_ptr frees the unused SBound.
    if (bound->proxy != nullptr)
        m_bound.emplace(id, std::move(bound));
}

void CPipeWireClient::CImpl::Unbind(std::uint32_t id)
{
    const auto bound = m_bound.find(id);
    if (bound == m_bound.end())
        return;
    // The hook is removed before the proxy is destroyed, so no event reaches an SBound that is
    // being freed.
    spa_hook_remove(&bound->second->objectListener);
    pw_proxy_destroy(bound->second->proxy);
    m_bound.erase(bound);
}

CPipeWireClient::CImpl::SBound* CPipeWireClient::CImpl::FindBound(EKind kind)
{
    // Returns the bound object of that kind with the lowest id, or nullptr.
    for (auto& [id, bound] : m_bound)
        if (bound->kind == kind)
            return bound.get();
    return nullptr;
}

void CPipeWireClient::CImpl::OnProperty(EKind kind, std::uint32_t subject, const char* key, const char* value)
{
    // Only properties whose subject is the core are kept; properties about other objects are
    // ignored.
    if (subject != PW_ID_CORE)
        return;
    auto& values = kind == EKind::SettingsMetadata ? m_settings : m_defaults;
    std::vector<std::string> changed;
    // A null key clears the whole object, and every key held until then is reported as changed.
    if (key == nullptr) {
        for (const auto& [name, text] : values)
            changed.push_back(name);
        values.clear();
    } else {
        const std::string name(key, strnlen(key, kMaxPropertyText));
        // An oversized value is not one PipeWire or a session manager writes;
        // it is kept as absent rather than cut into something else.
        if (value == nullptr || strnlen(value, kMaxMetadataValue + 1) > kMaxMetadataValue)
            values.erase(name);
        else
            values[name] = value;
        // An erased key is reported as changed too, and the observer finds it absent.
        changed.push_back(name);
    }
    // Notify stays silent before connecting, so the values gathered in the second round are not
    // reported one by one.
    for (const std::string& name : changed) {
        if (kind == EKind::SettingsMetadata)
            Notify([&name](IPipeWireObserver& observer) { observer.OnSettingChanged(name); });
        else
            Notify([&name](IPipeWireObserver& observer) { observer.OnDefaultChanged(name); });
    }
}

void CPipeWireClient::CImpl::OnDeviceInfo(std::uint32_t id, const pw_device_info* info)
{
    // Only an info that carries props writes the device. An info without them for an unseen id
    // leaves it out of m_devices.
    if (info == nullptr || (info->change_mask & PW_DEVICE_CHANGE_MASK_PROPS) == 0)
        return;
    SPwObject& device = m_devices[id];
    device.id = id;
    device.name = PropertyText(info->props, PW_KEY_DEVICE_NAME);
    device.description = PropertyText(info->props, PW_KEY_DEVICE_DESCRIPTION);
    device.mediaClass = PropertyText(info->props, PW_KEY_MEDIA_CLASS);
    device.deviceBus = PropertyText(info->props, PW_KEY_DEVICE_BUS);
    device.alsaCard = PropertyNumber(info->props, "api.alsa.card");
    Notify([](IPipeWireObserver& observer) { observer.OnObjectsChanged(); });
}

void CPipeWireClient::CImpl::OnNodeInfo(std::uint32_t id, const pw_node_info* info)
{
    if (info == nullptr)
        return;
    // Checked before operator[] below, which would otherwise add the node.
    const bool isNew = m_nodes.count(id) == 0;
    SPwObject& node = m_nodes[id];
    node.id = id;
    // Without a props change, the name and other props fields keep their earlier values.
    const bool propsChanged = (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) != 0;
    if (propsChanged) {
        node.name = PropertyText(info->props, PW_KEY_NODE_NAME);
        node.description = PropertyText(info->props, PW_KEY_NODE_DESCRIPTION);
        node.mediaClass = PropertyText(info->props, PW_KEY_MEDIA_CLASS);
        node.deviceBus = PropertyText(info->props, PW_KEY_DEVICE_BUS);
        node.alsaCard = PropertyNumber(info->props, "api.alsa.card");
        node.deviceId = PropertyNumber(info->props, PW_KEY_DEVICE_ID);
    }
    bool stateChanged = false;
    if ((info->change_mask & PW_NODE_CHANGE_MASK_STATE) != 0) {
        const ENodeState state = NodeStateOf(info->state);
        // Error text is kept only in the Error state, cut to kMaxPropertyText bytes, so leaving
        // that state clears it.
        std::string error = state == ENodeState::Error && info->error != nullptr
                                ? std::string(info->error, strnlen(info->error, kMaxPropertyText))
                                : std::string();
        stateChanged = state != node.state || error != node.error;
        node.state = state;
        node.error = std::move(error);
    }
    // A new node, or changed props, reports OnObjectsChanged. A state change reports
    // OnNodeStateChanged only for a node already known, because a new one is covered by the first
    // event.
    if (isNew || propsChanged)
        Notify([](IPipeWireObserver& observer) { observer.OnObjectsChanged(); });
    if (!isNew && stateChanged)
        Notify([&node](IPipeWireObserver& observer) { observer.OnNodeStateChanged(node); });
}

void CPipeWireClient::CImpl::OnProfile(const spa_pod* pod)
{
    if (pod == nullptr)
        return;
    // The pod's size comes from its own header.
    const std::vector<SProfileCycle> cycles = DecodeProfile(pod, SPA_POD_SIZE(pod));
    // Only cycles whose driver is a known node with an api.alsa.card property count, both for the
    // clock and for drop-outs.
    const auto isAlsaNode = [this](std::uint32_t id) {
        const auto node = m_nodes.find(id);
        return node != m_nodes.end() && node->second.alsaCard.has_value();
    };
    // The last qualifying cycle in this profile wins; cycles missing a rate or duration leave the
    // clock as it was.
    for (const SProfileCycle& cycle : cycles)
        if (cycle.driverId && isAlsaNode(*cycle.driverId) && cycle.rate && cycle.duration)
            m_lastClock = SPwClock{*cycle.rate, *cycle.duration};
    // The observer hears of drop-outs only when the sum grew.
    if (m_dropOuts.Add(cycles, isAlsaNode))
        Notify([this](IPipeWireObserver& observer) { observer.OnDropOutsGrew(m_dropOuts.Total()); });
}

std::optional<std::string> CPipeWireClient::CImpl::Setting(const std::string& key) const
{
    const auto value = m_settings.find(key);
    if (value == m_settings.end())
        return std::nullopt;
    return value->second;
}

std::optional<std::string> CPipeWireClient::CImpl::DefaultValue(const std::string& key) const
{
    const auto value = m_defaults.find(key);
    if (value == m_defaults.end())
        return std::nullopt;
    return value->second;
}

void CPipeWireClient::CImpl::SetSetting(const char* key, const std::string& value, CompletionFn done)
{
    // A write needs the connection and the bound settings object; without them done runs at once
    // with ERROR_NOT_READY and nothing is sent.
    SBound* settings = m_connected ? FindBound(EKind::SettingsMetadata) : nullptr;
    if (settings == nullptr) {
        done(ERROR_NOT_READY);
        return;
    }
    Send(*settings,
         pw_metadata_set_property(reinterpret_cast<pw_metadata*>(settings->proxy), PW_ID_CORE, key, nullptr,
                                  value.c_str()),
         std::move(done));
}

void CPipeWireClient::CImpl::SetDefault(const char* key, const std::string& value, CompletionFn done)
{
    SBound* defaults = m_connected ? FindBound(EKind::DefaultMetadata) : nullptr;
    if (defaults == nullptr) {
        done(ERROR_NOT_READY);
        return;
    }
    // Default values are written with the type "Spa:String:JSON"; settings are written with no
    // type.
    Send(*defaults,
         pw_metadata_set_property(reinterpret_cast<pw_metadata*>(defaults->proxy), PW_ID_CORE, key,
                                  "Spa:String:JSON", value.c_str()),
         std::move(done));
}

void CPipeWireClient::CImpl::SetNodeHeadroom(std::uint32_t nodeId, std::uint32_t samples, CompletionFn done)
{
    if (!m_connected) {
        done(ERROR_NOT_READY);
        return;
    }
    // nodeId is a global id, and it must belong to a node bound here; a device id or an unknown id
    // gives ERROR_DEVICE_NOT_CONNECTED.
    const auto bound = m_bound.find(nodeId);
    if (bound == m_bound.end() || bound->second->kind != EKind::Node) {
        done(ERROR_DEVICE_NOT_CONNECTED);
        return;
    }
    // The param holds a signed 32-bit int, so larger counts are refused rather than wrapped.
    if (samples > INT32_MAX) {
        done(ERROR_INVALID_PARAMETER);
        return;
    }
    // 256 bytes, aligned for the pod; BuildNodeParam returns nullptr if the object does not fit.
    alignas(8) std::uint8_t buffer[256];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof(buffer));
    const spa_pod* pod = BuildNodeParam(&builder, "api.alsa.headroom", static_cast<std::int32_t>(samples));
    if (pod == nullptr) {
        done(ERROR_GEN_FAILURE);
        return;
    }
    Send(*bound->second, pw_node_set_param(reinterpret_cast<pw_node*>(bound->second->proxy), SPA_PARAM_Props, 0, pod),
         std::move(done));
}

void CPipeWireClient::CImpl::Send(const SBound& target, int res, CompletionFn done)
{
    // A method that fails locally completes at once, mapped through StatusOfErrno, and no sync is
    // sent.
    if (res < 0) {
        done(StatusOfErrno(res));
        return;
    }
    SPending pending;
    // The daemon answers the sync after the write before it, so its done confirms the write, and
    // any error about the written proxy arrives first.
    pending.seq = pw_core_sync(m_core, PW_ID_CORE, 0);
    pending.proxyId = pw_proxy_get_id(target.proxy);
    pending.done = std::move(done);
    // Each write gets its own deadline, kConfirmTimeout from now.
    pending.deadline = Clock::now() + kConfirmTimeout;
    m_pending.push_back(std::move(pending));
    ArmConfirmTimer();
}

void CPipeWireClient::CImpl::FinishPending(int seq)
{
    const auto pending = std::find_if(m_pending.begin(), m_pending.end(),
                                      [seq](const SPending& candidate) { return candidate.seq == seq; });
    if (pending == m_pending.end())
        return;
    // Taken out first: the completion may write again.
    SPending finished = std::move(*pending);
    m_pending.erase(pending);
    ArmConfirmTimer();
    // The entry is removed and the timer re-armed first, so a completion that writes again finds a
    // consistent list.
    finished.done(finished.status);
}

void CPipeWireClient::CImpl::ExpirePending()
{
    const Clock::time_point now = Clock::now();
    std::vector<SPending> expired;
    for (auto pending = m_pending.begin(); pending != m_pending.end();) {
        // Every write whose deadline has passed expires together.
        if (pending->deadline <= now) {
            expired.push_back(std::move(*pending));
            pending = m_pending.erase(pending);
        } else {
            ++pending;
        }
    }
    ArmConfirmTimer();
    // Completions run after the list and timer are settled, so a new write made by one of them is
    // timed correctly.
    for (SPending& pending : expired)
        pending.done(ERROR_NOT_READY);
}

void CPipeWireClient::CImpl::ArmConfirmTimer()
{
    if (m_pending.empty()) {
        ArmTimer(m_loop, m_confirmTimer, std::nullopt);
        return;
    }
    Clock::time_point first = m_pending.front().deadline;
    for (const SPending& pending : m_pending)
        first = std::min(first, pending.deadline);
    // The timer is armed for the earliest deadline. One already past gets zero, which TimespecOf
    // turns into 1 ns so that the timer still fires.
    ArmTimer(m_loop, m_confirmTimer, std::max(first - Clock::now(), Clock::duration::zero()));
}

void CPipeWireClient::CImpl::FailAllPending()
{
    // A moved-from vector is left valid but unspecified, so clear makes it empty before any
    // completion can add to it.
    std::vector<SPending> failed = std::move(m_pending);
    m_pending.clear();
    ArmTimer(m_loop, m_confirmTimer, std::nullopt);
    for (SPending& pending : failed)
        pending.done(ERROR_NOT_READY);
}

void CPipeWireClient::CImpl::EnableProfiler(bool on)
{
    // The wish is stored first, so a profiler announced later is bound in OnGlobal.
    m_profilerWanted = on;
    if (!on) {
        if (SBound* profiler = FindBound(EKind::Profiler))
            Unbind(profiler->id);
        return;
    }
    // Without a registry there is nothing to bind through; the stored wish takes effect after the
    // next connection.
    if (m_profilerGlobal && m_registry != nullptr)
        Bind(*m_profilerGlobal, EKind::Profiler);
}

CPipeWireClient::CPipeWireClient(IPipeWireObserver& observer) : m_impl(std::make_unique<CImpl>(observer)) {}

CPipeWireClient::~CPipeWireClient() = default;

int CPipeWireClient::Fd() const
{
    return m_impl->Fd();
}

void CPipeWireClient::Dispatch()
{
    m_impl->Dispatch();
}

bool CPipeWireClient::Connected() const
{
    return m_impl->Connected();
}

std::optional<SPwVersion> CPipeWireClient::ServerVersion() const
{
    return m_impl->ServerVersion();
}

std::optional<std::uint32_t> CPipeWireClient::SettingNumber(const std::string& key) const
{
    const std::optional<std::string> text = m_impl->Setting(key);
    // An absent setting and one ParseUnsigned refuses both give nullopt.
    return text ? ParseUnsigned(*text) : std::nullopt;
}

std::optional<std::vector<std::uint32_t>> CPipeWireClient::AllowedRates() const
{
    const std::optional<std::string> text = m_impl->Setting(kKeyAllowedRates);
    // The rate list text is parsed on every call; ParseRateList decides what counts as a valid
    // list.
    return text ? ParseRateList(*text) : std::nullopt;
}

std::optional<std::string> CPipeWireClient::DefaultNode(EDefaultDirection direction) const
{
    const std::optional<std::string> text = m_impl->DefaultValue(DefaultKey(direction));
    // The default is stored as JSON text, and ParseDefaultNode takes the node name out of it.
    return text ? ParseDefaultNode(*text) : std::nullopt;
}

const std::map<std::uint32_t, SPwObject>& CPipeWireClient::Devices() const
{
    return m_impl->Devices();
}

const std::map<std::uint32_t, std::map<std::string, std::string>>& CPipeWireClient::Clients() const
{
    return m_impl->Clients();
}

const std::map<std::uint32_t, SPwObject>& CPipeWireClient::Nodes() const
{
    return m_impl->Nodes();
}

void CPipeWireClient::SetForceRate(std::uint32_t rate, CompletionFn done)
{
    m_impl->SetSetting(kKeyForceRate, std::to_string(rate), std::move(done));
}

void CPipeWireClient::SetForceQuantum(std::uint32_t quantum, CompletionFn done)
{
    m_impl->SetSetting(kKeyForceQuantum, std::to_string(quantum), std::move(done));
}

void CPipeWireClient::SetAllowedRates(const std::vector<std::uint32_t>& rates, CompletionFn done)
{
    // An empty list, or one with more than kMaxRateListEntries rates, is refused before anything
    // is written.
    if (rates.empty() || rates.size() > kMaxRateListEntries) {
        done(ERROR_INVALID_PARAMETER);
        return;
    }
    m_impl->SetSetting(kKeyAllowedRates, FormatRateList(rates), std::move(done));
}

void CPipeWireClient::SetDefaultNode(EDefaultDirection direction, const std::string& nodeName, CompletionFn done)
{
    // The name is wrapped by FormatDefaultNode into the JSON text the default metadata holds.
    m_impl->SetDefault(DefaultKey(direction), FormatDefaultNode(nodeName), std::move(done));
}

void CPipeWireClient::SetNodeHeadroom(std::uint32_t nodeId, std::uint32_t samples, CompletionFn done)
{
    m_impl->SetNodeHeadroom(nodeId, samples, std::move(done));
}

void CPipeWireClient::EnableProfiler(bool on)
{
    m_impl->EnableProfiler(on);
}

std::uint64_t CPipeWireClient::DropOuts() const
{
    return m_impl->DropOuts();
}

std::optional<SPwClock> CPipeWireClient::LastClock() const
{
    return m_impl->LastClock();
}

} // namespace usbd
