// SPDX-License-Identifier: GPL-2.0-or-later
// Every write a page sends, refused by the driver or sent with no driver
// there: the control shows the driver's value again (or what a failed read
// shows), and the message pane says what was refused and why.
#include "tests/pages/PagesTest.h"

#include "driver/Drv.h"
#include "pages/DlgPgASIOSettings.h"
#include "pages/DlgPgSync.h"
#include "pages/DriverRefusal.h"
#include "res/resource.h"
#include "ui/ListCtrlEx.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <functional>

namespace {

using nlohmann::json;

// The device the refusal cases act on: one input and one output channel, three rates and two clock
// sources with Internal (id 1) current. The writes pick 96000 and source 2 so that the driver's
// 48000 and 1 can be told apart from the user's choice after a refusal.
json Studio()
{
    json device = pagestest::Device(4096, "Studio", "S-1", {{65536, "In 1", "Analog In 1"}},
                                    {{131072, "Out 1", "Analog Out 1"}});
    device["samplingRates"] = {44100, 48000, 96000};
    device["clockSources"] = {{{"type", 0}, {"id", 1}, {"name", "Internal"}},
                              {{"type", 1}, {"id", 2}, {"name", "S/PDIF"}}};
    device["currentClockSource"] = 1;
    return device;
}

// Every `drivers` value in the table comes from here. ASIO name mode 1 shows as both boxes checked
// with names like "Studio - In 1", rate mode 0 as "manual", clock master 0 as "pc", and the
// streaming mode and ASIO buffer as "8" and "512". Desk has no channels, so only Studio's rows
// show in the channel lists.
json RefusalScenario()
{
    json scenario = pagestest::Scenario({Studio(), pagestest::Device(4097, "Desk", "D-1")}, 1);
    scenario["samplingRateMode"] = 0;
    scenario["currentSamplingRate"] = 48000;
    scenario["clockMaster"] = 0;
    scenario["streamingMode"] = 8;
    scenario["asioBufferSize"] = 512;
    return scenario;
}

// The case table's lambdas are not members of the fixture, so the protected helpers they call are
// made public here.
class RefusedWriteTest : public pagestest::CPagesTest {
public:
    // For the table's steps.
    using CPagesTest::AnswerNextDialog;
    using CPagesTest::ChannelList;
    using CPagesTest::Choose;
    using CPagesTest::Column;
    using CPagesTest::IndexOfData;
    using CPagesTest::InputPage;
    using CPagesTest::m_devices;
    using CPagesTest::OutputPage;

    // Brings up the Sync and ASIO settings pages as well as the Devices and Channels pages that
    // Start() builds. Every row of the table then has its control.
    void StartPages()
    {
        Start(RefusalScenario());
        m_sync = std::make_unique<DlgPgSync>();
        Create(*m_sync);
        m_asio = std::make_unique<CDlgPgASIOSettings>();
        Create(*m_asio);
        // Clearing after the pages are created drops the reads made while building them.
        // LoggedCodes() then holds only what the case's steps send.
        m_sim->ClearLog();
    }

    // One column of the device list, joined with commas. For example, column 0 in the scenario's
    // order gives "Studio,Desk".
    QString Names(int column)
    {
        return Column(DeviceList(), column).join(QLatin1Char(','));
    }

    // The first radio wins if both are checked. "none" is what the sync page shows when neither is
    // checked, as with no driver.
    QString CheckedRadio(int first, int second, const char* firstName, const char* secondName)
    {
        if (m_sync->DlgItem<QRadioButton>(first)->isChecked())
            return QString::fromLatin1(firstName);
        if (m_sync->DlgItem<QRadioButton>(second)->isChecked())
            return QString::fromLatin1(secondName);
        return QStringLiteral("none");
    }

    // The current item's data as text, such as "48000". With no item selected it is a null
    // QString, and QString's == treats that as equal to the empty `unread` text.
    static QString Selected(const QComboBox* combo)
    {
        return combo->currentIndex() < 0 ? QString() : combo->currentData().toString();
    }

    // One string for the display-name state on both Channels pages: each page's checkbox, then the
    // third column (index 2) of each list, joined with '|'.
    QString NameMode()
    {
        const QString box = InputPage().DlgItem<QCheckBox>(IDC_INCLUDE_DEVICE_NAME)->isChecked() ? "checked"
                                                                                                 : "unchecked";
        const QString other = OutputPage().DlgItem<QCheckBox>(IDC_INCLUDE_DEVICE_NAME)->isChecked() ? "checked"
                                                                                                    : "unchecked";
        return QStringList{box, other, Column(ChannelList(InputPage()), 2).join(QLatin1Char(',')),
                           Column(ChannelList(OutputPage()), 2).join(QLatin1Char(','))}
            .join(QLatin1Char('|'));
    }

