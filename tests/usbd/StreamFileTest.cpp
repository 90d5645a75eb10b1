// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's stream files: recordings of real interfaces in both kernel
// layouts, and the texts a broken or hostile source gives.
#include "usbd/ChannelNames.h"
#include "usbd/StreamFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using usbd::EStreamDirection;
using usbd::EStreamFileError;
using usbd::EStreamStatus;
using usbd::ESyncType;
using usbd::ParseStreamFile;
using usbd::SAltset;
using usbd::SStreamDirectionInfo;
using usbd::SStreamFile;

// Short names for the two directions, used by the table-driven cases below.
constexpr auto kPlayback = EStreamDirection::kPlayback;
constexpr auto kCapture = EStreamDirection::kCapture;

// Reads a recorded stream file in binary, so CR bytes and any other bytes reach the parser
// unchanged. The check on the file stream fails the test when the recording cannot be opened.
std::string Recording(const std::string& name)
{
    std::ifstream file(std::string(MERLOX_USBD_RECORDINGS) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_TRUE(file.good()) << name;
    return text.str();
}

// An empty word is shown as "<>" so that a dropped or invalid entry stays visible. For example,
// {"FL", "", "FR"} becomes "FL <> FR".
std::string Joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + (word.empty() ? std::string("<>") : word);
    return text;
}

std::string Joined(const std::vector<std::uint32_t>& numbers)
{
    std::string text;
    for (const std::uint32_t number : numbers)
        text += (text.empty() ? "" : " ") + std::to_string(number);
    return text;
}

// A direction at a glance: status, measured rate, altsets, and what the
// service takes from it.
std::string Summary(const SStreamDirectionInfo& direction)
{
    // For example, "running 48000Hz, 1 altsets", or "absent" when the direction has no section in
    // the file.
    if (!direction.present)
        return "absent";
    // Any status other than running or stop is shown as "unknown".
    const char* status = direction.status == EStreamStatus::kRunning ? "running"
                         : direction.status == EStreamStatus::kStop  ? "stop"
                                                                     : "unknown";
    std::string text = status;
    // The measured rate appears only when the direction carries running details.
    if (direction.running)
        text += " " + std::to_string(direction.running->momentaryFreqHz) + "Hz";
    text += ", " + std::to_string(direction.altsets.size()) + " altsets";
    return text;
}

