// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/pages/PagesTest.h"

#include "driver/Drv.h"
#include "res/resource.h"
#include "ui/ListCtrlEx.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <vector>

namespace pagestest {
namespace {

// Byte position of the name inside the channel properties structure, used to find the name in a
// logged request's input bytes.
constexpr std::size_t kChannelNameOffset = offsetof(_ZAV_USB_CHANNEL_PROPERTIES, ChannelName);

// One device with two inputs and two outputs. As the tests show, asioNameMode 1 starts the
// include-device-name box ticked and 0 starts it unticked.
nlohmann::json StereoDevice(std::uint32_t asioNameMode = 0)
{
    // Each channel is given as id, name and hardware name. Input ids start at 65536 and output ids
    // at 131072.
    return Scenario({Device(4096, "Dev", "D-1",
                            {{65536, "In 1", "Analog In 1"}, {65537, "In 2", "Analog In 2"}},
                            {{131072, "Out 1", "Analog Out 1"}, {131073, "Out 2", "Analog Out 2"}})},
                    asioNameMode);
}

class ChannelsPage : public CPagesTest {
protected:
    static QCheckBox* IncludeBox(CDlgPgChannels& page) { return page.DlgItem<QCheckBox>(IDC_INCLUDE_DEVICE_NAME); }
    static QLineEdit* HardwareName(CDlgPgChannels& page) { return page.DlgItem<QLineEdit>(IDC_HARDWARE_NAME); }
    static QPushButton* EditButton(CDlgPgChannels& page) { return page.DlgItem<QPushButton>(IDC_EDIT_CHANNEL_NAME); }
    static QLabel* HardwareCaption(CDlgPgChannels& page) { return page.DlgItem<QLabel>(IDC_HARDWARE_NAME_LABEL); }
};

TEST_F(ChannelsPage, RowsShowDeviceChannelAndDisplayNames)
{
    Start(StereoDevice(1));

    for (CDlgPgChannels* page : {&InputPage(), &OutputPage()}) {
        SCOPED_TRACE(page->IsOutputPage() ? "output page" : "input page");
        const CListCtrlEx* list = ChannelList(*page);
        ASSERT_EQ(list->columnCount(), 3);
        EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Device name"));
        EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Channel name"));
        EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("ASIO display name"));
        EXPECT_EQ(Column(list, 0), QStringList({"Dev", "Dev"}));
        // Row data is the channel's index into the driver's channel list, not its id.
        EXPECT_EQ(ItemData(list), (std::vector<std::uintptr_t>{0, 1}));
        EXPECT_TRUE(IncludeBox(*page)->isChecked());
    }
    EXPECT_EQ(Column(ChannelList(InputPage()), 2), QStringList({"Dev - In 1", "Dev - In 2"}));
    EXPECT_EQ(Column(ChannelList(OutputPage()), 2), QStringList({"Dev - Out 1", "Dev - Out 2"}));
}

// The display name keeps 32 characters, counted as characters: a byte or
// UTF-16 count would cut multi-byte names elsewhere.
TEST_F(ChannelsPage, DisplayNameRuleWithTheBoxOffAndOn)
{
    // 39 characters, so this device name alone fills the 32-character display name, and the
    // separator and channel name are cut off entirely.
    const QString device39(39, QLatin1Char('D'));
    const QString channel35 = QStringLiteral("Channel-name-of-thirty-five-chars-X");
    const QString umlauts = QString::fromUtf8("Ger\xc3\xa4t \xc3\x9c""berall Mehrkanal Ausf\xc3\xbchrung");
    // Nine emoji: 9 characters but 18 UTF-16 units. With the box on, 9 + 3 for " - " + 20 letters
    // = 32 characters. A UTF-16 count would keep only 11 letters.
    const QString faces = QString::fromUtf8("\xf0\x9f\x98\x80").repeated(9);
    struct SCase {
        QString device, channel, boxOff, boxOn;
    };
    const std::vector<SCase> cases = {
        {"Dev", "In 1", "In 1", "Dev - In 1"},
        {device39, "In 1", "In 1", device39.left(32)},
        {"Dev", channel35, channel35.left(32), QStringLiteral("Dev - ") + channel35.left(26)},
        {umlauts, "In 1", "In 1", umlauts.left(32)},
        {faces, QStringLiteral("abcdefghijklmnopqrstuvwxy"), QStringLiteral("abcdefghijklmnopqrstuvwxy"),
         faces + QStringLiteral(" - abcdefghijklmnopqrst")},
    };
    // These guards make sure the strings have the lengths the cases rely on. The umlaut name has
    // 34 characters, so cutting it to 32 really shortens it, and it has more UTF-8 bytes than
    // characters.
    ASSERT_EQ(channel35.size(), 35);
    ASSERT_EQ(umlauts.size(), 34);
    std::vector<nlohmann::json> devices;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case gets its own device with a single input. Ids and serials are offset by the
        // case index so they stay distinct.
        const auto n = static_cast<std::uint32_t>(i);
        devices.push_back(Device(4096 + n, cases[i].device.toStdString(), "S-" + std::to_string(i),
                                 {{65536 + n, cases[i].channel.toStdString(), "HW"}}));
    }
    // Name mode 0, so the first pass runs with the box off.
    Start(Scenario(devices, 0));
    const CListCtrlEx* list = ChannelList(InputPage());
    ASSERT_EQ(list->GetItemCount(), static_cast<int>(cases.size()));

