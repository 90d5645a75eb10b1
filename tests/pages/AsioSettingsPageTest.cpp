// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/pages/PagesTest.h"

#include "driver/Drv.h"
#include "pages/DlgPgASIOSettings.h"
#include "res/resource.h"
#include "ui/MessageBox.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>

namespace {

using nlohmann::json;

json Scenario(std::uint32_t rate, std::uint32_t streamingMode, std::uint32_t bufferSize)
{
    return {{"samplingRateMode", 0},
            {"currentSamplingRate", rate},
            {"streamingMode", streamingMode},
            {"asioBufferSize", bufferSize},
            {"devices",
             {{{"id", 4096},
               {"name", "Studio"},
               {"serial", "MX22-1"},
               {"samplingRates", {44100, 48000, 96000, 192000}},
               {"clockSources", {{{"type", 0}, {"id", 1}, {"name", "Internal"}}}},
               {"currentClockSource", 1}}}}};
}

// The requests a change sends, in this order, and nothing else of the kind.
const std::vector<std::uint32_t> kChangeCodes = {
    IOCTL_ZAV_USB_SET_STREAMING_MODE, IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE,
    IOCTL_ZAV_USB_ANNOUNCE_BUFFER_CHANGE, IOCTL_ZAV_USB_APPLY_BUFFER_CHANGE};

class AsioSettingsPageTest : public pagestest::CPagesTest {
protected:
    QComboBox* Modes() const { return m_page.DlgItem<QComboBox>(IDC_STREAMING_MODE); }
    QComboBox* Sizes() const { return m_page.DlgItem<QComboBox>(IDC_ASIO_BUFFER_SIZE); }
    QLabel* DropOuts() const { return m_page.DlgItem<QLabel>(IDC_DROP_OUTS); }

    // The buffer changes the page sent, in order.
    std::vector<std::uint32_t> ChangeRequests() const
    {
        std::vector<std::uint32_t> codes;
        for (std::uint32_t code : LoggedCodes()) {
            if (std::find(kChangeCodes.begin(), kChangeCodes.end(), code) != kChangeCodes.end())
                codes.push_back(code);
        }
        return codes;
    }

    int PageTimers()
    {
        return static_cast<int>(QAbstractEventDispatcher::instance()->registeredTimers(&m_page).size());
    }

    // Runs the event loop until the drop-out text reads `text` (at most 10 s).
    bool WaitForDropOuts(const QString& text) const
    {
        QElapsedTimer clock;
        clock.start();
        while (DropOuts()->text() != text && clock.elapsed() < 10000) {
            QApplication::processEvents();
            QThread::msleep(20);
        }
        return DropOuts()->text() == text;
    }

