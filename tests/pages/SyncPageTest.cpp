// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/pages/PagesTest.h"

#include "driver/Drv.h"
#include "pages/DlgPgSync.h"
#include "res/resource.h"
#include "ui/MessageBox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

using nlohmann::json;

constexpr std::uint32_t kStudioId = 4096;
constexpr std::uint32_t kDeskId = 4097;

// Three clock sources with types 0, 1 and 2 and ids 1, 2 and 5, with Internal (1) current. The
// rates can be replaced per test.
json Studio(std::vector<std::uint32_t> rates = {44100, 48000, 96000})
{
    return {{"id", kStudioId},
            {"name", "Studio"},
            {"serial", "MX22-1"},
            {"samplingRates", rates},
            {"clockSources",
             {{{"type", 0}, {"id", 1}, {"name", "Internal"}},
              {{"type", 1}, {"id", 2}, {"name", "S/PDIF"}},
              {{"type", 2}, {"id", 5}, {"name", "Word Clock"}}}},
            {"currentClockSource", 1}};
}

// A second device whose current source is ADAT (type 3, id 7), not its first source. This shows
// whether a clock source write keeps each device's own source.
json Desk()
{
    return {{"id", kDeskId},
            {"name", "Desk"},
            {"serial", "MX44-2"},
            {"samplingRates", {44100, 48000, 96000}},
            {"clockSources", {{{"type", 0}, {"id", 1}, {"name", "Internal"}}, {{"type", 3}, {"id", 7}, {"name", "ADAT"}}}},
            {"currentClockSource", 7}};
}

// Mode 0 is shown as manual and mode 1 as automatic, as the tests below check.
json Scenario(std::uint32_t mode, std::uint32_t rate, json devices = json::array({Studio()}))
{
    return {{"samplingRateMode", mode}, {"currentSamplingRate", rate}, {"devices", devices}};
}

json DeviceState(const json& state, std::uint32_t id)
{
    for (const json& device : state.at("devices")) {
        if (device.at("id").get<std::uint32_t>() == id)
            return device;
    }
    // The failure is recorded, and an empty JSON is returned. A following .at() on it throws, and
    // gtest reports that inside the test.
    ADD_FAILURE() << "no device " << id;
    return {};
}

class SyncPageTest : public pagestest::CPagesTest {
protected:
    QComboBox* Rates() const { return m_page.DlgItem<QComboBox>(IDC_SAMPLING_RATE); }
    QComboBox* Sources() const { return m_page.DlgItem<QComboBox>(IDC_CLOCK_SOURCE); }
    QRadioButton* Automatic() const { return m_page.DlgItem<QRadioButton>(IDC_AUTOMATIC_MODE); }
    QRadioButton* Manual() const { return m_page.DlgItem<QRadioButton>(IDC_MANUAL_MODE); }
    QPushButton* Button(int id) const { return m_page.DlgItem<QPushButton>(id); }

    // The four groups' Apply buttons in a fixed order: selection mode, sampling rate, clock
    // source, clock master.
    std::vector<bool> ApplyStates() const
    {
        return {Button(IDC_SELECTION_MODE_APPLY)->isEnabled(), Button(IDC_SAMPLING_RATE_APPLY)->isEnabled(),
                Button(IDC_CLOCK_SOURCE_APPLY)->isEnabled(), Button(IDC_CLOCK_MASTER_APPLY)->isEnabled()};
    }

    // With no item selected, currentData() is invalid and toUInt() gives 0.
    std::uint32_t SelectedData(const QComboBox* combo) const { return combo->currentData().toUInt(); }

    DlgPgSync m_page;
};

const std::vector<bool> kNoApply = {false, false, false, false};