TEST(UsbdStreamFile, RecordingsReadDirectionByDirection)
{
    const struct {
        const char* file;
        const char* playback;
        const char* capture;
    } cases[] = {
        {"onboard-playback-running-adaptive.txt", "running 48000Hz, 1 altsets", "absent"},
        {"interface-2x2-implicit-feedback-stopped.txt", "stop, 3 altsets", "stop, 3 altsets"},
        {"dac-running-explicit-feedback-old-kernel.txt", "running 44105Hz, 1 altsets", "absent"},
        {"capture-4ch-fl-fr-fc-lfe.txt", "stop, 1 altsets", "running 48000Hz, 1 altsets"},
        {"continuous-range-full-speed.txt", "stop, 1 altsets", "absent"},
        {"interface-8x8-altsets.txt", "running 176402Hz, 3 altsets", "stop, 2 altsets"},
        {"headset-16k-mono.txt", "stop, 1 altsets", "stop, 1 altsets"},
        {"interface-18x18-no-channel-map.txt", "stop, 1 altsets", "stop, 1 altsets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const SStreamFile file = ParseStreamFile(Recording(c.file));
        EXPECT_EQ(file.error, EStreamFileError::kNone);
        EXPECT_EQ(Summary(file.playback), c.playback);
        EXPECT_EQ(Summary(file.capture), c.capture);
    }
}

// Data endpoint, its sync type and the sync endpoint, in both kernel layouts.
std::string Endpoints(const SAltset& altset)
{
    // Formats an endpoint as its number and direction, such as "6 IN", or as "none" when it is not
    // set.
    const auto endpoint = [](const std::optional<usbd::SEndpoint>& e) {
        return e ? std::to_string(e->number) + (e->in ? " IN" : " OUT") : std::string("none");
    };
    // The names follow ESyncType's values in order, and "?" stands for value 0. The summary for an
    // endpoint whose sync type could not be read therefore shows "?".
    const char* sync[] = {"?", "NONE", "ASYNC", "ADAPTIVE", "SYNC"};
    return endpoint(altset.dataEndpoint) + " " + sync[static_cast<int>(altset.syncType)] + ", sync " +
           endpoint(altset.syncEndpoint) + (altset.implicitFeedback ? " implicit" : "");
}

// For example, Numbered("Input", 3) gives "Input 1 Input 2 Input 3", the names expected when the
// kernel gives no channel map.
std::string Numbered(const char* word, int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (i > 1 ? " " : "") + std::string(word) + " " + std::to_string(i);
    return text;
}

// Per direction: the channels' hardware names (widest altset and its map),
// the rates (union over altsets) and the endpoints of the altset in use.
TEST(UsbdStreamFile, WhatTheServiceTakesFromEachDirection)
{
    const std::string inputs18 = Numbered("Input", 18);
    const std::string outputs18 = Numbered("Output", 18);
    const struct {
        const char* file;
        EStreamDirection direction;
        std::string names;
        const char* rates;
        const char* endpoints;
    } cases[] = {
        {"onboard-playback-running-adaptive.txt", kPlayback, "FL FR", "44100 48000 88200 96000 176400 192000 384000",
         "6 OUT ADAPTIVE, sync none"},
        {"onboard-playback-running-adaptive.txt", kCapture, "", "", "no altset"},
        {"interface-2x2-implicit-feedback-stopped.txt", kPlayback, "FL FR", "44100 48000 88200 96000 176400 192000",
         "7 OUT ASYNC, sync 1 IN implicit"},
        {"interface-2x2-implicit-feedback-stopped.txt", kCapture, "FL FR", "44100 48000 88200 96000 176400 192000",
         "6 IN ASYNC, sync none"},
        // No channel map line in the older kernel's text.
        {"dac-running-explicit-feedback-old-kernel.txt", kPlayback, "Output 1 Output 2",
         "44100 48000 88200 96000 192000", "1 OUT ASYNC, sync none"},
        {"capture-4ch-fl-fr-fc-lfe.txt", kPlayback, "FL FR", "48000", "1 OUT ADAPTIVE, sync none"},
        {"capture-4ch-fl-fr-fc-lfe.txt", kCapture, "FL FR FC LFE", "16000 48000", "2 IN ASYNC, sync none"},
        // A continuous range offers the standard rates inside it.
        {"continuous-range-full-speed.txt", kPlayback, "FL FR", "8000 11025 16000 22050 32000 44100 48000",
         "2 OUT ADAPTIVE, sync none"},
        // The 4-channel altset for the highest rates is not the widest, but
        // playback runs on it, and its endpoints differ from the first altset's.
        {"interface-8x8-altsets.txt", kPlayback, "FL FR FC LFE RL RR FLC FRC",
         "44100 48000 88200 96000 176400 192000", "4 OUT ASYNC, sync 5 IN"},
        {"interface-8x8-altsets.txt", kCapture, "FL FR FC LFE RL RR FLC FRC", "44100 48000 88200 96000 176400 192000",
         "2 IN ASYNC, sync none"},
        {"headset-16k-mono.txt", kPlayback, "MONO", "16000", "1 OUT ADAPTIVE, sync none"},
        {"headset-16k-mono.txt", kCapture, "MONO", "16000", "2 IN ASYNC, sync none"},
        // More channels than the kernel maps: no map line, numbered names.
        {"interface-18x18-no-channel-map.txt", kPlayback, outputs18, "44100 48000 88200 96000",
         "1 OUT ASYNC, sync 1 IN implicit"},
        {"interface-18x18-no-channel-map.txt", kCapture, inputs18, "44100 48000 88200 96000", "1 IN ASYNC, sync none"},
    };
    // Names come from the widest altset, rates from all altsets together, and endpoints from the
    // altset in use. A direction without altsets gives no names, no rates and "no altset".
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.direction == kPlayback ? " playback" : " capture"));
        const SStreamFile file = ParseStreamFile(Recording(c.file));
        const SStreamDirectionInfo& direction = file.Direction(c.direction);
        const SAltset* widest = usbd::WidestAltset(direction);
        EXPECT_EQ(Joined(widest ? usbd::HardwareChannelNames(c.direction, widest->channels, widest->channelMap)
                                : std::vector<std::string>()),
                  c.names);
        EXPECT_EQ(Joined(usbd::SupportedRates(direction)), c.rates);
        const SAltset* inUse = usbd::AltsetInUse(direction);
        EXPECT_EQ(inUse ? Endpoints(*inUse) : "no altset", c.endpoints);
    }
}

