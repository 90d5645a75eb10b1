// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/pages/PagesTest.h"

#include "driver/Drv.h"
#include "pages/DlgPgStreams.h"
#include "res/Translations.h"
#include "res/resource.h"
#include "ui/ListCtrlEx.h"

#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QStyle>

#include <memory>

namespace {

using nlohmann::json;

// The studio's audio-in plug reports this status, and the details expand it to the sentence
// "Bandwidth allocation failed.".
constexpr std::uint32_t kBandwidthFailed = 0xE0000073;

// Builds the device JSON directly, with serial "MX-<id>" and Internal (id 1) as the only clock
// source.
json Device(std::uint32_t id, const char* name)
{
    return {{"id", id},
            {"name", name},
            {"serial", "MX-" + std::to_string(id)},
            {"samplingRates", {44100, 48000, 96000}},
            {"clockSources", {{{"type", 0}, {"id", 1}, {"name", "Internal"}}}},
            {"currentClockSource", 1}};
}

// Streaming at 48 kHz; the studio's audio in plug failed for lack of bandwidth.
json StreamingScenario()
{
    json studio = Device(4096, "Studio");
    // Plug state 4 with a status is the case the list shows as "connect failed" (see
    // PlugStatesInTheListAndInTheDetails).
    studio["plugs"] = {{"audioIn", {{"state", 4}, {"status", kBandwidthFailed}}}};
    return {{"currentSamplingRate", 48000}, {"streaming", true}, {"devices", {studio, Device(4097, "Desk")}}};
}

_ZAV_USB_PLUG_INFO Plug(std::uint32_t state, std::uint32_t status = 0, std::uint32_t stream = 0)
{
    // Fields other than these three stay zero.
    _ZAV_USB_PLUG_INFO plug{};
    plug.PlugState = state;
    plug.PlugStatus = status;
    plug.StreamNumber = stream;
    return plug;
}

class StreamsPageTest : public pagestest::CPagesTest {
protected:
    // dynamic_cast gives null if the control is not a list control.
    CListCtrlEx* List() const { return dynamic_cast<CListCtrlEx*>(m_page.GetDlgItem(IDC_STREAM_LIST)); }
    QString Details() const { return m_page.DlgItem<QLabel>(IDC_STREAM_DETAILS)->text(); }

    // All five cells of a row. Columns 3 and 4 stay empty in every scenario shown here.
    std::vector<QString> Row(int row) const
    {
        std::vector<QString> cells;
        for (int column = 0; column < 5; ++column)
            cells.push_back(List()->GetItemText(row, column));
        return cells;
    }

    CDlgPgStreams m_page;
};

TEST_F(StreamsPageTest, WorkedExampleInTheListAndTheDetails)
{
    StartDriver(StreamingScenario());
    Create(m_page);
    Show(m_page);

    ASSERT_EQ(List()->GetItemCount(), 2);
    // Studio's out plug is connected on stream 1 and its in plug failed. Desk's plugs are
    // connected on streams 3 and 4.
    EXPECT_EQ(Row(0), (std::vector<QString>{"Studio", "connected (1)", "connect failed", "", ""}));
    EXPECT_EQ(Row(1), (std::vector<QString>{"Desk", "connected (3)", "connected (4)", "", ""}));
    EXPECT_EQ(Details(), "");

    Sim().ClearLog();
    List()->SelectItem(0);

    const QStringList lines = Details().split('\n');
    // Six lines: the out plug with its stream number and rates, with 48000 bracketed as current,
    // the failed in plug on one line, then two empty lines.
    ASSERT_EQ(lines.size(), 6) << Details().toStdString();
    EXPECT_EQ(lines[0], "AudioOutPlug: successfully connected");
    EXPECT_EQ(lines[1], "   Isochronous stream number: 1");
    EXPECT_EQ(lines[2], "   Supported sampling rates (Hz): 44100  [48000]  96000  ");
    EXPECT_EQ(lines[3], "AudioInPlug: connect failed (Error code 0xE0000073: Bandwidth allocation failed.)");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "");
    // The details are read fresh for the selected device.
    const auto reads = Requests(IOCTL_ZAV_USB_GET_STREAM_INFO);
    ASSERT_EQ(reads.size(), 1u);
    // Selecting a row sends exactly one stream read, with that row's device id (4096) as its only
    // input word.
    EXPECT_EQ(reads[0].at("in"), HexWords({4096}));

    // A rebuild drops the selection and the details.
    m_page.Refresh();
    EXPECT_EQ(List()->GetFirstSelectedItem(), -1);
    EXPECT_EQ(Details(), "");
}

