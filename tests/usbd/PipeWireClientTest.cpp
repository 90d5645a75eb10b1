// SPDX-License-Identifier: GPL-2.0-or-later
// The PipeWire client against a real private PipeWire daemon.
#include "usbd/PipeWireClient.h"

#include "platform/Status.h"
#include "tests/common/PipeWireProcess.h"

#include <gtest/gtest.h>
#include <pipewire/pipewire.h>

#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using pwtest::CPipeWireProcess;
using usbd::CPipeWireClient;
using usbd::EDefaultDirection;
using usbd::ENodeState;
using usbd::SPwObject;

// Generous: a loaded test machine, not a measure of speed.
constexpr auto kEventTimeout = std::chrono::seconds(10);
// Means that no completion has come yet; Confirmed and the start test compare the callback's
// result against it.
constexpr std::uint32_t kNoStatus = 0xffffffffU;

// The name the tests look up in Nodes(); it is also written as a configured default.
constexpr const char* kSinkName = "alsa_output.usb-Example_Audio_4x4_SN0042-00.pro-output-0";
// A null sink made to look like a USB ALSA pro output: api.alsa.card=1 is what the node test reads
// back as alsaCard, and object.linger=true keeps the node alive after the client that created it
// has gone.
constexpr const char* kSinkProperties =
    "{ factory.name=support.null-audio-sink node.name=alsa_output.usb-Example_Audio_4x4_SN0042-00.pro-output-0 "
    "node.description=\"Example Audio 4x4 Pro\" media.class=Audio/Sink device.bus=usb api.alsa.card=1 "
    "priority.driver=1500 audio.channels=4 audio.position=\"AUX0,AUX1,AUX2,AUX3\" api.alsa.headroom=256 object.linger=true }";

// Records every observer callback so that tests can poll on the counts and lists; only onConnected
// does more than store.
class CRecorder : public usbd::IPipeWireObserver {
public:
    void OnConnected() override
    {
        // Counted before the hook runs, so a hook that writes a setting is already included in the
        // count.
        ++connected;
        if (onConnected)
            onConnected();
    }
    void OnDisconnected() override { ++disconnected; }
    void OnSettingChanged(const std::string& key) override { settings.push_back(key); }
    void OnDefaultChanged(const std::string& key) override { defaults.push_back(key); }
    // A copy of the node is kept at each change; the running test reads the last one.
    void OnNodeStateChanged(const SPwObject& node) override { states.push_back(node); }
    void OnObjectsChanged() override { ++objectsChanged; }

    bool SawSetting(const std::string& key) const { return Contains(settings, key); }
    bool SawDefault(const std::string& key) const { return Contains(defaults, key); }

    int connected = 0;
    int disconnected = 0;
    int objectsChanged = 0;
    std::vector<std::string> settings;
    std::vector<std::string> defaults;
    std::vector<SPwObject> states;
    // Runs inside the client's Dispatch after each connect; the restart test uses it to write a
    // setting again, as the service does.
    std::function<void()> onConnected;

private:
    // A linear search, which is enough because a test only ever records a few keys.
    static bool Contains(const std::vector<std::string>& keys, const std::string& key)
    {
        for (const std::string& candidate : keys)
            if (candidate == key)
                return true;
        return false;
    }
};

// Runs the client's loop the way the service does until `done` holds;
// false when it does not within the event timeout.
bool PumpUntil(CPipeWireClient& client, const std::function<bool()>& done)
{
    // One deadline covers the whole wait, not each poll.
    const auto deadline = std::chrono::steady_clock::now() + kEventTimeout;
    // done is checked before any poll, so a condition that is already true returns at once without
    // dispatching.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // A 100 ms poll means done() and the deadline are checked again at least that often, even
        // when nothing arrives; a timeout or a poll error skips Dispatch.
        pollfd fd{client.Fd(), POLLIN, 0};
        if (poll(&fd, 1, 100) > 0)
            client.Dispatch();
    }
    return true;
}

// A write's completion status, after pumping until it came.
using Write = std::function<void(CPipeWireClient&, CPipeWireClient::CompletionFn)>;