TEST(UsbdStreamFile, FieldsOfAnAltset)
{
    // The second of the three playback altsets is checked field by field. The running details
    // point at altset 3, the third one, not at the second.
    const SStreamFile file = ParseStreamFile(Recording("interface-8x8-altsets.txt"));
    ASSERT_EQ(file.playback.altsets.size(), 3u);
    const SAltset& second = file.playback.altsets[1];
    EXPECT_EQ(second.interfaceNumber, 1u);
    EXPECT_EQ(second.altset, 2u);
    EXPECT_EQ(second.format, "S16_LE");
    EXPECT_EQ(second.channels, 8u);
    ASSERT_TRUE(file.playback.running);
    EXPECT_EQ(file.playback.running->interfaceNumber, 1u);
    EXPECT_EQ(file.playback.running->altset, 3u);

    // Runs of spaces between formats collapse to one. An empty list, or a line holding a control
    // sequence, leaves the format empty.
    const struct {
        const char* line;
        const char* format;
    } formats[] = {
        {"Format: S24_3LE", "S24_3LE"},
        {"Format: S16_LE  S24_LE IEC958_SUBFRAME_LE", "S16_LE S24_LE IEC958_SUBFRAME_LE"},
        {"Format:", ""},
        {"Format: S16_LE \x1b[2J", ""},
    };
    for (const auto& c : formats) {
        // A minimal text: a heading, an interface and one format line with no "Altset" line. The
        // interface alone must open an altset for the format to land in.
        const SStreamFile one = ParseStreamFile(std::string("Playback:\n  Interface 1\n    ") + c.line + "\n");
        EXPECT_EQ(one.playback.altsets.at(0).format, c.format) << c.line;
    }

    // A continuous range leaves the list of single rates empty and sets low and high instead.
    const SStreamFile range = ParseStreamFile(Recording("continuous-range-full-speed.txt"));
    const SAltset& continuous = range.playback.altsets.at(0);
    EXPECT_TRUE(continuous.rates.empty());
    ASSERT_TRUE(continuous.continuousRates);
    EXPECT_EQ(continuous.continuousRates->low, 8000u);
    EXPECT_EQ(continuous.continuousRates->high, 48000u);
}