    CDlgPgASIOSettings m_page;
};

TEST_F(AsioSettingsPageTest, OffersTheSixModesAndSelectsTheDriversValues)
{
    StartDriver(Scenario(48000, 8, 256));
    Create(m_page);

    const QStringList texts = {"    Minimum latency", "    Low latency", "    Standard",
                               "    Relaxed",         "    Reliable",    "    Safe"};
    for (int i = 0; i < Modes()->count(); ++i)
        EXPECT_EQ(Modes()->itemText(i), texts.value(i));
    EXPECT_EQ(ItemData(Modes()), (std::vector<std::uint32_t>{1, 2, 4, 8, 12, 16}));
    EXPECT_EQ(Modes()->currentData().toUInt(), 8u);
    EXPECT_EQ(Sizes()->currentData().toUInt(), 256u);
    // Filling and selecting sent nothing to the driver.
    EXPECT_TRUE(ChangeRequests().empty());
}

// Nothing is selected that the driver did not report: not with the control
// device closed, and not for a mode outside the six. The user can then pick
// any item, the first one too; the combo keeps the choice the driver took,
// and without a driver, which takes none, shows none.
TEST_F(AsioSettingsPageTest, OnlyTheDriversValuesOrTheUsersChoiceAreSelected)
{
    {
        SCOPED_TRACE("control device closed");
        CDlgPgASIOSettings page;
        Create(page);
        auto* modes = page.DlgItem<QComboBox>(IDC_STREAMING_MODE);
        auto* sizes = page.DlgItem<QComboBox>(IDC_ASIO_BUFFER_SIZE);
        EXPECT_EQ(modes->count(), 6);
        EXPECT_EQ(sizes->count(), 9);
        EXPECT_EQ(modes->currentIndex(), -1);
        EXPECT_EQ(sizes->currentIndex(), -1);
        Choose(modes, 0);
        Choose(sizes, 0);
        EXPECT_EQ(modes->currentIndex(), -1);
        EXPECT_EQ(sizes->currentIndex(), -1);
    }
    {
        SCOPED_TRACE("mode outside the list");
        StartDriver(Scenario(48000, 3, 512));
        CDlgPgASIOSettings page;
        Create(page);
        auto* modes = page.DlgItem<QComboBox>(IDC_STREAMING_MODE);
        EXPECT_EQ(modes->currentIndex(), -1);
        EXPECT_EQ(page.DlgItem<QComboBox>(IDC_ASIO_BUFFER_SIZE)->currentData().toUInt(), 512u);

        Choose(modes, 0);
        EXPECT_EQ(ChangeRequests(), (std::vector<std::uint32_t>{IOCTL_ZAV_USB_SET_STREAMING_MODE,
                                                                IOCTL_ZAV_USB_ANNOUNCE_BUFFER_CHANGE,
                                                                IOCTL_ZAV_USB_APPLY_BUFFER_CHANGE}));
        EXPECT_EQ(Sim().State().at("streamingMode"), 1);
        EXPECT_EQ(modes->currentData().toUInt(), 1u);
    }
}

TEST_F(AsioSettingsPageTest, BufferListHoldsThePowersOfTwoAndTheDriversOwnSize)
{
    struct Case {
        std::uint32_t driverSize;
        std::vector<std::uint32_t> sizes;
        std::vector<QString> texts;
    };
    const std::vector<QString> powers = {"     64 samples", "   128 samples", "   256 samples",
                                         "   512 samples",   " 1024 samples",  " 2048 samples",
                                         " 4096 samples",    " 8192 samples",  " 16384 samples"};
    const Case cases[] = {
        {256, {64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384}, powers},
        {1000,
         {64, 128, 256, 512, 1000, 1024, 2048, 4096, 8192, 16384},
         {powers[0], powers[1], powers[2], powers[3], " 1000 samples", powers[4], powers[5], powers[6],
          powers[7], powers[8]}},
        {0,
         {0, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384},
         {"      0 samples", powers[0], powers[1], powers[2], powers[3], powers[4], powers[5], powers[6],
          powers[7], powers[8]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driverSize);
        StartDriver(Scenario(48000, 1, c.driverSize));
        CDlgPgASIOSettings page;
        Create(page);
        auto* sizes = page.DlgItem<QComboBox>(IDC_ASIO_BUFFER_SIZE);

        EXPECT_EQ(ItemData(sizes), c.sizes);
        std::vector<QString> texts;
        for (int i = 0; i < sizes->count(); ++i)
            texts.push_back(sizes->itemText(i));
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(sizes->currentData().toUInt(), c.driverSize);
    }
}

TEST_F(AsioSettingsPageTest, ModeChangeIsCheckedAgainstTheMinimumForEveryRateAndMode)
{
    struct Row {
        std::uint32_t rate;
        std::uint32_t minimum[6]; // for modes 1, 2, 4, 8, 12, 16
    };
    const Row rows[] = {
        {44100, {48, 96, 193, 387, 581, 775}},
        {48000, {52, 105, 211, 422, 633, 844}},
        {96000, {105, 211, 422, 844, 1267, 1689}},
        {192000, {211, 422, 844, 1689, 2534, 3379}},
    };
    const std::uint32_t modes[6] = {1, 2, 4, 8, 12, 16};
    const QString refusal =
        "At %1 Hz sampling rate the selected ASIO buffer size is too small for the current USB streaming mode. "
        "To avoid audio distortions, you should select a larger ASIO buffer size, larger than %2 samples.";

    for (const Row& row : rows) {
        StartDriver(Scenario(row.rate, 1, 16384));
        CDlgPgASIOSettings page;
        Create(page);
        auto* modeCombo = page.DlgItem<QComboBox>(IDC_STREAMING_MODE);
        for (int m = 0; m < 6; ++m) {
            SCOPED_TRACE(testing::Message() << row.rate << " Hz, mode " << modes[m]);
            const std::uint32_t minimum = row.minimum[m];
            // The driver starts from another mode, so the choice is a change.
            const std::uint32_t start = modes[m] == 1 ? 2 : 1;

            // One sample short: refused, explained, nothing sent.
            const std::uint32_t tooSmall = minimum - 1;
            ASSERT_EQ(g_Drv.SetStreamingMode(&start), 0u);
            ASSERT_EQ(g_Drv.SetAsioBufferSize(&tooSmall), 0u);
            page.Refresh();
            Sim().ClearLog();
            m_boxes.clear();
            Choose(modeCombo, modeCombo->findData(modes[m]));
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].text, refusal.arg(row.rate).arg(minimum));
            EXPECT_EQ(m_boxes[0].caption, "ASIO Buffer Size Too Small");
            EXPECT_EQ(m_boxes[0].type, unsigned{MB_OK | MB_ICONINFORMATION});
            EXPECT_TRUE(ChangeRequests().empty());
            EXPECT_EQ(modeCombo->currentData().toUInt(), start);

            // Exactly the minimum: accepted and sent with its two companions.
            ASSERT_EQ(g_Drv.SetAsioBufferSize(&minimum), 0u);
            Sim().ClearLog();
            m_boxes.clear();
            Choose(modeCombo, modeCombo->findData(modes[m]));
            EXPECT_TRUE(m_boxes.empty());
            EXPECT_EQ(ChangeRequests(),
                      (std::vector<std::uint32_t>{IOCTL_ZAV_USB_SET_STREAMING_MODE,
                                                  IOCTL_ZAV_USB_ANNOUNCE_BUFFER_CHANGE,
                                                  IOCTL_ZAV_USB_APPLY_BUFFER_CHANGE}));
            EXPECT_EQ(Requests(IOCTL_ZAV_USB_SET_STREAMING_MODE).at(0).at("in"), HexWords({modes[m]}));
            EXPECT_EQ(Sim().State().at("streamingMode"), modes[m]);
            EXPECT_EQ(modeCombo->currentData().toUInt(), modes[m]);
        }
        g_Drv.Close();
    }
}