    for (bool boxOn : {false, true}) {
        // A single click ticks the box for the second pass; it stays ticked from then on.
        if (boxOn)
            IncludeBox(InputPage())->click();
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "case " << i << (boxOn ? ", box on" : ", box off"));
            const int row = static_cast<int>(i);
            EXPECT_EQ(list->GetItemText(row, 1), cases[i].channel) << "column 1 keeps the whole name";
            EXPECT_EQ(list->GetItemText(row, 2), boxOn ? cases[i].boxOn : cases[i].boxOff);
        }
    }
}

TEST_F(ChannelsPage, TickingTheBoxOnOnePageTicksTheOtherAndWritesOnce)
{
    Start(StereoDevice(0));
    ASSERT_FALSE(IncludeBox(OutputPage())->isChecked());

    IncludeBox(InputPage())->click();

    EXPECT_TRUE(IncludeBox(OutputPage())->isChecked());
    EXPECT_EQ(Column(ChannelList(OutputPage()), 2), QStringList({"Dev - Out 1", "Dev - Out 2"}));
    // Both boxes changed, but only one write went out: mirroring the value onto the other page
    // must not send it again.
    std::vector<SRequest> writes = DecodedRequests(IOCTL_ZAV_USB_SET_ASIO_NAME_MODE);
    ASSERT_EQ(writes.size(), 1u) << "showing the value on the other page must not write it again";
    EXPECT_EQ(Word(writes[0].in, 0), 1u);
    EXPECT_EQ(m_sim->State().at("asioNameMode"), 1);

    // The log is cleared so that only the second click's writes are counted.
    m_sim->ClearLog();
    IncludeBox(OutputPage())->click();

    EXPECT_FALSE(IncludeBox(InputPage())->isChecked());
    EXPECT_EQ(Column(ChannelList(InputPage()), 2), QStringList({"In 1", "In 2"}));
    writes = DecodedRequests(IOCTL_ZAV_USB_SET_ASIO_NAME_MODE);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(Word(writes[0].in, 0), 0u);
    EXPECT_EQ(m_sim->State().at("asioNameMode"), 0);
}

TEST_F(ChannelsPage, BoxStartsUncheckedWhenTheModeCannotBeRead)
{
    Start(StereoDevice(1));
    // From here on the driver's read of the name mode fails, so a page built afterwards cannot
    // learn the mode.
    ASSERT_EQ(m_sim->Run({"fail", std::to_string(IOCTL_ZAV_USB_GET_ASIO_NAME_MODE), "31"}), 0);

    // A fresh page built after the failure; its rows show input names.
    CDlgPgChannels page(false);
    page.Create(&m_window);

    EXPECT_FALSE(IncludeBox(page)->isChecked());
    EXPECT_EQ(Column(ChannelList(page), 2), QStringList({"In 1", "In 2"}));
    // An unreadable mode is not written back with a default value.
    EXPECT_TRUE(DecodedRequests(IOCTL_ZAV_USB_SET_ASIO_NAME_MODE).empty());
}

TEST_F(ChannelsPage, HardwareNameAndControlsFollowTheSelection)
{
    Start(StereoDevice());
    CDlgPgChannels& page = OutputPage();
    // Collects the enabled state of the edit button, the caption and the hardware-name field, in
    // that order.
    const auto enabled = [&page] {
        return std::vector<bool>{EditButton(page)->isEnabled(), HardwareCaption(page)->isEnabled(),
                                 HardwareName(page)->isEnabled()};
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(HardwareName(page)->text().isEmpty());

    ChannelList(page)->SelectItem(1);
    EXPECT_EQ(HardwareName(page)->text(), QStringLiteral(" Analog Out 2"));
    EXPECT_TRUE(HardwareName(page)->isReadOnly());
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));

    // Refresh keeps the selected row and its hardware name.
    page.Refresh();
    EXPECT_EQ(ChannelList(page)->GetFirstSelectedItem(), 1);
    EXPECT_EQ(HardwareName(page)->text(), QStringLiteral(" Analog Out 2"));

    ChannelList(page)->SelectItem(-1);
    EXPECT_TRUE(HardwareName(page)->text().isEmpty());
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
}