// The mail that quoted the stopped interface indents by three spaces and
// leaves out the blank lines; tabs and CRLF line ends read the same too.
TEST(UsbdStreamFile, IndentationAndLineEndsDoNotMatter)
{
    // Three rewrites of the same recording must parse exactly like the kernel's own text.
    const std::string kernel = Recording("interface-2x2-implicit-feedback-stopped.txt");
    std::string mail;
    std::string tabs;
    std::string crlf;
    std::istringstream lines(kernel);
    for (std::string line; std::getline(lines, line);) {
        // Lines that are blank or only spaces are skipped, so all three rewrites also lose the
        // blank lines.
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos)
            continue;
        // An indent of 2 becomes 3 and an indent of 4 becomes 5; lines at column 0 stay where they
        // are.
        mail += std::string(indent == 0 ? 0 : indent + 1, ' ') + line.substr(indent) + "\n";
        // Every two spaces become one tab, so an indent of 4 becomes two tabs.
        tabs += std::string(indent / 2, '\t') + line.substr(indent) + "\n";
        crlf += line + "\r\n";
    }
    // Records everything that should not depend on layout: status, rates, and each altset's
    // endpoints, format and channel map, for both directions.
    const auto picture = [](const SStreamFile& file) {
        std::string text;
        for (const SStreamDirectionInfo* direction : {&file.playback, &file.capture}) {
            text += Summary(*direction) + ": " + Joined(usbd::SupportedRates(*direction)) + ";";
            for (const SAltset& altset : direction->altsets)
                text += Endpoints(altset) + " " + altset.format + " " + Joined(altset.channelMap) + ";";
        }
        return text;
    };
    const std::string expected = picture(ParseStreamFile(kernel));
    EXPECT_EQ(picture(ParseStreamFile(mail)), expected);
    EXPECT_EQ(picture(ParseStreamFile(tabs)), expected);
    EXPECT_EQ(picture(ParseStreamFile(crlf)), expected);
}

TEST(UsbdStreamFile, OlderLayoutsLinesAreRead)
{
    // The older kernel writes "Interface = 2", "Altset = 1" and "Momentary freq = 96000 Hz" under
    // Status, and gives the endpoint without its address byte.
    const SStreamFile file = ParseStreamFile("Playback:\n"
                                             "  Status: Running\n"
                                             "    Interface = 2\n"
                                             "    Altset = 1\n"
                                             "    URBs = 3 [ 8 8 8 ]\n"
                                             "    Packet Size = 196\n"
                                             "    Momentary freq = 96000 Hz (0xc.0000)\n"
                                             "  Interface 2\n"
                                             "    Altset 1\n"
                                             "    Format: S24_3LE\n"
                                             "    Channels: 2\n"
                                             "    Endpoint: 3 OUT (SYNC)\n"
                                             "    Rates: 96000\n");
    ASSERT_TRUE(file.playback.running);
    EXPECT_EQ(file.playback.running->momentaryFreqHz, 96000u);
    ASSERT_EQ(file.playback.altsets.size(), 1u);
    EXPECT_EQ(Endpoints(file.playback.altsets[0]), "3 OUT SYNC, sync none");
}