TEST_F(AsioSettingsPageTest, TooSmallBufferIsRefusedAndTheListReturnsToTheDriversSize)
{
    StartDriver(Scenario(48000, 16, 1024));
    Create(m_page);

    Choose(Sizes(), Sizes()->findData(512));

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text,
              "At 48000 Hz sampling rate the selected ASIO buffer size is too small for the current USB "
              "streaming mode. To avoid audio distortions, you should select a larger ASIO buffer size, larger "
              "than 844 samples.");
    EXPECT_TRUE(ChangeRequests().empty());
    EXPECT_EQ(Sizes()->currentData().toUInt(), 1024u);
    EXPECT_EQ(Sim().State().at("asioBufferSize"), 1024);

    // A size that fits goes out as set, announce, apply.
    Choose(Sizes(), Sizes()->findData(2048));
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(ChangeRequests(),
              (std::vector<std::uint32_t>{IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, IOCTL_ZAV_USB_ANNOUNCE_BUFFER_CHANGE,
                                          IOCTL_ZAV_USB_APPLY_BUFFER_CHANGE}));
    EXPECT_EQ(Requests(IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE).at(0).at("in"), HexWords({2048}));
    EXPECT_EQ(Sim().State().at("asioBufferSize"), 2048);
}

TEST_F(AsioSettingsPageTest, UnreadableValuesDecideWhetherTheCheckRuns)
{
    struct Case {
        const char* name;
        std::uint32_t failingRead;
        bool changeMode; // otherwise the buffer size is changed
        std::uint32_t choice;
        bool sent;
    };
    // The driver runs Standard at 48 kHz with 64 samples. Without the rate
    // nothing can be checked, so even a fitting choice stays unsent; without
    // the other setting there is nothing to check against, so even a choice
    // that would be too small goes out.
    const Case cases[] = {
        {"rate unreadable, fitting mode", IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO, true, 1, false},
        {"rate unreadable, fitting size", IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO, false, 256, false},
        {"size unreadable, too large a mode", IOCTL_ZAV_USB_GET_ASIO_BUFFER_SIZE, true, 16, true},
        {"mode unreadable, too small a size", IOCTL_ZAV_USB_GET_STREAMING_MODE, false, 128, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartDriver(Scenario(48000, 4, 64));
        CDlgPgASIOSettings page;
        Create(page);
        m_boxes.clear();
        auto* combo = page.DlgItem<QComboBox>(c.changeMode ? IDC_STREAMING_MODE : IDC_ASIO_BUFFER_SIZE);
        const std::uint32_t before = combo->currentData().toUInt();
        SimCommand({"fail", std::to_string(c.failingRead), "31", "1"});

        Choose(combo, combo->findData(c.choice));

        EXPECT_TRUE(m_boxes.empty());
        const std::uint32_t setCode = c.changeMode ? IOCTL_ZAV_USB_SET_STREAMING_MODE
                                                   : IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE;
        if (c.sent) {
            EXPECT_EQ(ChangeRequests(), (std::vector<std::uint32_t>{setCode, IOCTL_ZAV_USB_ANNOUNCE_BUFFER_CHANGE,
                                                                    IOCTL_ZAV_USB_APPLY_BUFFER_CHANGE}));
            EXPECT_EQ(combo->currentData().toUInt(), c.choice);
        } else {
            EXPECT_TRUE(ChangeRequests().empty());
            EXPECT_EQ(combo->currentData().toUInt(), before);
        }
        g_Drv.Close();
    }
}

TEST_F(AsioSettingsPageTest, MinimumIsWorkedOutWithoutWrappingAt32Bits)
{
    // 2^28 Hz in Safe mode: the sample count wraps to 0 in 32-bit arithmetic,
    // which would let any buffer through.
    json scenario = Scenario(268435456, 1, 16384);
    scenario["devices"][0]["samplingRates"] = {268435456};
    StartDriver(scenario);
    Create(m_page);

    Choose(Modes(), Modes()->findData(16));

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].text.startsWith("At 268435456 Hz sampling rate"));
    EXPECT_TRUE(m_boxes[0].text.endsWith("larger than 4724463 samples."));
    EXPECT_TRUE(ChangeRequests().empty());
    EXPECT_EQ(Sim().State().at("streamingMode"), 1);
}