// Issues the write with a callback that stores its status, then pumps until the status arrives. If
// nothing comes within the timeout, it returns kNoStatus. A callback run synchronously inside
// write also works, because PumpUntil checks first.
std::uint32_t Confirmed(CPipeWireClient& client, const Write& write)
{
    std::uint32_t status = kNoStatus;
    write(client, [&status](std::uint32_t result) { status = result; });
    PumpUntil(client, [&status] { return status != kNoStatus; });
    return status;
}

// Returns a pointer into the client's node map. A test that keeps the node across later dispatches
// copies it, as the headroom test does.
const SPwObject* FindNode(const CPipeWireClient& client, const std::string& name)
{
    for (const auto& [id, node] : client.Nodes())
        if (node.name == name)
            return &node;
    return nullptr;
}

// m_daemon is declared first, so it is constructed before the client and destroyed after it.
class PipeWireClientTest : public ::testing::Test {
protected:
    // A failed ASSERT only leaves this helper, and the calling test goes on with an unconnected
    // client.
    void ConnectClient()
    {
        m_client = std::make_unique<CPipeWireClient>(m_recorder);
        // The daemon's log is printed on failure, because a connect that times out usually means
        // the daemon did not come up.
        ASSERT_TRUE(PumpUntil(*m_client, [this] { return m_client->Connected(); })) << m_daemon.Log();
    }

    CPipeWireProcess m_daemon;
    CRecorder m_recorder;
    std::unique_ptr<CPipeWireClient> m_client;
};

TEST_F(PipeWireClientTest, ConnectsAndReadsTheClockSettingsAndTheServerVersion)
{
    ConnectClient();
    EXPECT_EQ(m_recorder.connected, 1);

    // The packaged daemon's defaults.
    EXPECT_EQ(m_client->SettingNumber("clock.rate"), 48000U);
    EXPECT_EQ(m_client->SettingNumber("clock.quantum"), 1024U);
    EXPECT_EQ(m_client->SettingNumber("clock.min-quantum"), 16U);
    EXPECT_EQ(m_client->SettingNumber("clock.max-quantum"), 2048U);
    EXPECT_EQ(m_client->SettingNumber("clock.force-rate"), 0U);
    EXPECT_EQ(m_client->SettingNumber("clock.force-quantum"), 0U);
    EXPECT_EQ(m_client->AllowedRates(), std::vector<std::uint32_t>{48000});
    // A key that is absent from the settings metadata reads as nullopt, not as 0.
    EXPECT_EQ(m_client->SettingNumber("log.level.unknown"), std::nullopt);
    // This fixture's daemon is started without the WirePlumber option, and nothing here configures
    // a default sink.
    EXPECT_EQ(m_client->DefaultNode(EDefaultDirection::Sink), std::nullopt);

    const auto version = m_client->ServerVersion();
    ASSERT_TRUE(version.has_value());
    // The server's version is expected to equal the linked library's version string, formatted as
    // major.minor.micro.
    EXPECT_EQ(std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
                  std::to_string(version->micro),
              pw_get_library_version());
}

// One write, followed by the metadata object and key that the daemon reads back, and the exact
// value text expected there.
struct SWriteCase {
    const char* name;
    Write write;
    const char* metadata;
    const char* key;
    const char* expected;
};