// Each case is an altset whose last line is not as the kernel writes it and
// takes the place of a good line: the field it would set is left empty, the
// rest is read.
TEST(UsbdStreamFile, MalformedLinesLeaveTheirFieldEmpty)
{
    // The endpoints of the base text's altset, expected whenever the added line does not touch
    // them.
    const char* good = "6 IN ASYNC, sync none";
    const struct {
        const char* line;
        const char* endpoints;
        const char* rates;
        const char* map;
        std::uint32_t channels;
    } cases[] = {
        {"Sync Endpoint: 0x01 (1 OUT)", "6 IN ASYNC, sync 1 OUT", "48000", "FL FR", 2},
        {"Endpoint: 0x86 (5 IN) (ASYNC)", "none ?, sync none", "48000", "FL FR", 2},   // number disagrees
        {"Endpoint: 0x06 (6 IN) (ASYNC)", "none ?, sync none", "48000", "FL FR", 2},   // direction disagrees
        {"Endpoint: 0x1ff (15 IN) (ASYNC)", "none ?, sync none", "48000", "FL FR", 2}, // not a byte
        {"Endpoint: 0x96 (6 IN) (ASYNC)", "none ?, sync none", "48000", "FL FR", 2},   // reserved bit
        {"Endpoint: 0x86 (6 IN", "none ?, sync none", "48000", "FL FR", 2},
        {"Endpoint: 16 OUT (ASYNC)", "none ?, sync none", "48000", "FL FR", 2},
        {"Endpoint: 6 SIDEWAYS (ASYNC)", "none ?, sync none", "48000", "FL FR", 2},
        {"Endpoint: 0x86 (6 IN) (SOMETIMES)", "6 IN ?, sync none", "48000", "FL FR", 2},
        {"Sync Endpoint: 0x81 (1 IN) trailing", good, "48000", "FL FR", 2},
        {"Rates: 48000, 4294967296, 100, 20000000, -1, 96k, , 44100", good, "44100 48000", "FL FR", 2},
        {"Rates: 96000 - 48000 (continuous)", good, "", "FL FR", 2},
        {"Rates: 48000 - 96000 (contin", good, "", "FL FR", 2},
        {"Rates: 48000 - 96000", good, "", "FL FR", 2},
        {"Channel map: FL \xff\xfe SUPERCALIFRAGILISTIC --", good, "48000", "FL <> <> <>", 2},
        {"Channels: 257", good, "48000", "FL FR", 0},
        {"Channels: 0", good, "48000", "FL FR", 0},
        {"Channels: 99999999999999999999", good, "48000", "FL FR", 0},
        {"Channels: 2x", good, "48000", "FL FR", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The case's line comes last and takes the place of the matching line above. A malformed
        // "Endpoint:" line therefore drops the whole data endpoint and its sync type, instead of
        // keeping the earlier good one.
        const std::string text = std::string("Capture:\n  Status: Stop\n  Interface 1\n    Altset 1\n    Channels: 2\n"
                                             "    Endpoint: 0x86 (6 IN) (ASYNC)\n    Rates: 48000\n"
                                             "    Channel map: FL FR\n    ") +
                                 c.line + "\n";
        const SStreamFile file = ParseStreamFile(text);
        ASSERT_EQ(file.capture.altsets.size(), 1u);
        const SAltset& altset = file.capture.altsets[0];
        EXPECT_EQ(Endpoints(altset), c.endpoints);
        EXPECT_EQ(Joined(usbd::SupportedRates(file.capture)), c.rates);
        EXPECT_EQ(Joined(altset.channelMap), c.map);
        EXPECT_EQ(altset.channels, c.channels);
    }
}

// The parser returns an error, never a partial result, for text with no stream section and for
// text over kMaxStreamFileBytes. A file of exactly that size is still read.
TEST(UsbdStreamFile, TextThatIsNoStreamFileSaysSo)
{
    const std::string recording = Recording("interface-2x2-implicit-feedback-stopped.txt");
    // The array keeps its zero byte. Taking sizeof minus one drops only the terminator, so the
    // parser sees the zero byte at the start.
    static const char garbage[] = "\0\x01\xff garbage\nStatus: Running\n  Interface 1\n";
    const struct {
        std::string text;
        EStreamFileError error;
    } cases[] = {
        {"", EStreamFileError::kNoStream},
        {"\n\n\n", EStreamFileError::kNoStream},
        {std::string(garbage, sizeof garbage - 1), EStreamFileError::kNoStream},
        {"Playback", EStreamFileError::kNoStream},
        // Cut off before the heading's newline.
        {"Example : USB Audio\n\nPlayback:", EStreamFileError::kNoStream},
        {std::string(usbd::kMaxStreamFileBytes + 1, '\n'), EStreamFileError::kTooLarge},
        {recording + std::string(usbd::kMaxStreamFileBytes + 1 - recording.size(), ' '), EStreamFileError::kTooLarge},
        {recording + std::string(usbd::kMaxStreamFileBytes - recording.size(), ' '), EStreamFileError::kNone},
    };
    for (const auto& c : cases) {
        const SStreamFile file = ParseStreamFile(c.text);
        EXPECT_EQ(file.error, c.error) << c.text.size() << " bytes";
        // On any error, neither direction may keep an altset.
        if (c.error != EStreamFileError::kNone) {
            EXPECT_TRUE(file.playback.altsets.empty());
            EXPECT_TRUE(file.capture.altsets.empty());
        }
    }
}

// A read cut short anywhere never shows a number the kernel did not write:
// a cut line is dropped, not read as a shorter number.
TEST(UsbdStreamFile, ACutOffTextKeepsOnlyWholeLines)
{
    // Parses every prefix of the recording, from 0 bytes to the whole file, as a read that stopped
    // at that point.
    const std::string recording = Recording("interface-8x8-altsets.txt");
    const SStreamFile whole = ParseStreamFile(recording);
    for (std::size_t size = 0; size <= recording.size(); ++size) {
        // A string_view prefix gives the parser the first size bytes without copying the recording
        // each time.
        const SStreamFile cut = ParseStreamFile(std::string_view(recording).substr(0, size));
        for (const EStreamDirection direction : {kPlayback, kCapture}) {
            const std::vector<SAltset>& altsets = cut.Direction(direction).altsets;
            const std::vector<SAltset>& wholeAltsets = whole.Direction(direction).altsets;
            ASSERT_LE(altsets.size(), wholeAltsets.size());
            for (std::size_t i = 0; i < altsets.size(); ++i) {
                // Every rate read from a cut text must be one the whole text has for the same
                // altset. A number cut in the middle, such as "4410" from "44100", would fail
                // here.
                for (const std::uint32_t rate : altsets[i].rates) {
                    ASSERT_NE(std::find(wholeAltsets[i].rates.begin(), wholeAltsets[i].rates.end(), rate),
                              wholeAltsets[i].rates.end())
                        << "cut at " << size;
                }
                // A channel count is either missing (0) or the whole text's count, never a
                // shortened number.
                ASSERT_TRUE(altsets[i].channels == 0 || altsets[i].channels == wholeAltsets[i].channels);
            }
        }
        // A momentary rate of 0 counts as not read. Any other value must equal the one in the
        // whole text.
        if (cut.playback.running && cut.playback.running->momentaryFreqHz != 0) {
            ASSERT_EQ(cut.playback.running->momentaryFreqHz, whole.playback.running->momentaryFreqHz);
        }
    }
}

TEST(UsbdStreamFile, CountsAreBounded)
{
    // 100 altsets, numbered 0 to 99, follow on one interface. The rates and channel map lines come
    // after the last one, each with 100 entries.
    std::string text = "Playback:\n  Status: Stop\n";
    for (int i = 0; i < 100; ++i)
        text += "  Interface 1\n    Altset " + std::to_string(i) + "\n    Channels: 2\n";
    text += "    Rates:";
    for (std::uint32_t rate = 10000; rate < 10100; ++rate)
        text += " " + std::to_string(rate) + ",";
    text += "\n    Channel map:";
    for (int i = 0; i < 100; ++i)
        text += " AUX" + std::to_string(i);
    text += "\n";

    const SStreamFile file = ParseStreamFile(text);
    // Only kMaxAltsets altsets are kept, so altsets after that limit are dropped rather than
    // overwriting the ones already kept.
    ASSERT_EQ(file.playback.altsets.size(), usbd::kMaxAltsets);
    EXPECT_EQ(file.playback.altsets.back().altset, usbd::kMaxAltsets - 1);
    // The lines after the last altset kept belong to one left out.
    EXPECT_TRUE(file.playback.altsets.back().rates.empty());

    // Cuts the text just before altset 64, so the long rates and map lines follow altset 63, the
    // last one kept above. They are appended from "    Rates:" to the end.
    const std::string lastKept = text.substr(0, text.find("  Interface 1\n    Altset 64\n")) + text.substr(text.find("    Rates:"));
    const SStreamFile kept = ParseStreamFile(lastKept);
    const SAltset& altset = kept.playback.altsets.back();
    // Rates 10000 to 10099 are given in order, and only the first kMaxAltsetRates are kept. The
    // last one kept is 10000 plus the limit minus one.
    ASSERT_EQ(altset.rates.size(), usbd::kMaxAltsetRates);
    EXPECT_EQ(altset.rates.back(), 10000u + usbd::kMaxAltsetRates - 1);
    // The map is cut to kMaxChannelMapEntries from the front, so entry 3 is still "AUX3".
    ASSERT_EQ(altset.channelMap.size(), usbd::kMaxChannelMapEntries);
    EXPECT_EQ(altset.channelMap[3], "AUX3");
}

} // namespace