TEST_F(ChannelsPage, ChannelWhoseDeviceCannotBeReadIsLeftOut)
{
    Start(Scenario({Device(4096, "Dev", "D-1",
                           {{65536, "First", "HW 1"}, {65537, "Second", "HW 2"}, {65538, "Third", "HW 3"}})}));
    // The failing device read drops the first channel. The other rows keep their driver indices 1
    // and 2, so row number and row data no longer match.
    ASSERT_EQ(m_sim->Run({"fail", std::to_string(IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES), "1167"}), 0);

    // Refills the list now, so the failure takes effect.
    InputPage().FillList();

    const CListCtrlEx* list = ChannelList(InputPage());
    EXPECT_EQ(ItemData(list), (std::vector<std::uintptr_t>{1, 2}));
    EXPECT_EQ(Column(list, 1), QStringList({"Second", "Third"}));
    EXPECT_EQ(Column(list, 0), QStringList({"Dev", "Dev"}));
    // Row 0 maps through its data to channel index 1, hence "HW 2".
    ChannelList(InputPage())->SelectItem(0);
    EXPECT_EQ(HardwareName(InputPage())->text(), QStringLiteral(" HW 2"));
}

TEST_F(ChannelsPage, RenameOnTheOutputPageLeavesTheInputPageAlone)
{
    Start(StereoDevice(1));
    const QStringList inputNames = Column(ChannelList(InputPage()), 1);
    ChannelList(OutputPage())->SelectItem(1);
    // Sets the name the next channel-name dialog will return.
    AnswerNextDialog(IDC_CHANNEL_NAME, QStringLiteral("Main R"));

    EditButton(OutputPage())->click();

    const std::vector<SRequest> writes = DecodedRequests(IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(Word(writes[0].in, 0), 131073u);
    EXPECT_EQ(FieldText(writes[0].in, kChannelNameOffset), QStringLiteral("Main R"));
    // One channel-list read shows that only the output page was refilled after the write.
    EXPECT_EQ(DecodedRequests(IOCTL_ZAV_USB_GET_CHANNEL_LIST).size(), 1u) << "only the output page is refilled";
    const nlohmann::json device = StateDevices()[0];
    // Only the renamed output changed in the simulator; its hardware name and the inputs stay as
    // they were.
    EXPECT_EQ(device.at("outputs")[1].at("name"), "Main R");
    EXPECT_EQ(device.at("outputs")[1].at("hardwareName"), "Analog Out 2");
    EXPECT_EQ(device.at("inputs")[1].at("name"), "In 2");
    EXPECT_EQ(Column(ChannelList(OutputPage()), 2), QStringList({"Dev - Out 1", "Dev - Main R"}));
    EXPECT_EQ(Column(ChannelList(InputPage()), 1), inputNames);
}

TEST_F(ChannelsPage, RenameStoresAtMost39BytesWithoutSplittingACharacter)
{
    Start(StereoDevice());
    for (const SNameCase& c : NameCases()) {
        SCOPED_TRACE(c.what);
        m_sim->ClearLog();
        ChannelList(InputPage())->SelectItem(0);
        AnswerNextDialog(IDC_CHANNEL_NAME, c.typed);
        EditButton(InputPage())->click();

        const std::vector<SRequest> writes = DecodedRequests(IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES);
        ASSERT_EQ(writes.size(), 1u);
        // Byte 39 of the name field is zero, so at most 39 bytes of text precede it.
        EXPECT_EQ(writes[0].in.at(kChannelNameOffset + 39), 0);
        EXPECT_EQ(FieldText(writes[0].in, kChannelNameOffset), c.stored);
        EXPECT_EQ(QString::fromStdString(StateDevices()[0].at("inputs")[0].at("name").get<std::string>()), c.stored);
        EXPECT_EQ(ChannelList(InputPage())->GetItemText(0, 1), c.stored);
    }
}

// The channel name dialog is owned by the main window too, and a name left
// as it was goes back with the driver's own bytes.
TEST_F(ChannelsPage, UnchangedNameGoesBackWithTheDriversOwnBytes)
{
    Start(StereoDevice());
    const std::uintptr_t index = ChannelList(OutputPage())->GetItemData(1);
    // Guards the indexing into the driver's cached output channels below.
    ASSERT_LT(index, g_Drv.m_OutputChannels.size());
    // Bytes that are not valid UTF-8, so the dialog shows them with a replacement character.
    char driverBytes[sizeof g_Drv.m_OutputChannels[index]->ChannelName] = "Out \xC3\x28 \xF0\x9F\x8E";
    // Written straight into the driver's cached channel, so the simulator does not learn of it.
    std::memcpy(g_Drv.m_OutputChannels[index]->ChannelName, driverBytes, sizeof driverBytes);
    ChannelList(OutputPage())->SelectItem(1);
    QString shown;
    // Accepts the dialog with the text it was shown and captures that text.
    AcceptNextDialogAsShown(IDC_CHANNEL_NAME, &shown);

    EditButton(OutputPage())->click();

    EXPECT_EQ(m_dialogsShown, 1);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Out \uFFFD"))) << shown.toStdString();
    const std::vector<SRequest> writes = DecodedRequests(IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES);
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_GE(writes[0].in.size(), kChannelNameOffset + sizeof driverBytes);
    // The request carries the cached bytes unchanged, not a re-encoding of the shown text with its
    // replacement character.
    EXPECT_EQ(std::vector<std::uint8_t>(writes[0].in.begin() + kChannelNameOffset,
                                        writes[0].in.begin() + kChannelNameOffset + sizeof driverBytes),
              std::vector<std::uint8_t>(driverBytes, driverBytes + sizeof driverBytes));
    EXPECT_EQ(StateDevices()[0].at("outputs")[1].at("name"), "Out 2");
}

TEST_F(ChannelsPage, DoubleClickOnARowOpensTheNameDialog)
{
    Start(StereoDevice());
    // The window must be shown so the mouse events reach the list's viewport.
    m_window.show();
    OutputPage().show();
    CListCtrlEx* list = ChannelList(OutputPage());
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    // The answer is queued after the single click, so it is the double click that opens the
    // dialog.
    AnswerNextDialog(IDC_CHANNEL_NAME, QStringLiteral("Clicked"));

    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());

    EXPECT_EQ(m_dialogsShown, 1);
    EXPECT_EQ(StateDevices()[0].at("outputs")[0].at("name"), "Clicked");
}