TEST_F(PipeWireClientTest, WritesAreConfirmedAndReadBackByPwMetadata)
{
    ConnectClient();
    const std::vector<SWriteCase> cases = {
        {"force rate", [](CPipeWireClient& c, auto done) { c.SetForceRate(96000, std::move(done)); }, "settings",
         "clock.force-rate", "96000"},
        {"force quantum", [](CPipeWireClient& c, auto done) { c.SetForceQuantum(256, std::move(done)); },
         "settings", "clock.force-quantum", "256"},
        {"allowed rates",
         [](CPipeWireClient& c, auto done) { c.SetAllowedRates({44100, 48000, 96000}, std::move(done)); },
         "settings", "clock.allowed-rates", "[ 44100 48000 96000 ]"},
        {"rate released", [](CPipeWireClient& c, auto done) { c.SetForceRate(0, std::move(done)); }, "settings",
         "clock.force-rate", "0"},
        // Quotes and a backslash in a node name must not break the JSON around it.
        {"default sink",
         [](CPipeWireClient& c, auto done) { c.SetDefaultNode(EDefaultDirection::Sink, "Desk \"A\" \\ 1", std::move(done)); },
         "default", "default.configured.audio.sink", R"({ "name": "Desk \"A\" \\ 1" })"},
        {"default source",
         [](CPipeWireClient& c, auto done) { c.SetDefaultNode(EDefaultDirection::Source, kSinkName, std::move(done)); },
         "default", "default.configured.audio.source",
         R"({ "name": "alsa_output.usb-Example_Audio_4x4_SN0042-00.pro-output-0" })"},
    };
    // The cases run in order on one connection; "rate released" comes after "force rate", so it
    // checks that 0 replaces 96000.
    for (const SWriteCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Confirmed waits for the completion, so the daemon's metadata is only read after the
        // client reported success.
        EXPECT_EQ(Confirmed(*m_client, testCase.write), ERROR_SUCCESS);
        // Rate lists are written as "[ a b c ]", and default nodes as JSON with the name's quotes
        // and backslash escaped.
        EXPECT_EQ(m_daemon.Metadata(testCase.metadata, testCase.key), std::string(testCase.expected));
    }

    // The client's own reading follows once the change has come back.
    ASSERT_TRUE(PumpUntil(*m_client, [this] {
        // The wait is only for the last write in the loop; the checks after it read values that
        // were written earlier.
        return m_client->DefaultNode(EDefaultDirection::Source) == std::string(kSinkName);
    }));
    EXPECT_EQ(m_client->DefaultNode(EDefaultDirection::Sink), std::string("Desk \"A\" \\ 1"));
    EXPECT_EQ(m_client->SettingNumber("clock.force-quantum"), 256U);
    EXPECT_EQ(m_client->AllowedRates(), (std::vector<std::uint32_t>{44100, 48000, 96000}));
}

TEST_F(PipeWireClientTest, AnotherProgramsChangesReachTheObserver)
{
    ConnectClient();
    // The daemon helper writes as another client would, so the change reaches this client only
    // through its metadata listener.
    m_daemon.SetMetadata("settings", "clock.force-quantum", "512");
    ASSERT_TRUE(PumpUntil(*m_client, [this] { return m_client->SettingNumber("clock.force-quantum") == 512U; }));
    EXPECT_TRUE(m_recorder.SawSetting("clock.force-quantum"));

    // The value is typed as JSON, the way default metadata is stored, and the client takes the
    // name out of it.
    m_daemon.SetMetadata("default", "default.configured.audio.source", R"({ "name": "capture.x" })",
                         "Spa:String:JSON");
    ASSERT_TRUE(PumpUntil(*m_client, [this] { return m_recorder.SawDefault("default.configured.audio.source"); }));
    EXPECT_EQ(m_client->DefaultNode(EDefaultDirection::Source), std::string("capture.x"));

    // Text another program wrote that is not a number reads as absent, not as 0.
    m_recorder.settings.clear();
    m_daemon.SetMetadata("settings", "clock.force-rate", "48k");
    ASSERT_TRUE(PumpUntil(*m_client, [this] { return m_recorder.SawSetting("clock.force-rate"); }));
    // The notification still arrives, but the value cannot be read as a number.
    EXPECT_EQ(m_client->SettingNumber("clock.force-rate"), std::nullopt);
}

TEST_F(PipeWireClientTest, RateListsPipeWireCannotTakeAreRefusedUnsent)
{
    ConnectClient();
    // Only the length varies, since every entry is 48000: an empty list, then 33 entries.
    for (const std::size_t count : {std::size_t{0}, std::size_t{33}}) {
        const std::vector<std::uint32_t> rates(count, 48000);
        // The completion reports ERROR_INVALID_PARAMETER without any metadata change.
        EXPECT_EQ(Confirmed(*m_client, [&rates](CPipeWireClient& c, auto done) { c.SetAllowedRates(rates, std::move(done)); }),
                  ERROR_INVALID_PARAMETER)
            << count;
    }
    // The daemon still holds its default list, so neither write reached it.
    EXPECT_EQ(m_daemon.Metadata("settings", "clock.allowed-rates"), std::string("[ 48000 ]"));
}