TEST_F(AsioSettingsPageTest, DropOutTimerRunsOnlyWhileShownAndNeverTwice)
{
    StartDriver(Scenario(48000, 4, 512));
    Create(m_page);
    EXPECT_EQ(PageTimers(), 0);

    for (int round = 0; round < 3; ++round) {
        Show(m_page);
        m_page.ShowWindow(true);
        QApplication::processEvents();
        EXPECT_EQ(PageTimers(), 1) << round;
        m_page.ShowWindow(false);
        QApplication::processEvents();
        EXPECT_EQ(PageTimers(), 0) << round;
    }

    SimCommand({"dropouts", "add", "7"});
    Show(m_page);
    EXPECT_TRUE(WaitForDropOuts("7")) << DropOuts()->text().toStdString();
    EXPECT_FALSE(Requests(IOCTL_ZAV_USB_GET_ASIO_STATISTICS).empty());

    // Hidden, the page stops asking.
    m_page.ShowWindow(false);
    QApplication::processEvents();
    Sim().ClearLog();
    QThread::msleep(1300);
    QApplication::processEvents();
    EXPECT_TRUE(Requests(IOCTL_ZAV_USB_GET_ASIO_STATISTICS).empty());

    // A failed read empties the count.
    SimCommand({"fail", std::to_string(IOCTL_ZAV_USB_GET_ASIO_STATISTICS), "31", "1000"});
    Show(m_page);
    EXPECT_TRUE(WaitForDropOuts(""));
}

