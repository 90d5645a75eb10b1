// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/pages/PagesTest.h"

#include "driver/Drv.h"
#include "res/resource.h"
#include "ui/ListCtrlEx.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <map>
#include <vector>

namespace pagestest {
namespace {

// Byte offset of the name inside the device record. The tests find the name at this offset in a
// write's input bytes, and read the first and second 32-bit words of that input as device id and
// ranking.
constexpr std::size_t kDeviceNameOffset = offsetof(_ZAV_USB_DEVICE_PROPERTIES, DeviceName);

nlohmann::json ThreeDevices()
{
    // Three devices in driver order Alpha, Bravo, Charlie, with ids 4096 to 4098 and one input
    // channel each, so the rows' item data reads 0, 1, 2.
    return Scenario({Device(4096, "Alpha", "A-1", {{65536, "A In", "Analog In 1"}}),
                     Device(4097, "Bravo", "B-1", {{65537, "B In", "Analog In 1"}}),
                     Device(4098, "Charlie", "C-1", {{65538, "C In", "Analog In 1"}})});
}

// Adds shortcuts to the Devices page's buttons, its ranking hint label and the name column of its
// list.
class DevicesPage : public CPagesTest {
protected:
    QPushButton* Button(int id) const { return m_devices->DlgItem<QPushButton>(id); }
    QLabel* Hint() const { return m_devices->DlgItem<QLabel>(IDC_RANKING_HINT); }
    void Click(int id) const { Button(id)->click(); }
    QStringList Names() const { return Column(DeviceList(), 0); }
};

// With no devices, every control that needs a row stays disabled, the hint is hidden and pane 1
// still gets a count of zero.
TEST_F(DevicesPage, EmptyDriverDisablesEverythingAndCountsZero)
{
    Start(Scenario({}));

    EXPECT_EQ(DeviceList()->GetItemCount(), 0);
    for (int id : {IDC_EDIT_DEVICE_NAME, IDC_DEVICE_UP, IDC_DEVICE_DOWN, IDC_DEVICES_APPLY})
        EXPECT_FALSE(Button(id)->isEnabled()) << "control " << id;
    EXPECT_TRUE(Hint()->isHidden());
    EXPECT_EQ(m_pageHost->PaneText(1), QStringLiteral("0 Device(s) connected."));
}

TEST_F(DevicesPage, ColumnsAndRowsFollowTheDriver)
{
    Start(ThreeDevices());

    const CListCtrlEx* list = DeviceList();
    ASSERT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Device name"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Serial number"));
    EXPECT_EQ(Names(), QStringList({"Alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(Column(list, 1), QStringList({"A-1", "B-1", "C-1"}));
    // Item data is each row's index into g_Drv.m_DeviceProperties, so it shows the driver order
    // behind the rows.
    EXPECT_EQ(ItemData(list), (std::vector<std::uintptr_t>{0, 1, 2}));
    EXPECT_EQ(m_pageHost->PaneText(1), QStringLiteral("3 Device(s) connected."));
    EXPECT_EQ(Hint()->text(), QStringLiteral("Use Up and Down buttons to change device ranking and press Apply to "
                                             "store settings.\nDevice ranking defines the order of channels shown "
                                             "in ASIO hosts."));
}

// Expected state per row count and selection: edit needs any selected row, Up is off on the first
// row and Down on the last, the hint shows only with a selection among several devices, and Apply
// stays off because nothing was moved.
TEST_F(DevicesPage, EnableTableFollowsSelection)
{
    struct SCase {
        int devices;
        int selected;
        bool edit, up, down, hint;
    };
    const SCase cases[] = {
        {1, -1, false, false, false, false},
        {1, 0, true, false, false, false},
        {3, -1, false, false, false, false},
        {3, 0, true, false, true, true},
        {3, 1, true, true, true, true},
        {3, 2, true, true, false, true},
    };
    // Each row count gets its own start. Stop at the end of each pass destroys the previous host
    // before the next Start, so the old host's SetActive(nullptr) cannot run after the new host's
    // SetActive(this).
    for (int devices : {1, 3}) {
        Start(devices == 1 ? Scenario({Device(4096, "Solo", "S-1")}) : ThreeDevices());
        for (const SCase& c : cases) {
            if (c.devices != devices)
                continue;
            SCOPED_TRACE(testing::Message() << c.devices << " rows, row " << c.selected << " selected");
            DeviceList()->SelectItem(c.selected);
            EXPECT_EQ(Button(IDC_EDIT_DEVICE_NAME)->isEnabled(), c.edit);
            EXPECT_EQ(Button(IDC_DEVICE_UP)->isEnabled(), c.up);
            EXPECT_EQ(Button(IDC_DEVICE_DOWN)->isEnabled(), c.down);
            EXPECT_EQ(!Hint()->isHidden(), c.hint);
            EXPECT_FALSE(Button(IDC_DEVICES_APPLY)->isEnabled());
        }
        Stop();
    }
}

// Row 2 is moved up twice: Charlie goes from position 2 to 1 to 0, the selection follows it to row
// 0 where Up turns off, and the item data becomes 2, 0, 1.
TEST_F(DevicesPage, MovingTheLastRowUpTwiceThenApplyWritesTheListOrder)
{
    Start(ThreeDevices());
    DeviceList()->SelectItem(2);

    Click(IDC_DEVICE_UP);
    Click(IDC_DEVICE_UP);
    EXPECT_EQ(Names(), QStringList({"Charlie", "Alpha", "Bravo"}));
    EXPECT_EQ(ItemData(DeviceList()), (std::vector<std::uintptr_t>{2, 0, 1}));
    EXPECT_EQ(DeviceList()->GetFirstSelectedItem(), 0);
    EXPECT_FALSE(Button(IDC_DEVICE_UP)->isEnabled());
    EXPECT_TRUE(Button(IDC_DEVICES_APPLY)->isEnabled());
    EXPECT_TRUE(DecodedRequests(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES).empty()) << "a move must not write";

    Click(IDC_DEVICES_APPLY);
    // Keyed by device id so the check does not depend on the order of the writes; each write's
    // ranking is the row position, giving Charlie (4098) 0, Alpha 1 and Bravo 2.
    std::map<std::uint32_t, std::uint32_t> rankings;
    for (const SRequest& request : DecodedRequests(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES)) {
        EXPECT_EQ(request.status, 0u);
        rankings[Word(request.in, 0)] = Word(request.in, 4);
    }
    EXPECT_EQ(rankings, (std::map<std::uint32_t, std::uint32_t>{{4098, 0}, {4096, 1}, {4097, 2}}));
    // The check requires the simulator's device list to be ordered by the new rankings.
    const nlohmann::json state = StateDevices();
    ASSERT_EQ(state.size(), 3u);
    const char* const order[] = {"Charlie", "Alpha", "Bravo"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(state[i].at("name"), order[i]);
        EXPECT_EQ(state[i].at("ranking"), i);
    }
    EXPECT_EQ(Names(), QStringList({"Charlie", "Alpha", "Bravo"}));
    EXPECT_FALSE(Button(IDC_DEVICES_APPLY)->isEnabled());
    // Apply causes exactly one channel-page refresh, and the input page's device column follows
    // the new ranking.
    EXPECT_EQ(m_pageHost->ChannelPageRefreshes(), 1);
    EXPECT_EQ(Column(ChannelList(InputPage()), 0), QStringList({"Charlie", "Alpha", "Bravo"}));
}

// One move, then a Refresh without Apply: the list is reread in driver order and the move is
// dropped, while the selection stays on row index 1, which now holds Bravo rather than Charlie.
TEST_F(DevicesPage, NotificationAfterAMoveRestoresTheDriverOrder)
{
    Start(ThreeDevices());
    DeviceList()->SelectItem(2);
    Click(IDC_DEVICE_UP);
    ASSERT_EQ(Names(), QStringList({"Alpha", "Charlie", "Bravo"}));

    m_devices->Refresh();

    EXPECT_EQ(Names(), QStringList({"Alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(DeviceList()->GetFirstSelectedItem(), 1) << "the selection is kept by row";
    EXPECT_TRUE(Button(IDC_DEVICES_APPLY)->isEnabled());
    EXPECT_TRUE(DecodedRequests(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES).empty());
}

// Each name case renames Bravo (row 1, id 4097) through the dialog. The log is cleared first so
// exactly one write belongs to that case, and the field, the simulator state and both list columns
// are checked.
TEST_F(DevicesPage, RenameStoresAtMost39BytesWithoutSplittingACharacter)
{
    Start(ThreeDevices());
    for (const SNameCase& c : NameCases()) {
        SCOPED_TRACE(c.what);
        m_sim->ClearLog();
        DeviceList()->SelectItem(1);
        AnswerNextDialog(IDC_DEVICE_NAME, c.typed);
        Click(IDC_EDIT_DEVICE_NAME);

        const std::vector<SRequest> writes = DecodedRequests(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(Word(writes[0].in, 0), 4097u);
        EXPECT_EQ(writes[0].in.at(kDeviceNameOffset + 39), 0) << "the field's last byte is NUL";
        EXPECT_EQ(FieldText(writes[0].in, kDeviceNameOffset), c.stored);
        EXPECT_EQ(QString::fromStdString(StateDevices()[1].at("name").get<std::string>()), c.stored);
        EXPECT_EQ(DeviceList()->GetItemText(1, 0), c.stored);
        EXPECT_EQ(DeviceList()->GetItemText(1, 1), QStringLiteral("B-1")) << "other fields go back unchanged";
    }
}

// A name that is not valid UTF-8 shows with replacement characters; OK
// without an edit must send the driver its own bytes back, never those
// characters. The substitute driver refuses such a name, so its stored name
// stays as it was.
TEST_F(DevicesPage, UnchangedNameGoesBackWithTheDriversOwnBytes)
{
    Start(ThreeDevices());
    // The row's item data indexes the driver's cached records, and the bound check keeps the
    // indexing below inside the vector.
    const std::uintptr_t index = DeviceList()->GetItemData(1);
    ASSERT_LT(index, g_Drv.m_DeviceProperties.size());
    // The array takes the field's full size, so the copy replaces the whole cached field,
    // including the bytes after the embedded NUL, while the simulator's stored name stays
    // unchanged.
    char driverBytes[sizeof g_Drv.m_DeviceProperties[index]->DeviceName] = "Bravo \xE9t\xE9 \xFF\x80!\0after the NUL";
    std::memcpy(g_Drv.m_DeviceProperties[index]->DeviceName, driverBytes, sizeof driverBytes);
    DeviceList()->SelectItem(1);
    QString shown;
    AcceptNextDialogAsShown(IDC_DEVICE_NAME, &shown);

    Click(IDC_EDIT_DEVICE_NAME);

    EXPECT_EQ(m_dialogsShown, 1);
    EXPECT_EQ(shown, QStringLiteral("Bravo \uFFFDt\uFFFD \uFFFD\uFFFD!"));
    const std::vector<SRequest> writes = DecodedRequests(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES);
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_GE(writes[0].in.size(), kDeviceNameOffset + sizeof driverBytes);
    // The whole field, including the bytes after the NUL, must match what was placed in the cache.
    EXPECT_EQ(std::vector<std::uint8_t>(writes[0].in.begin() + kDeviceNameOffset,
                                        writes[0].in.begin() + kDeviceNameOffset + sizeof driverBytes),
              std::vector<std::uint8_t>(driverBytes, driverBytes + sizeof driverBytes));
    EXPECT_EQ(writes[0].status, static_cast<std::uint32_t>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(StateDevices()[1].at("name"), "Bravo");
}

// A valid name left as it was goes back as it came, and the driver keeps it.
TEST_F(DevicesPage, UnchangedValidNameIsWrittenBackAsItCame)
{
    Start(ThreeDevices());
    DeviceList()->SelectItem(2);
    QString shown;
    // Shows the window and installs a handler that also checks the dialog's parent and centring
    // before accepting it untouched.
    AcceptNextDialogAsShown(IDC_DEVICE_NAME, &shown);

    Click(IDC_EDIT_DEVICE_NAME);

    EXPECT_EQ(shown, QStringLiteral("Charlie"));
    const std::vector<SRequest> writes = DecodedRequests(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].status, 0u);
    EXPECT_EQ(FieldText(writes[0].in, kDeviceNameOffset), QStringLiteral("Charlie"));
    EXPECT_EQ(StateDevices()[2].at("name"), "Charlie");
}

TEST_F(DevicesPage, RenameShowsInBothChannelPages)
{
    // One device with one input and one output channel; the second argument sets asioNameMode to 1
    // in the scenario.
    Start(Scenario({Device(4096, "Dev", "D-1", {{65536, "In 1", "Analog In 1"}}, {{131072, "Out 1", "Analog Out 1"}})},
                   1));
    DeviceList()->SelectItem(0);
    AnswerNextDialog(IDC_DEVICE_NAME, QStringLiteral("Studio"));

    Click(IDC_EDIT_DEVICE_NAME);

    EXPECT_EQ(m_dialogsShown, 1);
    EXPECT_EQ(StateDevices()[0].at("name"), "Studio");
    // Both channel pages must show the new name in column 0 and inside the combined name in column
    // 2, which shows the rename reached them.
    for (CDlgPgChannels* page : {&InputPage(), &OutputPage()}) {
        SCOPED_TRACE(page->IsOutputPage() ? "output page" : "input page");
        const CListCtrlEx* list = ChannelList(*page);
        ASSERT_EQ(list->GetItemCount(), 1);
        EXPECT_EQ(list->GetItemText(0, 0), QStringLiteral("Studio"));
        EXPECT_EQ(list->GetItemText(0, 2), page->IsOutputPage() ? QStringLiteral("Studio - Out 1")
                                                                : QStringLiteral("Studio - In 1"));
    }
}

TEST_F(DevicesPage, DoubleClickOnARowOpensTheNameDialog)
{
    Start(ThreeDevices());
    // The window and page must be visible for visualItemRect to give a usable row rectangle for
    // the mouse events.
    m_window.show();
    m_devices->show();
    CListCtrlEx* list = DeviceList();
    const QRect row = list->visualItemRect(list->topLevelItem(2));
    // A single click selects row 2 first, and the dialog answer is installed before the double
    // click opens the dialog.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    AnswerNextDialog(IDC_DEVICE_NAME, QStringLiteral("Clicked"));

    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());

    EXPECT_EQ(m_dialogsShown, 1);
    EXPECT_EQ(StateDevices()[2].at("name"), "Clicked");
}

TEST_F(DevicesPage, CancelledRenameWritesNothing)
{
    Start(ThreeDevices());
    DeviceList()->SelectItem(0);
    // The false argument makes the handler reject the dialog after typing, so the typed text must
    // reach neither the driver nor the channel pages.
    AnswerNextDialog(IDC_DEVICE_NAME, QStringLiteral("Ignored"), false);

    Click(IDC_EDIT_DEVICE_NAME);

    EXPECT_EQ(m_dialogsShown, 1);
    EXPECT_TRUE(DecodedRequests(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES).empty());
    EXPECT_EQ(StateDevices()[0].at("name"), "Alpha");
    EXPECT_EQ(m_pageHost->ChannelPageRefreshes(), 0);
}

// The Streams page rebuilds the cache's device list too; rows filled before a
// device went away then point past its end.
TEST_F(DevicesPage, StaleRowsReportAnInvalidArgumentAndTouchNoRecord)
{
    Start(ThreeDevices());
    DeviceList()->SelectItem(0);
    // Moving Alpha down gives item data 1, 0, 2. Unplugging Charlie (4098) and refreshing the
    // driver cache then leaves two records, so row 2's item data 2 points past the end.
    Click(IDC_DEVICE_DOWN);
    ASSERT_EQ(ItemData(DeviceList()), (std::vector<std::uintptr_t>{1, 0, 2}));
    ASSERT_EQ(m_sim->Run({"unplug", "4098"}), 0);
    ASSERT_EQ(g_Drv.RefreshDevices(), 0u);
    ASSERT_EQ(g_Drv.m_DeviceProperties.size(), 2u);
    // The cached rankings are captured to show that Apply changes neither record, even though rows
    // 0 and 1 are still valid.
    const std::uint32_t rankingsBefore[] = {g_Drv.m_DeviceProperties[0]->Ranking, g_Drv.m_DeviceProperties[1]->Ranking};
    // Clearing the log here lets the last check see any request made by the three actions below.
    m_sim->ClearLog();

    Click(IDC_DEVICES_APPLY);
    EXPECT_EQ(MessageTexts(), QStringList({InvalidArgumentText()}));
    EXPECT_EQ(g_Drv.m_DeviceProperties[0]->Ranking, rankingsBefore[0]);
    EXPECT_EQ(g_Drv.m_DeviceProperties[1]->Ranking, rankingsBefore[1]);

    DeviceList()->SelectItem(2);
    Click(IDC_EDIT_DEVICE_NAME);
    Click(IDC_DEVICE_UP);
    // Apply, rename and Up on the stale row each add one invalid-argument message, three in all.
    EXPECT_EQ(MessageTexts(), QStringList({InvalidArgumentText(), InvalidArgumentText(), InvalidArgumentText()}));
    EXPECT_EQ(Names(), QStringList({"Bravo", "Alpha", "Charlie"})) << "the stale row stays where it was";
    EXPECT_EQ(m_dialogsShown, 0);
    EXPECT_TRUE(m_sim->Log().empty()) << "nothing may reach the driver";
}

// Bravo leaves while Charlie (row 2) is selected. After Refresh only two rows remain, so the
// selection is gone and renaming turns off.
TEST_F(DevicesPage, RefreshAfterADeviceLeavesShortensListAndCount)
{
    Start(ThreeDevices());
    DeviceList()->SelectItem(2);
    ASSERT_EQ(m_sim->Run({"unplug", "4097"}), 0);

    m_devices->Refresh();

    EXPECT_EQ(Names(), QStringList({"Alpha", "Charlie"}));
    EXPECT_EQ(DeviceList()->GetFirstSelectedItem(), -1) << "row 2 no longer exists";
    EXPECT_FALSE(Button(IDC_EDIT_DEVICE_NAME)->isEnabled());
    EXPECT_EQ(m_pageHost->PaneText(1), QStringLiteral("2 Device(s) connected."));

    // With the driver closed, Refresh empties the list and the count drops to zero.
    g_Drv.Close();
    m_devices->Refresh();
    EXPECT_EQ(DeviceList()->GetItemCount(), 0);
    EXPECT_EQ(m_pageHost->PaneText(1), QStringLiteral("0 Device(s) connected."));
}

} // namespace
} // namespace pagestest