TEST(PipeWireClientStartTest, ConnectsByItselfWhenPipeWireStartsLater)
{
    // The daemon object exists with its runtime directory, but the daemon is not running yet.
    CPipeWireProcess daemon(CPipeWireProcess::EStart::Later);
    CRecorder recorder;
    CPipeWireClient client(recorder);
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.ServerVersion(), std::nullopt);
    EXPECT_EQ(client.SettingNumber("clock.rate"), std::nullopt);

    std::uint32_t status = kNoStatus;
    client.SetForceRate(48000, [&status](std::uint32_t result) { status = result; });
    // Checked without pumping: when the client is not connected, it completes the write at once,
    // inside SetForceRate, with ERROR_NOT_READY.
    EXPECT_EQ(status, ERROR_NOT_READY);

    // The client is not told about the start; it has to notice the socket on its own while it is
    // pumped.
    daemon.Start();
    ASSERT_TRUE(PumpUntil(client, [&client] { return client.Connected(); })) << daemon.Log();
    EXPECT_EQ(recorder.connected, 1);
    EXPECT_EQ(Confirmed(client, [](CPipeWireClient& c, auto done) { c.SetForceRate(48000, std::move(done)); }),
              ERROR_SUCCESS);
}

// Sets environment variables for its lifetime.
class CEnvironment {
public:
    CEnvironment(std::vector<std::pair<std::string, std::string>> variables)
    {
        for (const auto& [name, value] : variables) {
            const char* previous = std::getenv(name.c_str());
            // getenv's result is copied into a std::string before setenv runs, because setenv may
            // invalidate the pointer it returned.
            m_saved.emplace_back(name, previous != nullptr ? std::optional<std::string>(previous) : std::nullopt);
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    // Puts back each saved value, or unsets a variable that had none.
    ~CEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // Copies are deleted, because a copy would restore the variables a second time.
    CEnvironment(const CEnvironment&) = delete;
    CEnvironment& operator=(const CEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(PipeWireClientStartTest, WaitsForTheSocketWherePipeWireLooksForIt)
{
    const struct {
        const char* name;
        bool runtimeDirVariable;
        const char* socketName;
    } cases[] = {
        // XDG_RUNTIME_DIR points elsewhere; PIPEWIRE_RUNTIME_DIR comes first.
        {"runtime folder", true, nullptr},
        // The daemon serves under another name, and the client asks for it.
        {"remote name", false, "merlox-test-0"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case gets a fresh daemon and runtime directory, so the socket from the first case
        // cannot satisfy the second.
        CPipeWireProcess daemon(CPipeWireProcess::EStart::Later);
        const std::string elsewhere = daemon.RuntimeDir() + "/elsewhere";
        // An empty directory with no socket in it; mkdir must succeed for the case to mean
        // anything.
        ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
        std::vector<std::pair<std::string, std::string>> variables;
        // In the first case, XDG_RUNTIME_DIR points at the empty directory, so a connect proves
        // that PIPEWIRE_RUNTIME_DIR took precedence. In the second, PIPEWIRE_CORE names the socket
        // of the daemon started afterwards, and PIPEWIRE_REMOTE names the one the client looks
        // for.
        if (testCase.runtimeDirVariable)
            variables = {{"PIPEWIRE_RUNTIME_DIR", daemon.RuntimeDir()}, {"XDG_RUNTIME_DIR", elsewhere}};
        else
            variables = {{"PIPEWIRE_CORE", testCase.socketName}, {"PIPEWIRE_REMOTE", testCase.socketName}};
        // Declared after the daemon, so the variables are restored before that daemon is destroyed
        // at the end of the iteration.
        const CEnvironment environment(variables);

        CRecorder recorder;
        // The client is created before the daemon starts, so it has to wait for a socket that does
        // not exist yet.
        CPipeWireClient client(recorder);
        EXPECT_FALSE(client.Connected());
        daemon.Start();
        EXPECT_TRUE(PumpUntil(client, [&client] { return client.Connected(); })) << daemon.Log();
    }
}

struct SEndCase {
    const char* name;
    // Kill or Stop, called through this member pointer.
    void (CPipeWireProcess::*end)();
};

TEST(PipeWireClientRestartTest, ReconnectsAndAppliesItsSettingsAgainWhenPipeWireComesBack)
{
    // Killed, the daemon leaves its socket behind; stopped, it removes it.
    for (const SEndCase& testCase : {SEndCase{"killed", &CPipeWireProcess::Kill},
                                     SEndCase{"stopped", &CPipeWireProcess::Stop}}) {
        SCOPED_TRACE(testCase.name);
        CPipeWireProcess daemon;
        CRecorder recorder;
        CPipeWireClient client(recorder);
        // What the service does with its kept settings on every connect.
        recorder.onConnected = [&client] { client.SetForceQuantum(256, [](std::uint32_t) {}); };
        ASSERT_TRUE(PumpUntil(client, [&client] { return client.SettingNumber("clock.force-quantum") == 256U; }));

        (daemon.*testCase.end)();
        // Exactly one disconnect is expected for the one ending.
        ASSERT_TRUE(PumpUntil(client, [&recorder] { return recorder.disconnected == 1; }));
        EXPECT_FALSE(client.Connected());
        // Settings are dropped on disconnect, so they read as absent rather than as the stale 256.
        EXPECT_EQ(client.SettingNumber("clock.force-quantum"), std::nullopt);
        EXPECT_EQ(Confirmed(client, [](CPipeWireClient& c, auto done) { c.SetForceRate(44100, std::move(done)); }),
                  ERROR_NOT_READY);

        // The same daemon object starts again, and the client has to find it without being told.
        daemon.Start();
        ASSERT_TRUE(PumpUntil(client, [&client] { return client.SettingNumber("clock.force-quantum") == 256U; }))
            << daemon.Log();
        // Two connects, and so two runs of the hook.
        EXPECT_EQ(recorder.connected, 2);
        // A fresh daemon forgets the setting; only the hook can have put it back.
        EXPECT_EQ(daemon.Metadata("settings", "clock.force-quantum"), std::string("256"));
    }
}

TEST_F(PipeWireClientTest, AWriteNobodyAnswersFailsAsNotReady)
{
    ConnectClient();
    // While paused, the daemon does not answer. Confirmed only sees ERROR_NOT_READY if the client
    // fails the write on its own within kEventTimeout.
    m_daemon.Pause();
    EXPECT_EQ(Confirmed(*m_client, [](CPipeWireClient& c, auto done) { c.SetForceRate(44100, std::move(done)); }),
              ERROR_NOT_READY);
    // After the daemon resumes, the same write succeeds, so the earlier failure did not leave the
    // client unusable.
    m_daemon.Resume();
    EXPECT_EQ(Confirmed(*m_client, [](CPipeWireClient& c, auto done) { c.SetForceRate(44100, std::move(done)); }),
              ERROR_SUCCESS);
}

TEST_F(PipeWireClientTest, SeesAnAlsaNodeWithItsStateAndSetsItsHeadroom)
{
    ConnectClient();
    m_daemon.CreateNode(kSinkProperties);
    ASSERT_TRUE(PumpUntil(*m_client, [this] { return FindNode(*m_client, kSinkName) != nullptr; }));
    // Copied, because later dispatches may change the map the pointer came from.
    const SPwObject node = *FindNode(*m_client, kSinkName);
    EXPECT_EQ(node.description, "Example Audio 4x4 Pro");
    EXPECT_EQ(node.mediaClass, "Audio/Sink");
    EXPECT_EQ(node.deviceBus, "usb");
    EXPECT_EQ(node.alsaCard, 1U);
    // The sink has no stream linked yet, so it reads as Suspended.
    EXPECT_EQ(node.state, ENodeState::Suspended);
    EXPECT_GE(m_recorder.objectsChanged, 1);

    EXPECT_EQ(Confirmed(*m_client, [&node](CPipeWireClient& c, auto done) { c.SetNodeHeadroom(node.id, 512, std::move(done)); }),
              ERROR_SUCCESS);
    // An id the daemon has no node for.
    EXPECT_EQ(Confirmed(*m_client, [](CPipeWireClient& c, auto done) { c.SetNodeHeadroom(999999, 512, std::move(done)); }),
              ERROR_DEVICE_NOT_CONNECTED);

    // Taken as a baseline so that only the removal's notification is counted.
    const int changesBefore = m_recorder.objectsChanged;
    // The node is destroyed through pw-cli, as another program would do it; 0 is pw-cli's exit
    // status.
    ASSERT_EQ(m_daemon.Run({"pw-cli", "destroy", std::to_string(node.id)}), 0);
    ASSERT_TRUE(PumpUntil(*m_client, [this] { return FindNode(*m_client, kSinkName) == nullptr; }));
    EXPECT_GT(m_recorder.objectsChanged, changesBefore);
    // Once the node is gone, its old id gets the same answer as an id that never existed.
    EXPECT_EQ(Confirmed(*m_client, [&node](CPipeWireClient& c, auto done) { c.SetNodeHeadroom(node.id, 512, std::move(done)); }),
              ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(PipeWireClientTest, ReportsANodeRunningAndTheEffectiveClockWhileItDrivesTheGraph)
{
    ConnectClient();
    m_daemon.CreateNode(kSinkProperties);
    ASSERT_TRUE(PumpUntil(*m_client, [this] { return FindNode(*m_client, kSinkName) != nullptr; }));
    // Turned on before the stream is fed, so the clock reports waited for below can come in.
    m_client->EnableProfiler(true);
    // The graph runs in powers of two: 100 asked for gives 64.
    ASSERT_EQ(Confirmed(*m_client, [](CPipeWireClient& c, auto done) { c.SetForceQuantum(100, std::move(done)); }),
              ERROR_SUCCESS);

    // A stream is played into the sink so that it becomes the driver and goes to Running.
    m_daemon.Feed(kSinkName);
    ASSERT_TRUE(PumpUntil(*m_client, [this] {
        const SPwObject* node = FindNode(*m_client, kSinkName);
        return node != nullptr && node->state == ENodeState::Running;
    }));
    ASSERT_FALSE(m_recorder.states.empty());
    EXPECT_EQ(m_recorder.states.back().name, kSinkName);
    EXPECT_EQ(m_recorder.states.back().state, ENodeState::Running);

    // Waited for on its own, since a clock report can come after the state change.
    ASSERT_TRUE(PumpUntil(*m_client, [this] { return m_client->LastClock().has_value(); }));
    EXPECT_EQ(m_client->LastClock()->quantum, 64U);
    EXPECT_EQ(m_client->LastClock()->rate, 48000U);

    ASSERT_EQ(Confirmed(*m_client, [](CPipeWireClient& c, auto done) { c.SetForceRate(44100, std::move(done)); }),
              ERROR_SUCCESS);
    // LastClock follows a forced rate change while the node keeps running.
    EXPECT_TRUE(PumpUntil(*m_client, [this] { return m_client->LastClock()->rate == 44100U; }));
}

TEST(PipeWireClientSessionManagerTest, TheSessionManagerFollowsTheConfiguredDefaultSink)
{
    // WirePlumber runs beside the daemon and writes the effective default.audio.sink from the
    // configured one.
    CPipeWireProcess daemon(CPipeWireProcess::EStart::Now, CPipeWireProcess::ESessionManager::WirePlumber);
    CRecorder recorder;
    CPipeWireClient client(recorder);
    ASSERT_TRUE(PumpUntil(client, [&client] { return client.Connected(); })) << daemon.Log();
    // The other sink ranks higher, so only the configured default can make ours the one.
    daemon.CreateNode(kSinkProperties);
    // The other sink has priority.session 5000, while ours sets none, so without the configured
    // default the session manager would pick the other one.
    daemon.CreateNode("{ factory.name=support.null-audio-sink node.name=other-sink media.class=Audio/Sink "
                      "audio.channels=2 audio.position=\"FL,FR\" priority.session=5000 object.linger=true }");
    // At least both sinks; other nodes may also be present.
    ASSERT_TRUE(PumpUntil(client, [&client] { return client.Nodes().size() >= 2; }));

    EXPECT_EQ(Confirmed(client, [](CPipeWireClient& c, auto done) { c.SetDefaultNode(EDefaultDirection::Sink, kSinkName, std::move(done)); }),
              ERROR_SUCCESS);
    EXPECT_TRUE(PumpUntil(client, [&daemon] {
        // The session manager writes compact JSON without spaces, unlike the client's own "{
        // "name": ... }" form.
        return daemon.Metadata("default", "default.audio.sink") == R"({"name":")" + std::string(kSinkName) + R"("})";
    })) << daemon.Log();
}

} // namespace