TEST_F(StreamsPageTest, UnreadableDevicesOrStreamsLeaveTheListEmpty)
{
    StartDriver(StreamingScenario());
    Create(m_page);
    Show(m_page);
    ASSERT_EQ(List()->GetItemCount(), 2);

    // One device's properties unreadable: no device is listed, though the
    // cache kept the other one.
    SimCommand({"fail", std::to_string(IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES), "31", "1"});
    m_page.Refresh();
    // The cache still holds one device, yet the list is empty. One unreadable device empties the
    // whole list rather than just dropping its row.
    EXPECT_EQ(g_Drv.m_DeviceProperties.size(), 1u);
    EXPECT_EQ(List()->GetItemCount(), 0);

    // One device's streams unreadable: its row keeps only the name.
    SimCommand({"fail", std::to_string(IOCTL_ZAV_USB_GET_STREAM_INFO), "31", "1"});
    m_page.Refresh();
    ASSERT_EQ(List()->GetItemCount(), 2);
    EXPECT_EQ(Row(0), (std::vector<QString>{"Studio", "", "", "", ""}));
    EXPECT_EQ(Row(1)[1], "connected (3)");

    // No driver at all: empty list, empty panel.
    g_Drv.Close();
    m_page.Refresh();
    EXPECT_EQ(List()->GetItemCount(), 0);
    EXPECT_EQ(Details(), "");
}

TEST_F(StreamsPageTest, RowWhoseDeviceIsGoneShowsNothing)
{
    StartDriver(StreamingScenario());
    Create(m_page);
    Show(m_page);
    ASSERT_EQ(List()->GetItemCount(), 2);

    // Another page re-reads the devices after the desk went away; this list
    // still has its row.
    SimCommand({"unplug", "4097"});
    // The device list is re-read behind the page's back, so row 1 now points at a device the cache
    // no longer has.
    ASSERT_EQ(g_Drv.RefreshDevices(), 0u);
    ASSERT_EQ(g_Drv.m_DeviceProperties.size(), 1u);
    Sim().ClearLog();

    List()->SelectItem(1);
    EXPECT_EQ(Details(), "");
    // Selecting the stale row sends no stream read, and the details stay empty. Row 0 still works
    // afterwards.
    EXPECT_TRUE(Requests(IOCTL_ZAV_USB_GET_STREAM_INFO).empty());

    List()->SelectItem(0);
    EXPECT_TRUE(Details().startsWith("AudioOutPlug: successfully connected"));
}

TEST(StreamsFormatTest, PlugStatesInTheListAndInTheDetails)
{
    struct Case {
        _ZAV_USB_PLUG_INFO plug;
        QString cell;
        QString details;
    };
    // State 3 gives "connected (<stream>)", with the full 32-bit stream number printed unsigned.
    // State 4 gives "connect failed" with the status as eight hex digits, and an empty sentence
    // when the status is not a known one. States 0, 1, 2 and 5 give an empty cell and empty
    // details, whatever their status or stream.
    const Case cases[] = {
        {Plug(3, 0, 0), "connected (0)",
         "Title: successfully connected\n   Isochronous stream number: 0\n   Supported sampling rates (Hz): "},
        {Plug(3, 0, 4294967295u), "connected (4294967295)",
         "Title: successfully connected\n   Isochronous stream number: 4294967295\n   Supported sampling rates (Hz): "},
        {Plug(4, 0xE0000077), "connect failed",
         "Title: connect failed (Error code 0xE0000077: Channel number has changed because of bus reset.)"},
        {Plug(4, 5), "connect failed", "Title: connect failed (Error code 0x00000005: )"},
        {Plug(0), "", ""},
        {Plug(1), "", ""},
        {Plug(2, 5), "", ""},
        {Plug(5, 0xE0000073, 9), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plug.PlugState);
        EXPECT_EQ(CDlgPgStreams::FormatPlugState(c.plug), c.cell);
        EXPECT_EQ(CDlgPgStreams::FormatPlugDetails(c.plug, "Title"), c.details);
    }
}