    void SelectDevice(int row) { DeviceList()->SelectItem(row); }

    std::unique_ptr<DlgPgSync> m_sync;
    std::unique_ptr<CDlgPgASIOSettings> m_asio;
};

using Step = std::function<void(RefusedWriteTest&)>;
using Reading = std::function<QString(RefusedWriteTest&)>;

// One row per write a page can send. Each test below runs every row on freshly started pages, so
// no row sees what an earlier row left behind.
struct SRefusalCase {
    const char* what;
    std::uint32_t code;   // the write the driver refuses
    std::uint32_t status; // with this status
    std::uint32_t readBack; // the read that follows the refusal
    Step prepare;         // what the user does before the write goes out
    Step write;           // what sends it
    Reading shown;        // what the control shows
    QString drivers;      // the driver's value, shown after the refusal
    QString unread;       // shown when the driver is not there at all
    const char* pane;     // the pane's sentence up to the reason; null: a message box says it
    QString reason;       // the status in words
};

const std::vector<SRefusalCase>& Cases()
{
    static const std::vector<SRefusalCase> cases = {
        {"device name", IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES, 5, IOCTL_ZAV_USB_GET_DEVICE_LIST,
         [](RefusedWriteTest& t) { t.SelectDevice(0); },
         [](RefusedWriteTest& t) {
             // The answer is set up before EditDeviceName because the name dialog is modal and
             // takes its text when it opens.
             t.AnswerNextDialog(IDC_DEVICE_NAME, QStringLiteral("Renamed"));
             t.m_devices->EditDeviceName(0);
         },
         [](RefusedWriteTest& t) { return t.Names(0); }, "Studio,Desk", "",
         "The driver refused the new device name", "access denied (5)"},
        {"device ranking", IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES, 1167, IOCTL_ZAV_USB_GET_DEVICE_LIST,
         [](RefusedWriteTest& t) {
             t.SelectDevice(1);
             // The list is reordered locally here, and Apply sends the ranking. After the refusal,
             // the driver's order "Studio,Desk" must be back.
             t.m_devices->MoveSelected(true);
         },
         [](RefusedWriteTest& t) { t.m_devices->DlgItem<QPushButton>(IDC_DEVICES_APPLY)->click(); },
         [](RefusedWriteTest& t) { return t.Names(0); }, "Studio,Desk", "",
         "The driver refused the new device ranking", "device gone (1167)"},
        {"channel name", IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES, 31, IOCTL_ZAV_USB_GET_CHANNEL_LIST,
         [](RefusedWriteTest& t) { t.ChannelList(t.InputPage())->SelectItem(0); },
         [](RefusedWriteTest& t) {
             // As with the device name, the modal dialog's answer must be set up before the edit
             // opens it.
             t.AnswerNextDialog(IDC_CHANNEL_NAME, QStringLiteral("Renamed"));
             t.InputPage().EditChannelName(0);
         },
         [](RefusedWriteTest& t) { return RefusedWriteTest::Column(t.ChannelList(t.InputPage()), 1).join(','); },
         "In 1", "", "The driver refused the new channel name", "general failure (31)"},
        {"ASIO name mode", IOCTL_ZAV_USB_SET_ASIO_NAME_MODE, 31, IOCTL_ZAV_USB_GET_ASIO_NAME_MODE,
         [](RefusedWriteTest&) {},
         [](RefusedWriteTest& t) { t.OutputPage().DlgItem<QCheckBox>(IDC_INCLUDE_DEVICE_NAME)->click(); },
         [](RefusedWriteTest& t) { return t.NameMode(); }, "checked|checked|Studio - In 1|Studio - Out 1",
         "unchecked|unchecked|In 1|Out 1",
         "The driver refused the new ASIO display names", "general failure (31)"},
        {"sampling rate selection mode", IOCTL_ZAV_USB_SET_SAMPLING_RATE_MODE, 50,
         IOCTL_ZAV_USB_GET_SAMPLING_RATE_MODE,
         [](RefusedWriteTest& t) { t.m_sync->DlgItem<QRadioButton>(IDC_AUTOMATIC_MODE)->click(); },
         [](RefusedWriteTest& t) { t.m_sync->DlgItem<QPushButton>(IDC_SELECTION_MODE_APPLY)->click(); },
         [](RefusedWriteTest& t) { return t.CheckedRadio(IDC_AUTOMATIC_MODE, IDC_MANUAL_MODE, "automatic", "manual"); },
         "manual", "none", "The driver refused the new rate selection mode", "not supported (50)"},
        {"clock master", IOCTL_ZAV_USB_SET_CLOCK_MASTER, 50, IOCTL_ZAV_USB_GET_CLOCK_MASTER,
         [](RefusedWriteTest& t) { t.m_sync->DlgItem<QRadioButton>(IDC_DEVICE_CLOCK_MASTER)->click(); },
         [](RefusedWriteTest& t) { t.m_sync->DlgItem<QPushButton>(IDC_CLOCK_MASTER_APPLY)->click(); },
         [](RefusedWriteTest& t) { return t.CheckedRadio(IDC_PC_CLOCK_MASTER, IDC_DEVICE_CLOCK_MASTER, "pc", "device"); },
         "pc", "none", "The driver refused the new clock master", "not supported (50)"},
        {"sampling rate", IOCTL_ZAV_USB_SET_SAMPLING_RATE, ZAV_USB_STATUS_STREAMING_ACTIVE,
         IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO,
         [](RefusedWriteTest& t) {
             auto* rates = t.m_sync->DlgItem<QComboBox>(IDC_SAMPLING_RATE);
             // Choose reports the pick as the user's does, which enables this group's Apply. 96000
             // differs from the driver's 48000.
             RefusedWriteTest::Choose(rates, RefusedWriteTest::IndexOfData(rates, 96000));
         },
         [](RefusedWriteTest& t) { t.m_sync->DlgItem<QPushButton>(IDC_SAMPLING_RATE_APPLY)->click(); },
         [](RefusedWriteTest& t) { return RefusedWriteTest::Selected(t.m_sync->DlgItem<QComboBox>(IDC_SAMPLING_RATE)); },
         "48000", "", nullptr, {}},
        {"clock source", IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE, 31, IOCTL_ZAV_USB_GET_DEVICE_SYNCH_MODE_INFO,
         [](RefusedWriteTest& t) {
             auto* sources = t.m_sync->DlgItem<QComboBox>(IDC_CLOCK_SOURCE);
             // Source id 2 (S/PDIF) differs from the driver's current source 1.
             RefusedWriteTest::Choose(sources, RefusedWriteTest::IndexOfData(sources, 2));
         },
         [](RefusedWriteTest& t) { t.m_sync->DlgItem<QPushButton>(IDC_CLOCK_SOURCE_APPLY)->click(); },
         [](RefusedWriteTest& t) { return RefusedWriteTest::Selected(t.m_sync->DlgItem<QComboBox>(IDC_CLOCK_SOURCE)); },
         "1", "", nullptr, {}},
        {"stream buffer depth", IOCTL_ZAV_USB_SET_STREAMING_MODE, 87, IOCTL_ZAV_USB_GET_STREAMING_MODE,
         [](RefusedWriteTest&) {},
         [](RefusedWriteTest& t) {
             // The streaming-mode combo sends its write on the choice itself, so prepare does
             // nothing and the Choose is the write. 4 differs from the driver's 8.
             auto* modes = t.m_asio->DlgItem<QComboBox>(IDC_STREAMING_MODE);
             RefusedWriteTest::Choose(modes, RefusedWriteTest::IndexOfData(modes, 4));
         },
         [](RefusedWriteTest& t) { return RefusedWriteTest::Selected(t.m_asio->DlgItem<QComboBox>(IDC_STREAMING_MODE)); },
         "8", "", "The driver refused the new stream buffer depth", "value not accepted (87)"},
        {"ASIO buffer size", IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, ZAV_USB_STATUS_SAMPLING_RATE_NOT_SUPPORTED,
         IOCTL_ZAV_USB_GET_ASIO_BUFFER_SIZE, [](RefusedWriteTest&) {},
         [](RefusedWriteTest& t) {
             auto* sizes = t.m_asio->DlgItem<QComboBox>(IDC_ASIO_BUFFER_SIZE);
             // As with the streaming mode, the choice sends the write. 1024 differs from the
             // driver's 512.
             RefusedWriteTest::Choose(sizes, RefusedWriteTest::IndexOfData(sizes, 1024));
         },
         [](RefusedWriteTest& t) { return RefusedWriteTest::Selected(t.m_asio->DlgItem<QComboBox>(IDC_ASIO_BUFFER_SIZE)); },
         "512", "", "The driver refused the new ASIO buffer depth",
         "Selected sampling rate not supported (0xE0000080)"},
    };
    return cases;
}

// The index of the first `code` at or after `from` in `codes`, or codes.size().
std::size_t Find(const std::vector<std::uint32_t>& codes, std::uint32_t code, std::size_t from)
{
    // `from` is clamped to codes.size(), so a start past the end gives size() rather than an
    // iterator past end(). For example, with codes {A, B, A}, Find(codes, A, 1) is 2 and
    // Find(codes, A, 5) is 3.
    return static_cast<std::size_t>(std::find(codes.begin() + static_cast<std::ptrdiff_t>(std::min(from, codes.size())),
                                              codes.end(), code)
                                    - codes.begin());
}

TEST_F(RefusedWriteTest, RefusedWriteShowsTheDriversValueAndSaysWhy)
{
    for (const SRefusalCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        StartPages();
        c.prepare(*this);
        // The failure is armed only after prepare, so the user's earlier steps run against a
        // working driver.
        SimCommand({"fail", std::to_string(c.code), std::to_string(c.status), "8"});
        // Boxes from starting the pages are dropped, so only a box raised by the write counts.
        m_boxes.clear();
        c.write(*this);

        EXPECT_EQ(c.shown(*this), c.drivers);
        if (c.pane != nullptr) {
            // The pane reads "<pane>: <reason>.", for example "The driver refused the new device
            // name: access denied (5).".
            EXPECT_EQ(m_pageHost->PaneText(0), QStringLiteral("%1: %2.").arg(QString::fromLatin1(c.pane), c.reason));
            EXPECT_TRUE(m_boxes.empty());
        } else {
            // The page's own message box says it, and the pane stays as it was.
            EXPECT_TRUE(m_pageHost->PaneText(0).isNull());
            EXPECT_EQ(m_boxes.size(), 1u);
        }
        // The write went out as before, and the read-back only after it.
        const std::vector<std::uint32_t> codes = LoggedCodes();
        const std::size_t write = Find(codes, c.code, 0);
        ASSERT_LT(write, codes.size());
        // The read-back is searched from the write's position, so a read logged only before the
        // write does not pass.
        EXPECT_LT(Find(codes, c.readBack, write), codes.size());
        Stop();
    }
}

TEST_F(RefusedWriteTest, WriteWithoutADriverShowsWhatAFailedReadShows)
{
    for (const SRefusalCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        StartPages();
        c.prepare(*this);
        // Closing the cache after prepare makes the write itself meet a closed driver. The control
        // then falls back to its failed-read state, and the reason is the not-open status.
        g_Drv.Close();
        m_boxes.clear();
        c.write(*this);

        EXPECT_EQ(c.shown(*this), c.unread);
        if (c.pane != nullptr)
            EXPECT_EQ(m_pageHost->PaneText(0),
                      QStringLiteral("%1: driver not open (0xE0000013).").arg(QString::fromLatin1(c.pane)));
        else
            EXPECT_EQ(m_boxes.size(), 1u);
        Stop();
    }
}

// A refusal in one group leaves the user's unapplied choice in another.
TEST_F(RefusedWriteTest, UnappliedChoiceElsewhereOnThePageIsKept)
{
    // An unapplied rate choice is left pending while the clock master write, in another group of
    // the same page, is refused.
    StartPages();
    auto* rates = m_sync->DlgItem<QComboBox>(IDC_SAMPLING_RATE);
    Choose(rates, IndexOfData(rates, 96000));
    m_sync->DlgItem<QRadioButton>(IDC_DEVICE_CLOCK_MASTER)->click();
    SimCommand({"fail", std::to_string(IOCTL_ZAV_USB_SET_CLOCK_MASTER), "50"});
    m_sync->DlgItem<QPushButton>(IDC_CLOCK_MASTER_APPLY)->click();

    // The refused group returns to the driver's "pc" with its Apply off. The rate group keeps
    // 96000 and its Apply stays on.
    EXPECT_TRUE(m_sync->DlgItem<QRadioButton>(IDC_PC_CLOCK_MASTER)->isChecked());
    EXPECT_FALSE(m_sync->DlgItem<QPushButton>(IDC_CLOCK_MASTER_APPLY)->isEnabled());
    EXPECT_EQ(Selected(rates), "96000");
    EXPECT_TRUE(m_sync->DlgItem<QPushButton>(IDC_SAMPLING_RATE_APPLY)->isEnabled());
}

TEST(RefusalReasonTest, StatusesInWordsWhereThePanelHasThem)
{
    const struct {
        std::uint32_t status;
        const char* reason;
    } cases[] = {
        {5, "access denied (5)"},
        {1167, "device gone (1167)"},
        {ZAV_USB_STATUS_NOT_OPEN, "driver not open (0xE0000013)"},
        {ZAV_USB_STATUS_STREAMING_ACTIVE, "audio is streaming (0xE0000047)"},
        // The Streams page's sentences lose their full stop inside the pane's sentence.
        {ZAV_USB_STATUS_BANDWIDTH_ALLOCATION_FAILED, "Bandwidth allocation failed (0xE0000073)"},
        {4242, "error 4242"},
        {0xE00000FF, "error 0xE00000FF"},
    };
    // In these cases, codes below 0xE0000000 print in decimal and 0xE... codes in hex. That holds
    // for both known statuses and the "error" fallback, e.g. 4242 against 0xE00000FF.
    for (const auto& c : cases)
        EXPECT_EQ(RefusalReason(c.status), QString::fromLatin1(c.reason)) << c.status;
}

} // namespace