TEST_F(ChannelsPage, CancelledRenameWritesNothing)
{
    Start(StereoDevice());
    ChannelList(InputPage())->SelectItem(0);
    // The dialog will be cancelled, not accepted.
    AnswerNextDialog(IDC_CHANNEL_NAME, QStringLiteral("Ignored"), false);

    EditButton(InputPage())->click();

    EXPECT_EQ(m_dialogsShown, 1);
    EXPECT_TRUE(DecodedRequests(IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES).empty());
    EXPECT_EQ(ChannelList(InputPage())->GetItemText(0, 1), QStringLiteral("In 1"));
}

TEST_F(ChannelsPage, StaleIndexReportsAnInvalidArgumentAndTouchesNothing)
{
    Start(Scenario({Device(4096, "Dev", "D-1", {{65536, "In 1", "HW 1"}}),
                    Device(4097, "Two", "T-1", {{65537, "In A", "HW A"}})}));
    ASSERT_EQ(m_sim->Run({"unplug", "4097"}), 0);
    // The driver's channel list drops the unplugged device but the page is not refilled, so row 1
    // still points at index 1, which is now out of range.
    ASSERT_EQ(g_Drv.RefreshChannels(g_Drv.m_InputChannels, false), 0u);
    m_sim->ClearLog();

    ChannelList(InputPage())->SelectItem(1);
    InputPage().EditChannelName(1);

    // Two invalid-argument messages are shown, no dialog opens and nothing reaches the driver.
    EXPECT_EQ(MessageTexts(), QStringList({InvalidArgumentText(), InvalidArgumentText()}));
    EXPECT_EQ(m_dialogsShown, 0);
    EXPECT_TRUE(m_sim->Log().empty());
}

TEST_F(ChannelsPage, ClosedDriverLeavesAnEmptyDisabledPage)
{
    Start(StereoDevice());
    ChannelList(InputPage())->SelectItem(0);
    // The driver is closed while a row is still selected, so Refresh must also clear the
    // selection-dependent controls.
    g_Drv.Close();

    InputPage().Refresh();

    EXPECT_EQ(ChannelList(InputPage())->GetItemCount(), 0);
    EXPECT_TRUE(HardwareName(InputPage())->text().isEmpty());
    EXPECT_FALSE(EditButton(InputPage())->isEnabled());
    EXPECT_FALSE(HardwareName(InputPage())->isEnabled());
}

} // namespace
} // namespace pagestest