TEST_F(SyncPageTest, ListsRatesInKilohertzWithTheDecimalCutNotRounded)
{
    const std::vector<std::uint32_t> rates = {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    StartDriver(Scenario(0, 44100, json::array({Studio(rates)})));
    Create(m_page);

    // The decimal is cut, not rounded: 22050 shows as "22.0" rather than "22.1", and 176400 as
    // "176.4".
    const QStringList expected = {"22.0 kHz", "32.0 kHz", "44.1 kHz",  "48.0 kHz",
                                  "88.2 kHz", "96.0 kHz", "176.4 kHz", "192.0 kHz"};
    QStringList texts;
    for (int i = 0; i < Rates()->count(); ++i)
        texts << Rates()->itemText(i);
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(ItemData(Rates()), rates);
    EXPECT_EQ(Rates()->currentText(), "44.1 kHz");
    EXPECT_TRUE(Rates()->isEnabled());
    EXPECT_TRUE(Manual()->isChecked());
    EXPECT_FALSE(Automatic()->isChecked());
}

TEST_F(SyncPageTest, SelectionModeApplySendsTheLastClickedModeAndSetsTheRateList)
{
    struct Case {
        const char* name;
        std::vector<bool> clickManual; // true: "Manual Mode", false: "Automatic Mode"
        std::uint32_t sentMode;
    };
    const Case cases[] = {
        {"manual", {true}, 0},
        {"manual then automatic again", {true, false}, 1},
        {"automatic clicked again", {false}, 1},
    };
    StartDriver(Scenario(1, 48000));
    Create(m_page);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t automatic = 1;
        // Each case starts from automatic mode, set in the driver directly and then read by
        // Refresh. The log is cleared, so only this case's mode write is counted.
        ASSERT_EQ(g_Drv.SetSamplingRateMode(automatic), 0u);
        m_page.Refresh();
        Sim().ClearLog();

        // Automatic: the rate in use is shown but cannot be chosen.
        EXPECT_EQ(Rates()->currentText(), "48.0 kHz");
        EXPECT_FALSE(Rates()->isEnabled());
        EXPECT_EQ(ApplyStates(), kNoApply);

        // The radio clicked last decides what is sent. Clicking Automatic while already in
        // automatic mode still enables Apply and sends 1.
        for (bool manual : c.clickManual)
            (manual ? Manual() : Automatic())->click();
        EXPECT_TRUE(Button(IDC_SELECTION_MODE_APPLY)->isEnabled());
        Button(IDC_SELECTION_MODE_APPLY)->click();

        const auto sent = Requests(IOCTL_ZAV_USB_SET_SAMPLING_RATE_MODE);
        ASSERT_EQ(sent.size(), 1u);
        // The mode write's input is the words {0, mode}.
        EXPECT_EQ(sent[0].at("in"), HexWords({0, c.sentMode}));
        EXPECT_EQ(Sim().State().at("samplingRateMode"), c.sentMode);
        EXPECT_FALSE(Button(IDC_SELECTION_MODE_APPLY)->isEnabled());
        // No Refresh: the apply itself re-reads the rates and the mode.
        EXPECT_EQ(Rates()->isEnabled(), c.sentMode == 0);
        EXPECT_EQ(Rates()->currentText(), "48.0 kHz");
    }
}

TEST_F(SyncPageTest, RateApplyReachesTheDriverAndReturnsToInStep)
{
    StartDriver(Scenario(0, 48000));
    Create(m_page);

    Choose(Rates(), IndexOfData(Rates(), 96000));
    EXPECT_EQ(ApplyStates(), (std::vector<bool>{false, true, false, false}));
    Button(IDC_SAMPLING_RATE_APPLY)->click();

    const auto sent = Requests(IOCTL_ZAV_USB_SET_SAMPLING_RATE);
    ASSERT_EQ(sent.size(), 1u);
    // The rate write's input is {0, rate}. The shared cache then holds 96000 as well.
    EXPECT_EQ(sent[0].at("in"), HexWords({0, 96000}));
    EXPECT_EQ(Sim().State().at("currentSamplingRate"), 96000);
    EXPECT_EQ(g_Drv.m_SamplingRateInfo.CurrentSamplingRate, 96000u);
    EXPECT_EQ(ApplyStates(), kNoApply);
    EXPECT_TRUE(m_boxes.empty());

    // Picking the rate already in use is still a change the user may send.
    Choose(Rates(), Rates()->currentIndex());
    EXPECT_TRUE(Button(IDC_SAMPLING_RATE_APPLY)->isEnabled());
}