// Beside the buffer size: what it means in milliseconds at the driver's
// rate, rounded to a tenth, read again whenever the page reads the driver;
// nothing when a value is missing or the rate is 0, and nothing sent for it.
TEST_F(AsioSettingsPageTest, LatencyShowsTheBufferAtTheDriversRate)
{
    struct Case {
        std::uint32_t rate;
        std::uint32_t size;
        const char* latency;
    };
    const Case cases[] = {
        {48000, 512, "10.7 ms"}, {44100, 64, "1.5 ms"},    {96000, 1000, "10.4 ms"},
        {192000, 16384, "85.3 ms"}, {48000, 0, "0.0 ms"}, {0, 512, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " samples at " << c.rate << " Hz");
        StartDriver(Scenario(c.rate, 1, c.size));
        CDlgPgASIOSettings page;
        Create(page);
        auto* latency = page.DlgItem<QLabel>(IDC_ASIO_LATENCY);
        ASSERT_NE(latency, nullptr);
        EXPECT_EQ(latency->text(), QString::fromUtf8(c.latency));
        EXPECT_TRUE(ChangeRequests().empty());
        g_Drv.Close();
    }

    // The largest buffer at 1 Hz does not wrap.
    EXPECT_EQ(CDlgPgASIOSettings::LatencyText(0xFFFFFFFFu, 1), "4294967295000.0 ms");

    StartDriver(Scenario(48000, 1, 512));
    Create(m_page);
    auto* latency = m_page.DlgItem<QLabel>(IDC_ASIO_LATENCY);
    ASSERT_EQ(latency->text(), "10.7 ms");
    for (std::uint32_t unreadable : {IOCTL_ZAV_USB_GET_ASIO_BUFFER_SIZE, IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO}) {
        SCOPED_TRACE(unreadable);
        SimCommand({"fail", std::to_string(unreadable), "31", "1"});
        m_page.Refresh();
        EXPECT_EQ(latency->text(), "");
        m_page.Refresh();
        EXPECT_EQ(latency->text(), "10.7 ms");
    }

    // A new size chosen on the page is shown once the driver has it.
    Choose(Sizes(), Sizes()->findData(1024));
    EXPECT_EQ(latency->text(), "21.3 ms");
    // Control 1103 keeps its place; the latency stands to its right.
    EXPECT_GT(latency->geometry().left(), Sizes()->geometry().right());
    EXPECT_EQ(Sim().State().at("currentSamplingRate"), 48000);
}

