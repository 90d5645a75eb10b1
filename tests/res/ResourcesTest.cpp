// SPDX-License-Identifier: GPL-2.0-or-later
#include "res/Icons.h"
#include "res/Menus.h"
#include "res/Strings.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QKeySequence>
#include <QPixmap>

#include <vector>

namespace {

// StringCase pairs a string-table id with the exact UTF-8 text LoadResString must give for it. Ids
// are either plain numbers or named IDS_ constants, and the expected texts are kept as they are,
// with leading, trailing and doubled spaces and embedded line breaks.
struct StringCase {
    unsigned id;
    const char* text;
};

// Each text is converted from UTF-8 before the comparison, so a single missing space, a changed
// line break or a different character in the table makes its entry fail. The spacing in "unknown
// " and "    Safe" is part of what must match.
TEST(StringTableTest, QuotedTextsAreStoredUnderTheirIds)
{
    const StringCase cases[] = {
        {128, "ZAV_USB_CPL\n\nZAV_USB_CPL\n\n\nZAVUCPL.Document\nZAV_USB_CPL Document"},
        {32771, "Hide the application in the task bar."},
        {57345, "Ready"},
        {61205, "Devices"},
        {61206, "Settings"},
        {61207, "Input Channels"},
        {61208, "Output Channels"},
        {61210, "Streams"},
        {61212, "Device name"},
        {61213, "Serial number"},
        {61218, "Channel name"},
        {61219, "ASIO display name"},
        {61220, "Audio Out Plug"},
        {61221, "Audio In Plug"},
        {61222, "Synch Out Plug"},
        {61223, "Synch In Plug"},
        {61226, "AudioOutPlug"},
        {61227, "AudioInPlug"},
        {61228, "SynchOutPlug"},
        {61229, "SynchInPlug"},
        {61230, "connect failed"},
        {61234, "Merlox USB Control Panel"},
        {61235, "Error code"},
        {61236, "Negative response for an FCP request."},
        {61237, "Bandwidth allocation failed."},
        {61238, "Channel allocation failed."},
        {61239, "ISO resource allocation failed."},
        {61240, "Start streaming failed."},
        {61241, "Channel number has changed because of bus reset."},
        {61242, "Selected sampling rate not supported."},
        {61243, "Synchronisation"},
        {61259, "Use Up and Down buttons to change device ranking and press Apply to store settings.\n"
                "Device ranking defines the order of channels shown in ASIO hosts."},
        {61477, "An invalid argument was encountered."},
        {IDS_ABOUT_VERSION, "V 1.20"},
        {IDS_UNKNOWN_SAMPLING_RATE, "unknown  "},
        {IDS_ERROR, "Error"},
        {IDS_SAMPLE_RATE_FAILED_STREAMING, "Select Sample Rate failed, Audio Streaming is in progress."},
        {IDS_SAMPLE_RATE_FAILED, "Select Sample Rate failed."},
        {IDS_CLOCK_SOURCE_FAILED_STREAMING, "Select Clock Source failed, Audio Streaming is in progress."},
        {IDS_CLOCK_SOURCE_FAILED, "Select Clock Source failed."},
        {IDS_MODE_MINIMUM_LATENCY, "    Minimum latency"},
        {IDS_MODE_SAFE, "    Safe"},
        {IDS_BUFFER_TOO_SMALL_CAPTION, "ASIO Buffer Size Too Small"},
    };
    // Streaming the id into the failure message names the entry that differs, rather than only the
    // loop that failed.
    for (const StringCase& c : cases)
        EXPECT_EQ(LoadResString(c.id), QString::fromUtf8(c.text)) << "string " << c.id;
}

// The stored texts are printf-style. They are filled with asprintf here, and with FormatResString
// for the texts that are whole formats.
TEST(StringTableTest, FormatStringsProduceTheQuotedTexts)
{
    // asprintf fills the stored conversions in order: 48000 goes into the first unsigned slot and
    // 844 into the second. qPrintable's pointer lives only until the end of the full expression,
    // which is long enough for this call.
    EXPECT_EQ(QString::asprintf(qPrintable(LoadResString(IDS_BUFFER_TOO_SMALL)), 48000u, 844u),
              QStringLiteral("At 48000 Hz sampling rate the selected ASIO buffer size is too small for the current USB "
                             "streaming mode. To avoid audio distortions, you should select a larger ASIO buffer "
                             "size, larger than 844 samples."));
    // The expected text has five spaces before "64". The stored format must therefore pad the
    // number to exactly that width.
    EXPECT_EQ(QString::asprintf(qPrintable(LoadResString(IDS_BUFFER_SIZE_FORMAT_6)), 64u), QStringLiteral("     64 samples"));
    // The rate is passed as two ints, the whole part and the digit after the point. For example,
    // 44 and 1 give "44.1 kHz", and the point comes from the format text.
    EXPECT_EQ(QString::asprintf(qPrintable(LoadResString(IDS_SAMPLING_RATE_FORMAT)), 44, 1), QStringLiteral("44.1 kHz"));
    // The code 5 must print as "0x00000005", so eight zero-padded hex digits follow 0x. The empty
    // third argument leaves the text ending in ": ".
    EXPECT_EQ(QString::asprintf(qPrintable(LoadResString(IDS_DRIVER_STATUS_FORMAT)), "Error code", 5u, ""),
              QStringLiteral("Error code 0x00000005: "));
    // Texts composed of a label and values are whole formats, so that a
    // language can order and space them.
    EXPECT_EQ(FormatResString(IDS_DEVICES_CONNECTED, {2}), QStringLiteral("2 Device(s) connected."));
    // FormatResString takes its arguments as a brace list that can mix ints, unsigned values and
    // QStrings, and fills them in order.
    EXPECT_EQ(FormatResString(IDS_CONNECTED_STREAM_FORMAT, {1u}), QStringLiteral("connected (1)"));
    EXPECT_EQ(FormatResString(IDS_SUPPORTED_SAMPLING_RATES, {QStringLiteral("44100  ")}),
              QStringLiteral("Supported sampling rates (Hz): 44100  "));
    // There are three arguments: the plug name, the stream number and a trailing detail. The
    // newline and the three-space indents come from the format itself.
    EXPECT_EQ(FormatResString(IDS_PLUG_CONNECTED_FORMAT, {QStringLiteral("AudioOutPlug"), 3u, QStringLiteral("r")}),
              QStringLiteral("AudioOutPlug: successfully connected\n   Isochronous stream number: 3\n   r"));
    EXPECT_EQ(FormatResString(IDS_PLUG_FAILED_FORMAT, {QStringLiteral("SynchInPlug"), QStringLiteral("e")}),
              QStringLiteral("SynchInPlug: connect failed (e)"));
}

// The ids with no entry include 0, the largest unsigned value and 61209, which lies between two
// listed ids. isNull is stricter than isEmpty, so an entry stored as "" would fail here.
TEST(StringTableTest, UnknownIdGivesANullString)
{
    for (unsigned id : {0u, 1u, 61209u, 99999u, 0xFFFFFFFFu})
        EXPECT_TRUE(LoadResString(id).isNull()) << id;
}

// Each listed id must load, render at 16x16 and have at least one pixel that is not fully
// transparent. Ids 129 and 0, which are not icons, must load nothing.
TEST(IconTest, EveryIconRendersAndUnknownIdsGiveNone)
{
    for (unsigned id : {128u, 130u, 131u, 132u, 135u, 136u, 146u}) {
        const QIcon icon = LoadResIcon(id);
        ASSERT_FALSE(icon.isNull()) << id;
        const QImage image = icon.pixmap(16, 16).toImage();
        ASSERT_FALSE(image.isNull()) << id;
        // The scan stops at the first pixel with non-zero alpha, so only a fully transparent image
        // fails.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) != 0;
        EXPECT_TRUE(drawn) << "icon " << id << " draws nothing";
    }
    // 129 lies between the icons 128 and 130, so the lookup must not fall back to a nearby id.
    EXPECT_TRUE(LoadResIcon(129).isNull());
    EXPECT_TRUE(LoadResIcon(0).isNull());
}

// The build renders each icon at the sizes it is shown; any other size comes
// from the drawing. Both must draw, and at the sizes offered, exactly.
TEST(IconTest, RenderedAndDrawnSizesBothDraw)
{
    for (unsigned id : {128u, 130u, 131u, 132u, 135u, 136u, 146u}) {
        const QIcon icon = LoadResIcon(id);
        QList<QSize> sizes = icon.availableSizes();
        // An icon that offers no sizes fails here, because otherwise only the appended 20x20 would
        // be drawn.
        ASSERT_FALSE(sizes.isEmpty()) << id;
        sizes.append(QSize(20, 20));
        for (const QSize& size : sizes) {
            // With a scale of 1.0 the image must come out at exactly the requested size. ASSERT_EQ
            // ends the test on a mismatch, before the pixel scan.
            const QImage image = icon.pixmap(size, 1.0).toImage();
            ASSERT_EQ(image.size(), size) << "icon " << id;
            bool drawn = false;
            for (int y = 0; y < image.height() && !drawn; ++y)
                for (int x = 0; x < image.width() && !drawn; ++x)
                    drawn = qAlpha(image.pixel(x, y)) != 0;
            EXPECT_TRUE(drawn) << "icon " << id << " draws nothing at " << size.width();
        }
    }
}

// QImage equality compares pixel data, so two ids that draw the same 16x16 picture fail. The
// message gives list positions, not ids: "0 and 4" means 131 and 146.
TEST(IconTest, TreeIconsAreDistinct)
{
    std::vector<QImage> images;
    for (unsigned id : {131u, 132u, 135u, 136u, 146u})
        images.push_back(LoadResIcon(id).pixmap(16, 16).toImage());
    for (std::size_t i = 0; i < images.size(); ++i)
        for (std::size_t j = i + 1; j < images.size(); ++j)
            EXPECT_NE(images[i], images[j]) << i << " and " << j;
}

TEST(MenuTest, MainAndTrayMenusCarryTheirItemsAndCommands)
{
    const MenuTemplate* main = FindMenu(128);
    ASSERT_NE(main, nullptr);
    // The counts are ASSERTed so that popups[1] and items[1] are never read when a template is
    // shorter.
    ASSERT_EQ(main->popupCount, 2u);
    EXPECT_STREQ(main->popups[0].text, "&File");
    ASSERT_EQ(main->popups[0].itemCount, 2u);
    EXPECT_STREQ(main->popups[0].items[0].text, "&Close");
    EXPECT_EQ(main->popups[0].items[0].command, 32771);
    EXPECT_STREQ(main->popups[0].items[1].text, "&Quit");
    EXPECT_EQ(main->popups[0].items[1].command, 57665);
    EXPECT_STREQ(main->popups[1].text, "&Info");
    ASSERT_EQ(main->popups[1].itemCount, 2u);
    EXPECT_STREQ(main->popups[1].items[0].text, "&About Control Panel...");
    EXPECT_EQ(main->popups[1].items[0].command, 57664);
    EXPECT_STREQ(main->popups[1].items[1].text, "Copy &Diagnostics");
    // This item's command is checked against the named constant, while the other items use raw
    // numbers.
    EXPECT_EQ(main->popups[1].items[1].command, ID_COPY_DIAGNOSTICS);

    // The tray menu has one popup, whose title is not checked. Its Quit sends 32773, not the main
    // menu's 57665.
    const MenuTemplate* tray = FindMenu(151);
    ASSERT_NE(tray, nullptr);
    ASSERT_EQ(tray->popupCount, 1u);
    ASSERT_EQ(tray->popups[0].itemCount, 2u);
    EXPECT_STREQ(tray->popups[0].items[0].text, "&Open");
    EXPECT_EQ(tray->popups[0].items[0].command, 32772);
    EXPECT_STREQ(tray->popups[0].items[1].text, "&Quit");
    EXPECT_EQ(tray->popups[0].items[1].command, 32773);

    // An id without a menu gives nullptr rather than an empty template.
    EXPECT_EQ(FindMenu(129), nullptr);
}

TEST(MenuTest, AcceleratorsMapKeysToCommands)
{
    const AcceleratorTable* table = FindAccelerators(128);
    ASSERT_NE(table, nullptr);
    // Several keys may send the same command: Ctrl+Z and Alt+Backspace both send 57643, and Ctrl+C
    // and Ctrl+Ins both send 57634.
    const struct {
        const char* key;
        int command;
    } expected[] = {
        {"Ctrl+N", 57600}, {"Ctrl+O", 57601}, {"Ctrl+S", 57603}, {"Ctrl+Z", 57643}, {"Alt+Backspace", 57643},
        {"Ctrl+X", 57635}, {"Shift+Del", 57635}, {"Ctrl+C", 57634}, {"Ctrl+Ins", 57634}, {"Ctrl+V", 57637},
        {"Shift+Ins", 57637}, {"F6", 57680}, {"Shift+F6", 57681}, {"Ctrl+Q", 57665},
    };
    // The table holds exactly 14 entries and each of the 14 distinct pairs must be found in it.
    // Together these rule out any extra or changed entry, whatever the order.
    ASSERT_EQ(table->entryCount, std::size(expected));
    for (const auto& e : expected) {
        // PortableText parses the English key names "Del", "Ins" and "Backspace" the same way on
        // every platform.
        const QKeySequence wanted = QKeySequence::fromString(QString::fromLatin1(e.key), QKeySequence::PortableText);
        bool found = false;
        for (std::size_t i = 0; i < table->entryCount; ++i)
            found = found || (QKeySequence(table->entries[i].key) == wanted && table->entries[i].command == e.command);
        EXPECT_TRUE(found) << e.key;
    }
    // Id 151 has a menu but no accelerator table.
    EXPECT_EQ(FindAccelerators(151), nullptr);
}

} // namespace