// The box explains, and behind it the combo shows the driver's value again:
// the refused choice is not left standing as if applied.
TEST_F(SyncPageTest, FailedRateOrClockSourceApplyExplainsAndShowsTheDriversValue)
{
    struct Case {
        const char* name;
        bool streaming;
        int combo;
        int apply;
        std::uint32_t code;
        std::uint32_t choice;
        std::uint32_t drivers;
        const char* text;
    };
    const Case cases[] = {
        {"rate while streaming", true, IDC_SAMPLING_RATE, IDC_SAMPLING_RATE_APPLY, IOCTL_ZAV_USB_SET_SAMPLING_RATE,
         96000, 48000, "Select Sample Rate failed, Audio Streaming is in progress."},
        {"rate refused otherwise", false, IDC_SAMPLING_RATE, IDC_SAMPLING_RATE_APPLY,
         IOCTL_ZAV_USB_SET_SAMPLING_RATE, 96000, 48000, "Select Sample Rate failed."},
        {"clock source while streaming", true, IDC_CLOCK_SOURCE, IDC_CLOCK_SOURCE_APPLY,
         IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE, 2, 1, "Select Clock Source failed, Audio Streaming is in progress."},
        {"clock source refused otherwise", false, IDC_CLOCK_SOURCE, IDC_CLOCK_SOURCE_APPLY,
         IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE, 2, 1, "Select Clock Source failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json scenario = Scenario(0, 48000);
        // With streaming on, the sim refuses the write with the streaming status unaided (see the
        // status check below). Without streaming, a refusal with 31 is armed instead.
        scenario["streaming"] = c.streaming;
        StartDriver(scenario);
        if (!c.streaming)
            SimCommand({"fail", std::to_string(c.code), "31"});
        DlgPgSync page;
        Create(page);
        m_boxes.clear();

        auto* combo = page.DlgItem<QComboBox>(c.combo);
        Choose(combo, IndexOfData(combo, c.choice));
        page.DlgItem<QPushButton>(c.apply)->click();

        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, c.text);
        EXPECT_EQ(m_boxes[0].caption, "Error");
        // MB_OK is the only button type the box uses.
        EXPECT_EQ(m_boxes[0].type, unsigned{MB_OK});
        EXPECT_EQ(SelectedData(combo), c.drivers);
        EXPECT_FALSE(page.DlgItem<QPushButton>(c.apply)->isEnabled());

        const auto sent = Requests(c.code);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].at("status"), c.streaming ? ZAV_USB_STATUS_STREAMING_ACTIVE : 31u);
        const json state = Sim().State();
        EXPECT_EQ(state.at("currentSamplingRate"), 48000);
        EXPECT_EQ(DeviceState(state, kStudioId).at("currentClockSource"), 1);
        // The shared copy keeps the rate the driver holds, not the refused one.
        EXPECT_EQ(g_Drv.m_SamplingRateInfo.CurrentSamplingRate, 48000u);
        EXPECT_EQ(g_Drv.m_SynchModeInfos.at(0)->CurrentSource.SourceId, 1u);
        // The cache is closed before the next case starts a new driver service with its own
        // scenario.
        g_Drv.Close();
    }
}

TEST_F(SyncPageTest, ClockSourceApplySendsEveryDeviceWithOnlyTheFirstChanged)
{
    StartDriver(Scenario(1, 48000, json::array({Studio(), Desk()})));
    Create(m_page);

    // The list is the first device's.
    EXPECT_EQ(ItemData(Sources()), (std::vector<std::uint32_t>{1, 2, 5}));
    EXPECT_EQ(Sources()->currentText(), "Internal");
    Choose(Sources(), IndexOfData(Sources(), 5));
    Button(IDC_CLOCK_SOURCE_APPLY)->click();

    const auto sent = Requests(IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE);
    // One write per device. Each input is the device id, the source type and the source id. Only
    // the studio's changes, to Word Clock (2, 5), while the desk's write repeats its own current
    // ADAT (3, 7).
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].at("in"), HexWords({kStudioId, 2, 5}));
    EXPECT_EQ(sent[1].at("in"), HexWords({kDeskId, 3, 7}));
    const json state = Sim().State();
    EXPECT_EQ(DeviceState(state, kStudioId).at("currentClockSource"), 5);
    EXPECT_EQ(DeviceState(state, kDeskId).at("currentClockSource"), 7);
    EXPECT_EQ(g_Drv.m_SynchModeInfos.at(0)->CurrentSource.SourceId, 5u);
    EXPECT_STREQ(g_Drv.m_SynchModeInfos.at(0)->CurrentSource.SourceName, "Word Clock");
    EXPECT_EQ(ApplyStates(), kNoApply);
    EXPECT_TRUE(m_boxes.empty());
}

