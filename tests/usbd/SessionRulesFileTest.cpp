// SPDX-License-Identifier: GPL-2.0-or-later
// Which session manager runs, from the properties of its PipeWire client,
// and the rules file written for it under a configuration folder of the test.
#include "usbd/SessionRulesFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using usbd::ESessionManager;
using Properties = std::map<std::string, std::string>;

TEST(UsbdSessionRulesFile, SessionManagerFromItsClientProperties)
{
    // WirePlumber 0.4.13's client as pw-dump shows it.
    const Properties wirePlumber04 {{"application.name", "WirePlumber"},
                                    {"application.process.binary", "wireplumber"},
                                    {"config.name", "/usr/share/wireplumber/wireplumber.conf"},
                                    {"core.version", "0.3.65"}};
    const auto with = [](Properties properties, const std::string& key, const std::string& value) {
        properties[key] = value;
        return properties;
    };
    const struct {
        const char* what;
        Properties properties;
        ESessionManager expected;
    } cases[] = {
        {"0.4", wirePlumber04, ESessionManager::WirePlumber04},
        {"0.5 daemon", with(with(wirePlumber04, "wireplumber.daemon", "true"), "wireplumber.profile", "main"),
         ESessionManager::WirePlumber05},
        {"0.5 profile only", with(wirePlumber04, "wireplumber.profile", "main"), ESessionManager::WirePlumber05},
        {"0.4 by version", with(wirePlumber04, "application.version", "0.4.17"), ESessionManager::WirePlumber04},
        {"0.5 by version", with(wirePlumber04, "application.version", "0.5.2-dev"), ESessionManager::WirePlumber05},
        {"version beats 0.5's keys", with(with(wirePlumber04, "wireplumber.daemon", "true"), "application.version", "0.4"),
         ESessionManager::WirePlumber04},
        {"a later version", with(wirePlumber04, "application.version", "0.6.0"), ESessionManager::Unknown},
        {"0.40 is not 0.4", with(wirePlumber04, "application.version", "0.40.1"), ESessionManager::Unknown},
        {"an empty version", with(wirePlumber04, "application.version", ""), ESessionManager::Unknown},
        {"its export core", with(wirePlumber04, "application.name", "WirePlumber [export]"), ESessionManager::Unknown},
        {"another client", with(wirePlumber04, "application.name", "wpctl"), ESessionManager::Unknown},
        {"no name", Properties {{"wireplumber.daemon", "true"}}, ESessionManager::Unknown},
        {"nothing", Properties {}, ESessionManager::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usbd::DetectSessionManager(c.properties), c.expected) << c.what;
}

TEST(UsbdSessionRulesFile, ConfigHomeFollowsXdg)
{
    const struct {
        const char* xdg;
        const char* home;
        std::optional<std::string> expected;
    } cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg"},   {nullptr, "/home/u", "/home/u/.config"},
        {"", "/home/u", "/home/u/.config"}, {"relative", "/home/u", "/home/u/.config"},
        {nullptr, nullptr, std::nullopt},  {nullptr, "relative", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usbd::UserConfigHome(c.xdg, c.home), c.expected)
            << (c.xdg ? c.xdg : "(null)") << ", " << (c.home ? c.home : "(null)");
}

class UsbdSessionRulesFileWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/merlox-rules-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_root = name;
        m_configHome = m_root + "/config";
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    static std::string Text(const std::string& path)
    {
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static mode_t Mode(const std::string& path)
    {
        struct stat status {};
        EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    }

    std::string m_root;
    std::string m_configHome;
    const std::vector<usbd::SSessionDevice> m_devices {
        {"pci-0000:00:14.0-usb-0:2:1.0", "usb-Example_SN1-00", "Example_SN1", "SN1", 0x1234, 0x5678, "Studio \"A\"", 0}};
};

TEST_F(UsbdSessionRulesFileWrite, WritesTheDetectedVersionsFileAndRemovesTheOthers)
{
    const std::string lua = m_configHome + "/wireplumber/main.lua.d/51-merlox-usbd.lua";
    const std::string conf = m_configHome + "/wireplumber/wireplumber.conf.d/51-merlox-usbd.conf";
    // The 0.4 rules file goes in main.lua.d and the 0.5 one in wireplumber.conf.d, both named
    // 51-merlox-usbd with their own extension.
    EXPECT_EQ(usbd::SessionRulesPath(ESessionManager::WirePlumber04, m_configHome), lua);
    EXPECT_EQ(usbd::SessionRulesPath(ESessionManager::WirePlumber05, m_configHome), conf);

    ASSERT_TRUE(usbd::WriteSessionRules(ESessionManager::WirePlumber04, m_configHome, m_devices)) << strerror(errno);
    EXPECT_EQ(Text(lua), usbd::SessionRulesLua(m_devices));
    // The rules file must be neither readable nor writable by group or others; only the owner's
    // bits may be set.
    EXPECT_EQ(Mode(lua) & 0077, 0u);
    // Each folder the write had to create, from the config home down to main.lua.d, is expected to
    // be created with mode 0700.
    for (const std::string& folder : {m_configHome, m_configHome + "/wireplumber", m_configHome + "/wireplumber/main.lua.d"})
        EXPECT_EQ(Mode(folder), 0700u) << folder;

    // Writing for 0.5 after 0.4 is expected to delete the 0.4 file, so the session manager never
    // loads both.
    ASSERT_TRUE(usbd::WriteSessionRules(ESessionManager::WirePlumber05, m_configHome, m_devices)) << strerror(errno);
    EXPECT_EQ(Text(conf), usbd::SessionRulesSpaJson(m_devices));
    EXPECT_FALSE(std::filesystem::exists(lua));

    // Back to 0.4, with the devices gone: an empty rules file, the other removed.
    ASSERT_TRUE(usbd::WriteSessionRules(ESessionManager::WirePlumber04, m_configHome, {})) << strerror(errno);
    // An empty device list still produces a file, with the generator's output for no devices,
    // rather than no file at all.
    EXPECT_EQ(Text(lua), usbd::SessionRulesLua({}));
    EXPECT_FALSE(std::filesystem::exists(conf));
    // Exactly one entry may be left in main.lua.d, the rules file itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_configHome + "/wireplumber/main.lua.d"), {}), 1);
}

TEST_F(UsbdSessionRulesFileWrite, KeepsExistingFoldersAndOthersFiles)
{
    // The folders exist beforehand with the config home at 0755: the write must not tighten the
    // mode of folders it did not create, nor touch the user's other files there.
    std::filesystem::create_directories(m_configHome + "/wireplumber/main.lua.d");
    chmod(m_configHome.c_str(), 0755);
    const std::string users = m_configHome + "/wireplumber/main.lua.d/50-mine.lua";
    std::ofstream(users) << "-- the user's own\n";

    ASSERT_TRUE(usbd::WriteSessionRules(ESessionManager::WirePlumber04, m_configHome, m_devices)) << strerror(errno);
    EXPECT_EQ(Mode(m_configHome), 0755u);
    EXPECT_EQ(Text(users), "-- the user's own\n");
}

TEST_F(UsbdSessionRulesFileWrite, FailsWithAReasonAndWritesNothing)
{
    // errno is cleared first so that EINVAL can only have come from the call.
    errno = 0;
    EXPECT_FALSE(usbd::WriteSessionRules(ESessionManager::Unknown, m_configHome, m_devices));
    EXPECT_EQ(errno, EINVAL);
    // A config home that is not absolute is refused with EINVAL, and neither refused call may
    // create the config folder.
    EXPECT_FALSE(usbd::WriteSessionRules(ESessionManager::WirePlumber04, "relative/config", m_devices));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(std::filesystem::exists(m_configHome));

    // A file where the session manager's folder belongs.
    std::filesystem::create_directories(m_configHome);
    // A regular file sits where the wireplumber folder must go; the write must fail with ENOTDIR
    // and leave that file's contents as they were.
    std::ofstream(m_configHome + "/wireplumber") << "not a folder";
    EXPECT_FALSE(usbd::WriteSessionRules(ESessionManager::WirePlumber05, m_configHome, m_devices));
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(Text(m_configHome + "/wireplumber"), "not a folder");
}

} // namespace