TEST(StreamsFormatTest, DriverStatusTexts)
{
    // Each text is "Error code 0x" plus eight hex digits and a colon, followed by the known
    // sentence. Unknown statuses, including 0, end right after the colon.
    const std::pair<std::uint32_t, QString> cases[] = {
        {0xE0000022, "Error code 0xE0000022: Negative response for an FCP request."},
        {0xE0000072, "Error code 0xE0000072: Channel allocation failed."},
        {0xE0000073, "Error code 0xE0000073: Bandwidth allocation failed."},
        {0xE0000074, "Error code 0xE0000074: ISO resource allocation failed."},
        {0xE0000076, "Error code 0xE0000076: Start streaming failed."},
        {0xE0000077, "Error code 0xE0000077: Channel number has changed because of bus reset."},
        {0xE0000080, "Error code 0xE0000080: Selected sampling rate not supported."},
        {0xE0000075, "Error code 0xE0000075: "},
        {5, "Error code 0x00000005: "},
        {0, "Error code 0x00000000: "},
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(CDlgPgStreams::FormatDriverStatus(status), text) << std::hex << status;
}

TEST(StreamsFormatTest, SamplingRateLists)
{
    struct Case {
        const char* name;
        std::vector<std::uint32_t> rates;
        std::uint32_t current;
        QString text;
    };
    const QString heading = "Supported sampling rates (Hz): ";
    // Each rate is followed by two spaces, and the current one is bracketed. A rate with no name
    // (22050) prints as "unknown" plus two spaces, so four spaces come before the next rate. A
    // current rate not in the list brackets nothing, and an empty list leaves only the heading.
    const Case cases[] = {
        {"named rates, current marked", {32000, 44100, 48000, 88200, 96000, 176400, 192000}, 96000,
         heading + "32000  44100  48000  88200  [96000]  176400  192000  "},
        {"unknown rate keeps four spaces before the next", {44100, 22050, 48000}, 48000,
         heading + "44100  unknown    [48000]  "},
        {"unknown current rate is marked too", {22050}, 22050, heading + "[unknown  ]  "},
        {"current rate outside the list", {44100, 48000}, 96000, heading + "44100  48000  "},
        {"empty list", {}, 48000, heading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zero-filled to the record's full size, with the case's rates at the front and their
        // count passed separately.
        std::uint32_t rates[zav::kMaxSamplingRates] = {};
        std::copy(c.rates.begin(), c.rates.end(), rates);
        EXPECT_EQ(CDlgPgStreams::FormatSamplingRates(rates, static_cast<std::uint32_t>(c.rates.size()), c.current),
                  c.text);
    }
}

TEST(StreamsFormatTest, CountBeyondTheRecordReadsOnlyItsEightRates)
{
    // A block of exactly eight rates on the heap, so a read past it is caught.
    auto block = std::make_unique<std::uint32_t[]>(zav::kMaxSamplingRates);
    for (std::uint32_t i = 0; i < zav::kMaxSamplingRates; ++i)
        block[i] = 48000;
    // The formatter is called with a reference to an array of kMaxSamplingRates, as in the cases
    // above, so the heap block is viewed as one.
    const auto& rates = *reinterpret_cast<const std::uint32_t(*)[zav::kMaxSamplingRates]>(block.get());

    // The count of 0xFFFFFFFF is capped at the record's eight entries. A current rate of 0 matches
    // none, so no brackets are added.
    const QString text = CDlgPgStreams::FormatSamplingRates(rates, 0xFFFFFFFF, 0);
    EXPECT_EQ(text.count("48000"), 8);
}

TEST_F(StreamsPageTest, ScreenshotWhileStreamingWithAFailedPlug)
{
    StartDriver(StreamingScenario());
    Create(m_page);
    Show(m_page);
    List()->SelectItem(0);
    const std::string path = ArtifactPath("streams-page.png");
    ASSERT_TRUE(m_page.grab().save(QString::fromStdString(path)));
}

// The plug states and the details of a failed plug in each language the
// panel ships: every cell fits its column, the details fit their panel, and
// a screenshot under <build>/artifacts/languages/<language>/ shows them.
TEST_F(StreamsPageTest, FailedPlugInEveryLanguageFitsItsRoom)
{
    StartDriver(StreamingScenario());
    // Each language installs its translators and then builds a fresh page, so the page's texts
    // come out in that language.
    for (const char* language : {"de_DE", "fr_FR"}) {
        SCOPED_TRACE(language);
        InstallTranslators(QLocale(QString::fromLatin1(language)));
        CDlgPgStreams page;
        Create(page);
        Show(page);
        auto* list = dynamic_cast<CListCtrlEx*>(page.GetDlgItem(IDC_STREAM_LIST));
        list->SelectItem(0);
        auto* details = page.DlgItem<QLabel>(IDC_STREAM_DETAILS);
        // The failed-plug cell must differ from the English text, which shows that the translation
        // was used.
        EXPECT_NE(list->GetItemText(0, 2), QStringLiteral("connect failed"));
        for (int column = 1; column < 5; ++column) {
            const QString cell = list->GetItemText(0, column);
            // The cell's text and the grid's margins on either side.
            const int needed = list->fontMetrics().horizontalAdvance(cell) + 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2;
            EXPECT_LE(needed, list->columnWidth(column)) << cell.toStdString();
        }
        const QRect room = details->contentsRect();
        // The rectangle the label's text would fill with the same alignment. It must lie inside
        // the label's contents rectangle.
        const QRect needed = details->fontMetrics().boundingRect(room, Qt::AlignLeft | Qt::AlignTop, details->text());
        EXPECT_TRUE(room.contains(needed)) << details->text().toStdString();
        const std::string folder = ArtifactPath("languages/") + language;
        QDir().mkpath(QString::fromStdString(folder));
        EXPECT_TRUE(page.grab().save(QString::fromStdString(folder + "/streams-failed-plug.png")));
    }
    // The C locale is installed again so that later tests see the untranslated texts.
    InstallTranslators(QLocale::c());
}

} // namespace