// Only a choice from the list counts: text typed into the clock source's
// edit field is not completed to an item, and Enter there picks nothing.
TEST_F(SyncPageTest, TypedClockSourceTextChoosesNothing)
{
    StartDriver(Scenario(1, 48000));
    Create(m_page);
    Show(m_page);
    // The window must be active so that the typed keys reach the focused combo.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    Sim().ClearLog();

    for (const char* typed : {"W", "Word", "word clock", "S/PDIF"}) {
        // Return and Enter are both tried for each text.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            Sources()->setFocus();
            Sources()->lineEdit()->clear();
            QTest::keyClicks(Sources(), QString::fromUtf8(typed));
            QTest::keyClick(Sources(), key);
            // The text stays as typed, the selection stays at source 1 and no item is added (count
            // stays 3). None of the four Apply buttons is enabled.
            EXPECT_EQ(Sources()->lineEdit()->text(), QString::fromUtf8(typed)) << typed << ": nothing completed";
            EXPECT_EQ(SelectedData(Sources()), 1u) << typed;
            EXPECT_EQ(Sources()->count(), 3) << typed;
            EXPECT_EQ(ApplyStates(), kNoApply) << typed;
        }
    }
    EXPECT_TRUE(Requests(IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE).empty());

    // A choice from the list still counts.
    Choose(Sources(), IndexOfData(Sources(), 5));
    EXPECT_TRUE(Button(IDC_CLOCK_SOURCE_APPLY)->isEnabled());
}

TEST_F(SyncPageTest, RefreshDropsEveryUnappliedChange)
{
    StartDriver(Scenario(0, 48000));
    Create(m_page);

    Automatic()->click();
    Choose(Rates(), IndexOfData(Rates(), 96000));
    Choose(Sources(), IndexOfData(Sources(), 2));
    // Three groups have changes waiting. The clock master has none, so its Apply is off.
    EXPECT_EQ(ApplyStates(), (std::vector<bool>{true, true, true, false}));

    SimCommand({"notify", "2"});
    m_page.Refresh();

    // After Refresh, the mode, rate and source show the driver's values again with every Apply
    // off. No write was sent for any of the dropped changes.
    EXPECT_TRUE(Manual()->isChecked());
    EXPECT_FALSE(Automatic()->isChecked());
    EXPECT_EQ(SelectedData(Rates()), 48000u);
    EXPECT_EQ(SelectedData(Sources()), 1u);
    EXPECT_EQ(ApplyStates(), kNoApply);
    for (std::uint32_t code : LoggedCodes()) {
        EXPECT_NE(code, IOCTL_ZAV_USB_SET_SAMPLING_RATE_MODE);
        EXPECT_NE(code, IOCTL_ZAV_USB_SET_SAMPLING_RATE);
        EXPECT_NE(code, IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE);
    }
}

TEST_F(SyncPageTest, CurrentRateOutsideTheListSelectsNoRate)
{
    StartDriver(Scenario(0, 192000, json::array({Studio({44100, 48000})})));
    Create(m_page);

    EXPECT_EQ(ItemData(Rates()), (std::vector<std::uint32_t>{44100, 48000}));
    // 192000 is not among the listed rates, so no item is selected. The combo stays enabled
    // because the mode is manual.
    EXPECT_EQ(Rates()->currentIndex(), -1);
    EXPECT_TRUE(Rates()->isEnabled());
}

