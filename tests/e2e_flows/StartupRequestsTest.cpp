// SPDX-License-Identifier: GPL-2.0-or-later
// What the driver sees while the panel starts, against a recording of it:
// every request in order, on which of the panel's connections, with its
// input, output size and answer. Work on how the panel starts (what it
// builds, when, in which order) must leave this unchanged.
#include "tests/common/SimProcess.h"
#include "tests/common/DesktopSession.h"
#include "tests/e2e_flows/PanelRun.h"

#include "driver/control_interface.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace {

constexpr int kWindowTimeoutMs = 15000;
constexpr int kStartTimeoutMs = 20000;
// The log counts as complete once it has not grown for this long.
constexpr int kQuietMs = 1500;

// Two devices with their channels, one with a failed plug, so that every
// page has rows to read at start-up.
const char* const kScenario = R"({
  "devices": [
    {"id": 4096, "name": "Studio", "serial": "MX-0001", "samplingRates": [44100, 48000, 96000],
     "inputs": [{"id": 65536, "hardwareName": "Analog In 1", "name": "In 1"},
                {"id": 65537, "hardwareName": "Analog In 2", "name": "In 2"}],
     "outputs": [{"id": 131072, "hardwareName": "Analog Out 1", "name": "Out 1"}],
     "plugs": {"audioIn": {"state": 4, "status": 3758096499}}},
    {"id": 4097, "name": "Mobile", "serial": "MX-0002", "samplingRates": [44100, 48000],
     "inputs": [{"id": 65538, "hardwareName": "Mic", "name": "Mic"}],
     "outputs": [{"id": 131073, "hardwareName": "Phones", "name": "Phones"}]}
  ]
})";

// The log with each connection numbered by its first request (0, 1, ...),
// so that the driver's own session numbering does not matter. The event's
// input is a descriptor number, whichever the system hands out: only its
// size counts.
nlohmann::json Normalised(const nlohmann::json& log)
{
    std::map<std::uint32_t, std::uint32_t> connections;
    nlohmann::json entries = nlohmann::json::array();
    for (const nlohmann::json& entry : log) {
        const std::uint32_t client = entry.value("client", 0u);
        const auto [it, added] = connections.emplace(client, static_cast<std::uint32_t>(connections.size()));
        (void)added;
        const std::uint32_t code = entry.value("code", 0u);
        std::string in = entry.value("in", std::string());
        if (code == IOCTL_ZAV_USB_REGISTER_EVENT)
            in.assign(in.size(), 'x');
        entries.push_back({{"connection", it->second},
                           {"code", code},
                           {"in", in},
                           {"outSize", entry.value("outSize", 0u)},
                           {"status", entry.value("status", 0u)}});
    }
    return entries;
}

nlohmann::json Recording(const std::string& name)
{
    QFile file(QStringLiteral(MERLOX_STARTUP_REQUESTS));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const nlohmann::json all = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    return all.is_object() && all.contains(name) ? all.at(name) : nlohmann::json();
}

struct StartCase {
    const char* name;
    QStringList arguments;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const StartCase& start, std::ostream* out)
{
    *out << start.name;
}

class StartupRequestsTest : public testing::TestWithParam<StartCase> {
protected:
    // Waits until the panel has sent something and then nothing for a while.
    nlohmann::json SettledLog() const
    {
        QDeadlineTimer deadline(kStartTimeoutMs);
        std::size_t size = 0;
        QDeadlineTimer quiet(kQuietMs);
        while (!deadline.hasExpired()) {
            const std::size_t now = m_sim->Log().size();
            if (now != size) {
                size = now;
                quiet.setRemainingTime(kQuietMs);
            } else if (size > 0 && quiet.hasExpired()) {
                break;
            }
            QThread::msleep(100);
        }
        return m_sim->Log();
    }

    std::unique_ptr<simtest::CTempRuntimeDir> m_runtime = std::make_unique<simtest::CTempRuntimeDir>();
    std::unique_ptr<simtest::CSimProcess> m_sim = std::make_unique<simtest::CSimProcess>(kScenario);
    std::unique_ptr<e2e::CDesktopSession> m_desktop =
        std::make_unique<e2e::CDesktopSession>(QStringLiteral(MERLOX_ARTIFACTS_DIR));
};

TEST_P(StartupRequestsTest, DriverSeesTheRecordedRequests)
{
    const StartCase& start = GetParam();
    const std::string name = start.name;
    std::unique_ptr<e2e::CChildProcess> panel =
        m_desktop->StartPanel(start.arguments, QStringLiteral("StartupRequests-") + QString::fromLatin1(start.name));
    ASSERT_TRUE(panel->Started());
    if (!start.arguments.contains(QStringLiteral("-hide"))) {
        ASSERT_FALSE(m_desktop->WaitForWindow(e2e::CPanelRun::Title(), kWindowTimeoutMs).isEmpty())
            << panel->ErrorTail().toStdString();
    }
    const nlohmann::json seen = Normalised(SettledLog());
    ASSERT_TRUE(panel->Running()) << panel->ErrorTail().toStdString();

    // Left beside the screenshots: the file to compare, or to record anew
    // when the start-up is meant to change.
    QFile out(m_desktop->ArtifactsFolder() + QStringLiteral("/StartupRequests-%1.json").arg(start.name));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(QByteArray::fromStdString(seen.dump(1)));

    const nlohmann::json recorded = Recording(name);
    ASSERT_TRUE(recorded.is_array()) << "no recording named " << name << " in " << MERLOX_STARTUP_REQUESTS;
    ASSERT_FALSE(recorded.empty());
    for (std::size_t i = 0; i < std::min(seen.size(), recorded.size()); ++i)
        ASSERT_EQ(seen[i], recorded[i]) << "request " << i << " differs";
    EXPECT_EQ(seen.size(), recorded.size());
}

INSTANTIATE_TEST_SUITE_P(Starts, StartupRequestsTest,
                         testing::Values(StartCase{"window", {}}, StartCase{"hidden", {QStringLiteral("-hide")}}),
                         [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

} // namespace
