// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/StreamFile.h"

#include "usbd/Rates.h"

#include <algorithm>
#include <charconv>

namespace usbd {

namespace {

// Kernel names are short upper-case words (channel positions up to 4 bytes,
// sample formats up to 18, "IEC958_SUBFRAME_LE"); the bounds keep a hostile
// line from growing a field.
constexpr std::size_t kMaxPositionBytes = 15;
// kMaxFormatNameBytes bounds one word. kMaxFormatBytes bounds the joined line, and once it would
// be reached the whole format is dropped.
constexpr std::size_t kMaxFormatNameBytes = 31;
constexpr std::size_t kMaxFormatBytes = 256;
// An endpoint address keeps the number in its low four bits and the direction in bit 7. For
// example, 0x86 is endpoint 6 IN. Bits 4 to 6 must be clear, as TakeEndpoint checks.
constexpr std::uint32_t kEndpointNumberMask = 0x0F;
constexpr std::uint32_t kEndpointDirectionIn = 0x80;

bool IsSpace(char c)
{
    // '\r' counts as space so lines ending in CRLF trim cleanly. '\n' never reaches here because
    // ParseStreamFile splits on it.
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Removes the prefix only on a match and leaves text unchanged otherwise, so callers can try the
// next prefix on the same text.
bool Consume(std::string_view& text, std::string_view prefix)
{
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

// Decimal or (base 16) hexadecimal digits at the start of `text`, taken off it.
std::optional<std::uint32_t> TakeNumber(std::string_view& text, int base = 10)
{
    std::uint32_t value = 0;
    // from_chars takes no sign and no "0x", and reports out_of_range for values beyond 32 bits. So
    // "5000000000" is refused rather than wrapped, and a leading '-' gives nothing.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// `text` as a whole is one decimal number.
std::optional<std::uint32_t> WholeNumber(std::string_view text)
{
    // Anything left after the digits refuses the whole text: "48000 Hz" is not a whole number.
    const std::optional<std::uint32_t> value = TakeNumber(text);
    return text.empty() ? value : std::nullopt;
}

std::optional<std::uint32_t> InBounds(std::optional<std::uint32_t> value, std::uint32_t low, std::uint32_t high)
{
    // An empty input passes through as empty; a value outside low..high, inclusive, becomes empty.
    return value && *value >= low && *value <= high ? value : std::nullopt;
}

std::optional<std::uint32_t> Rate(std::optional<std::uint32_t> value)
{
    return InBounds(value, kMinStreamRate, kMaxStreamRate);
}

// Only ASCII letters, digits and '_' are accepted. Any other byte, including UTF-8 text and "--",
// makes the word not a name.
bool IsName(std::string_view word, std::size_t maxBytes)
{
    return !word.empty() && word.size() <= maxBytes && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

template <typename Visit>
void ForEachWord(std::string_view text, Visit visit)
{
    while (true) {
        text = Trim(text);
        if (text.empty())
            return;
        // find gives npos for a missing separator, so min picks the other separator, or npos when
        // there is neither. substr(0, npos) then takes the rest, and remove_prefix(min(end, size))
        // empties the text to end the loop.
        const std::size_t end = std::min(text.find(' '), text.find('\t'));
        visit(text.substr(0, end));
        text.remove_prefix(std::min(end, text.size()));
    }
}

// "IN" (true) or "OUT" (false).
std::optional<bool> Direction(std::string_view text)
{
    if (text == "IN")
        return true;
    if (text == "OUT")
        return false;
    return std::nullopt;
}

// "0x86 (6 IN)" (the address, then number and direction again) or the older
// "6 IN"; `text` keeps what follows.
std::optional<SEndpoint> TakeEndpoint(std::string_view& text)
{
    std::string_view rest = text;
    std::optional<std::uint32_t> address;
    // Current layout: "0x86 (6 IN)" gives address 0x86, then number 6 and direction IN inside the
    // parentheses. Any set bit outside 0x8F refuses the endpoint.
    if (Consume(rest, "0x")) {
        address = InBounds(TakeNumber(rest, 16), 0, 0xFF);
        if (!address || (*address & ~(kEndpointNumberMask | kEndpointDirectionIn)) != 0 || !Consume(rest, " ("))
            return std::nullopt;
    }
    const std::optional<std::uint32_t> number = InBounds(TakeNumber(rest), 0, kEndpointNumberMask);
    if (!number || !Consume(rest, " "))
        return std::nullopt;
    // In the current layout the direction ends at ')', which is consumed too. In the older layout
    // it ends at the next space or the end of the text, leaving for example " (ASYNC)" to the
    // caller.
    const std::size_t end = address ? rest.find(')') : std::min(rest.find(' '), rest.size());
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::optional<bool> in = Direction(rest.substr(0, end));
    rest.remove_prefix(end + (address ? 1 : 0));
    if (!in)
        return std::nullopt;
    // The parenthesised number and direction must agree with the address. "0x86 (5 IN)" and "0x86
    // (6 OUT)" are refused, since 0x86 & 0x0F is 6 and bit 7 is set.
    if (address && (*number != (*address & kEndpointNumberMask) || *in != ((*address & kEndpointDirectionIn) != 0)))
        return std::nullopt;
    // The caller's text advances only on success; any refusal leaves it as it was.
    text = rest;
    return SEndpoint {*number, *in};
}

ESyncType SyncType(std::string_view text)
{
    if (text == "(NONE)")
        return ESyncType::kNone;
    if (text == "(ASYNC)")
        return ESyncType::kAsync;
    if (text == "(ADAPTIVE)")
        return ESyncType::kAdaptive;
    if (text == "(SYNC)")
        return ESyncType::kSync;
    return ESyncType::kUnknown;
}

void ParseDataEndpoint(std::string_view text, SAltset& altset)
{
    altset.dataEndpoint = TakeEndpoint(text);
    // Whatever follows the endpoint must, once trimmed, be exactly one of the four tags. "(ASYNC)
    // x" gives kUnknown, and so does a refused endpoint.
    altset.syncType = altset.dataEndpoint ? SyncType(Trim(text)) : ESyncType::kUnknown;
}

void ParseSyncEndpoint(std::string_view text, SAltset& altset)
{
    altset.syncEndpoint = TakeEndpoint(text);
    // Any text after the sync endpoint refuses it whole, rather than keeping a partly read line.
    if (!Trim(text).empty())
        altset.syncEndpoint.reset();
}

void ParseRates(std::string_view text, SAltset& altset)
{
    // Both are cleared first, so a second `Rates:` line in one altset replaces the first instead
    // of adding to it.
    altset.rates.clear();
    altset.continuousRates.reset();
    std::string_view range = text;
    const std::optional<std::uint32_t> low = Rate(TakeNumber(range));
    // "44100 - 96000 (continuous)" gives the range 44100..96000. Once " - " is seen, any bad or
    // reversed part leaves both the range and the list empty rather than falling back to a list.
    if (low && Consume(range, " - ")) {
        const std::optional<std::uint32_t> high = Rate(TakeNumber(range));
        if (high && *low <= *high && range == " (continuous)")
            altset.continuousRates = SRateRange {*low, *high};
        return;
    }
    // Comma list: each entry is parsed separately and skipped if it is not a whole in-bounds
    // number. "48000, 44100, 48000" ends as {44100, 48000}. The cap counts entries before
    // duplicates are removed.
    while (!text.empty() && altset.rates.size() < kMaxAltsetRates) {
        const std::size_t comma = std::min(text.find(','), text.size());
        if (const std::optional<std::uint32_t> rate = Rate(WholeNumber(Trim(text.substr(0, comma)))))
            altset.rates.push_back(*rate);
        text.remove_prefix(std::min(comma + 1, text.size()));
    }
    std::sort(altset.rates.begin(), altset.rates.end());
    altset.rates.erase(std::unique(altset.rates.begin(), altset.rates.end()), altset.rates.end());
}

void ParseFormat(std::string_view text, SAltset& altset)
{
    std::string format;
    bool plain = true;
    ForEachWord(text, [&](std::string_view word) {
        // Once one word fails, plain stays false for the rest, so a bad word empties the whole
        // format instead of keeping the names before it. "S16_LE  S24_3LE" is joined with single
        // spaces.
        plain = plain && IsName(word, kMaxFormatNameBytes) && format.size() + word.size() < kMaxFormatBytes;
        if (plain)
            format.append(format.empty() ? "" : " ").append(word);
    });
    altset.format = plain ? format : std::string();
}

void ParseChannelMap(std::string_view text, SAltset& altset)
{
    altset.channelMap.clear();
    ForEachWord(text, [&](std::string_view word) {
        if (altset.channelMap.size() < kMaxChannelMapEntries)
            altset.channelMap.emplace_back(IsName(word, kMaxPositionBytes) ? word : std::string_view());
    });
}

void ParseImplicitFeedback(std::string_view text, SAltset& altset)
{
    // Only the exact word "Yes" sets it; anything else clears it.
    altset.implicitFeedback = text == "Yes";
}

// The file line by line: each line belongs to the section of the last
// direction heading, and an altset's lines to the last `Interface N`.
class CStreamFileParser {
public:
    // Holds a reference to `file`, which must outlive the parser; m_direction points into it.
    explicit CStreamFileParser(SStreamFile& file) : m_file(file) {}

    void Line(std::string_view line)
    {
        // A heading marks its direction present even when nothing follows. A repeated heading
        // returns to the same direction, and its altsets are appended.
        if (line == "Playback:" || line == "Capture:") {
            m_direction = line == "Playback:" ? &m_file.playback : &m_file.capture;
            m_direction->present = true;
            m_inAltset = false;
        } else if (m_direction) {
            // Lines before the first heading belong to no section and are dropped.
            SectionLine(line, *m_direction);
        }
    }

private:
    void SectionLine(std::string_view line, SStreamDirectionInfo& direction)
    {
        // "Interface = " is tried before "Interface ", which would also match it. Otherwise the
        // running state's interface line would open a new altset.
        if (Consume(line, "Status: ")) {
            Status(line, direction);
        } else if (Consume(line, "Interface = ")) {
            // Running-state lines are used only after `Status: Running` created `running`; under
            // Stop or no status they are ignored.
            if (direction.running)
                direction.running->interfaceNumber = WholeNumber(line).value_or(0);
        } else if (Consume(line, "Altset = ")) {
            if (direction.running)
                direction.running->altset = WholeNumber(line).value_or(0);
        } else if (Consume(line, "Momentary freq = ")) {
            if (direction.running) {
                const std::optional<std::uint32_t> hz = Rate(TakeNumber(line));
                // Both an in-bounds number and the " Hz" suffix are needed. Otherwise the
                // frequency stays 0, meaning not given.
                direction.running->momentaryFreqHz = hz && Consume(line, " Hz") ? *hz : 0;
            }
        } else if (Consume(line, "Interface ")) {
            const std::optional<std::uint32_t> interfaceNumber = WholeNumber(line);
            // A bad or surplus `Interface` line also closes the previous altset, so the lines
            // after it are dropped rather than credited to the wrong altset.
            m_inAltset = interfaceNumber && direction.altsets.size() < kMaxAltsets;
            if (m_inAltset)
                direction.altsets.emplace_back().interfaceNumber = *interfaceNumber;
        } else if (m_inAltset) {
            AltsetLine(line, direction.altsets.back());
        }
    }

    static void Status(std::string_view word, SStreamDirectionInfo& direction)
    {
        // Every `Status:` line starts over, so fields from an earlier Running block never survive
        // a later status.
        direction.running.reset();
        direction.status = EStreamStatus::kUnknown;
        if (word == "Stop") {
            direction.status = EStreamStatus::kStop;
        } else if (word == "Running") {
            direction.status = EStreamStatus::kRunning;
            direction.running = SRunningState {};
        }
    }

    static void AltsetLine(std::string_view line, SAltset& altset)
    {
        // "Format:" and "Channel map:" are matched without a trailing space; ForEachWord trims
        // whatever spacing follows.
        if (Consume(line, "Altset "))
            altset.altset = WholeNumber(line).value_or(0);
        else if (Consume(line, "Format:"))
            ParseFormat(line, altset);
        else if (Consume(line, "Channels: "))
            altset.channels = InBounds(WholeNumber(line), 1, kMaxAltsetChannels).value_or(0);
        else if (Consume(line, "Endpoint: "))
            ParseDataEndpoint(line, altset);
        else if (Consume(line, "Rates: "))
            ParseRates(line, altset);
        else if (Consume(line, "Channel map:"))
            ParseChannelMap(line, altset);
        else if (Consume(line, "Sync Endpoint: "))
            ParseSyncEndpoint(line, altset);
        else if (Consume(line, "Implicit Feedback Mode: "))
            ParseImplicitFeedback(line, altset);
    }

    SStreamFile& m_file;
    // Stays null until the first heading, which is what makes SectionLine skip leading lines.
    SStreamDirectionInfo* m_direction = nullptr; // the section being read: a member of m_file
    bool m_inAltset = false;                     // lines go to m_direction's last altset
};

} // namespace

SStreamFile ParseStreamFile(std::string_view text)
{
    SStreamFile file;
    // The size is checked before any parsing: one byte over gives kTooLarge with both directions
    // empty.
    if (text.size() > kMaxStreamFileBytes) {
        file.error = EStreamFileError::kTooLarge;
        return file;
    }
    CStreamFileParser parser(file);
    // Each pass hands over one complete line without its '\n'. A tail with no newline is never
    // passed to Line.
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        parser.Line(Trim(text.substr(0, end)));
        text.remove_prefix(end + 1);
    }
    if (!file.playback.present && !file.capture.present)
        file.error = EStreamFileError::kNoStream;
    return file;
}

const SAltset* WidestAltset(const SStreamDirectionInfo& direction)
{
    const SAltset* widest = nullptr;
    for (const SAltset& altset : direction.altsets) {
        // The comparison is strict, so the first of equally wide altsets wins; altsets with 0
        // channels never qualify.
        if (altset.channels > 0 && (!widest || altset.channels > widest->channels))
            widest = &altset;
    }
    return widest;
}

const SAltset* AltsetInUse(const SStreamDirectionInfo& direction)
{
    if (direction.altsets.empty())
        return nullptr;
    // When the running state names an altset that is not listed, the first altset is used as if
    // nothing ran.
    if (direction.running) {
        for (const SAltset& altset : direction.altsets) {
            if (altset.interfaceNumber == direction.running->interfaceNumber &&
                altset.altset == direction.running->altset)
                return &altset;
        }
    }
    return &direction.altsets.front();
}

std::vector<std::uint32_t> SupportedRates(const SStreamDirectionInfo& direction)
{
    // Listed rates and the rates StandardRatesIn gives for each continuous range are merged, then
    // sorted and de-duplicated across altsets.
    std::vector<std::uint32_t> rates;
    for (const SAltset& altset : direction.altsets) {
        rates.insert(rates.end(), altset.rates.begin(), altset.rates.end());
        if (altset.continuousRates) {
            const std::vector<std::uint32_t> inside =
                StandardRatesIn(altset.continuousRates->low, altset.continuousRates->high);
            rates.insert(rates.end(), inside.begin(), inside.end());
        }
    }
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    return rates;
}

} // namespace usbd