TEST_F(SyncPageTest, ModeNeitherAutomaticNorManualChecksNothing)
{
    // Mode 7 is neither 0 nor 1.
    StartDriver(Scenario(7, 48000));
    Create(m_page);

    EXPECT_FALSE(Automatic()->isChecked());
    EXPECT_FALSE(Manual()->isChecked());
    EXPECT_FALSE(Automatic()->isEnabled());
    EXPECT_FALSE(Manual()->isEnabled());
    // The rates are listed, but only manual mode lets the user pick one.
    EXPECT_EQ(Rates()->count(), 3);
    EXPECT_EQ(Rates()->currentText(), "48.0 kHz");
    EXPECT_FALSE(Rates()->isEnabled());
    EXPECT_EQ(ApplyStates(), kNoApply);
}

TEST_F(SyncPageTest, ClosedDriverLeavesEverythingEmptyAndDisabled)
{
    StartDriver(Scenario(0, 48000));
    Create(m_page);
    // The page was built while the driver was open. Closing it and refreshing must empty and
    // disable every group.
    g_Drv.Close();
    m_page.Refresh();

    EXPECT_FALSE(Automatic()->isChecked());
    EXPECT_FALSE(Manual()->isChecked());
    EXPECT_FALSE(Automatic()->isEnabled());
    EXPECT_FALSE(Manual()->isEnabled());
    EXPECT_EQ(Rates()->count(), 0);
    EXPECT_FALSE(Rates()->isEnabled());
    EXPECT_EQ(Sources()->count(), 0);
    EXPECT_FALSE(Sources()->isEnabled());
    EXPECT_EQ(ApplyStates(), kNoApply);
}

TEST_F(SyncPageTest, ClockMasterGroupStaysHidden)
{
    StartDriver(Scenario(0, 48000));
    Create(m_page);
    Show(m_page);

    for (int id : {IDC_PC_CLOCK_MASTER, IDC_DEVICE_CLOCK_MASTER, IDC_CLOCK_MASTER_APPLY})
        EXPECT_FALSE(m_page.GetDlgItem(id)->isVisible()) << id;
    // Its radios belong to a group of their own: choosing a mode leaves the
    // clock master read from the driver checked.
    Automatic()->click();
    // The PC clock master read from the driver stays checked while the selection-mode radio
    // changes.
    EXPECT_TRUE(m_page.DlgItem<QRadioButton>(IDC_PC_CLOCK_MASTER)->isChecked());
    EXPECT_TRUE(Automatic()->isChecked());
}

TEST_F(SyncPageTest, HiddenClockMasterApplyWritesTheRecordBack)
{
    StartDriver(Scenario(0, 48000));
    Create(m_page);
    // The group is hidden, but its controls stay enabled and still send a write.
    auto* device = m_page.DlgItem<QRadioButton>(IDC_DEVICE_CLOCK_MASTER);
    ASSERT_TRUE(device->isEnabled());

    device->click();
    EXPECT_EQ(ApplyStates(), (std::vector<bool>{false, false, false, true}));
    Button(IDC_CLOCK_MASTER_APPLY)->click();

    const auto sent = Requests(IOCTL_ZAV_USB_SET_CLOCK_MASTER);
    ASSERT_EQ(sent.size(), 1u);
    // The clock master write's input is the words {0, 1, 0}. The driver's clockMaster becomes 1.
    EXPECT_EQ(sent[0].at("in"), HexWords({0, 1, 0}));
    EXPECT_EQ(Sim().State().at("clockMaster"), 1);
    EXPECT_EQ(ApplyStates(), kNoApply);
    // The selection-mode group is a group of its own and kept its choice.
    EXPECT_TRUE(Manual()->isChecked());
}

TEST_F(SyncPageTest, Screenshot)
{
    // With no scenario, the driver service runs the demonstration devices.
    StartDriver();
    Create(m_page);
    Show(m_page);
    const std::string path = ArtifactPath("sync-page.png");
    ASSERT_TRUE(m_page.grab().save(QString::fromStdString(path)));
}

} // namespace