// Both lists have edit fields; what is typed there never reaches the driver.
TEST_F(AsioSettingsPageTest, TypedTextSendsNothing)
{
    StartDriver(Scenario(48000, 4, 512));
    Create(m_page);
    Show(m_page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    const int mode = Modes()->currentIndex();
    const int size = Sizes()->currentIndex();
    Sim().ClearLog();

    struct Typed {
        QComboBox* combo;
        const char* text;
    };
    const Typed cases[] = {
        {Sizes(), "1"}, {Sizes(), "1024"}, {Sizes(), " 1024 samples"}, {Sizes(), "64"},
        {Modes(), "S"}, {Modes(), "    Safe"}, {Modes(), "relaxed"},
    };
    for (const Typed& c : cases) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            c.combo->setFocus();
            c.combo->lineEdit()->clear();
            QTest::keyClicks(c.combo, QString::fromUtf8(c.text));
            QTest::keyClick(c.combo, key);
            EXPECT_EQ(c.combo->lineEdit()->text(), QString::fromUtf8(c.text)) << c.text;
        }
    }
    EXPECT_EQ(Modes()->currentIndex(), mode);
    EXPECT_EQ(Sizes()->currentIndex(), size);
    EXPECT_TRUE(ChangeRequests().empty());
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Sim().State().at("asioBufferSize"), 512);
    EXPECT_EQ(Sim().State().at("streamingMode"), 4);
}

// The panel sits hidden in the notification area for weeks, often with this
// page current: while its window is hidden or minimised nothing is polled,
// and the count is read at once when the window comes back.
TEST_F(AsioSettingsPageTest, DropOutReadPausesWhileTheWindowIsAwayAndRunsAtOnceOnReturn)
{
    StartDriver(Scenario(48000, 4, 512));
    Create(m_page);
    Show(m_page);
    ASSERT_EQ(PageTimers(), 1);

    struct Away {
        const char* what;
        void (QWidget::*leave)();
        void (QWidget::*back)();
    };
    const Away ways[] = {
        {"hidden", &QWidget::hide, &QWidget::show},
        {"minimised", &QWidget::showMinimized, &QWidget::showNormal},
    };
    int dropOuts = 0;
    for (const Away& way : ways) {
        (m_window.*way.leave)();
        QApplication::processEvents();
        EXPECT_EQ(PageTimers(), 0) << way.what;
        Sim().ClearLog();
        QThread::msleep(1300);
        QApplication::processEvents();
        EXPECT_TRUE(Requests(IOCTL_ZAV_USB_GET_ASIO_STATISTICS).empty()) << way.what;

        SimCommand({"dropouts", "add", "3"});
        dropOuts += 3;
        Sim().ClearLog();
        (m_window.*way.back)();
        QApplication::processEvents();
        EXPECT_EQ(Requests(IOCTL_ZAV_USB_GET_ASIO_STATISTICS).size(), 1u) << way.what;
        EXPECT_EQ(DropOuts()->text(), QString::number(dropOuts)) << way.what;
        EXPECT_EQ(PageTimers(), 1) << way.what;
    }
    EXPECT_TRUE(m_boxes.empty());
}

// Started hidden with this page current ("-hide -asio"): nothing is polled
// until the window first shows, and then the count is there at once.
TEST_F(AsioSettingsPageTest, PageShownInAHiddenWindowReadsWhenTheWindowFirstShows)
{
    StartDriver(Scenario(48000, 4, 512));
    SimCommand({"dropouts", "add", "9"});
    Create(m_page);
    m_page.ShowWindow(true);
    QThread::msleep(1300);
    QApplication::processEvents();
    EXPECT_EQ(PageTimers(), 0);
    EXPECT_TRUE(Requests(IOCTL_ZAV_USB_GET_ASIO_STATISTICS).empty());

    m_window.show();
    QApplication::processEvents();
    EXPECT_EQ(Requests(IOCTL_ZAV_USB_GET_ASIO_STATISTICS).size(), 1u);
    EXPECT_EQ(DropOuts()->text(), QStringLiteral("9"));
    EXPECT_EQ(PageTimers(), 1);
}

TEST_F(AsioSettingsPageTest, Screenshot)
{
    StartDriver();
    Create(m_page);
    Show(m_page);
    const std::string path = ArtifactPath("asio-settings-page.png");
    ASSERT_TRUE(m_page.grab().save(QString::fromStdString(path)));
}

} // namespace
