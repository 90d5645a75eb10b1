// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/Identity.h"

#include <charconv>
#include <cstdio>

namespace usbd {

namespace {

// Parses the vendor and product ids that udev and /proc give, and turns an identity into its key
// text and a 32-bit device id. IdentityKey writes the ids as lowercase hex, then the serial and,
// where needed, the path, through AppendEscaped. StableDeviceId hashes that text with FNV-1a, so
// equal keys always give equal ids.
constexpr std::size_t kUsbIdDigits = 4;
constexpr std::uint32_t kFnvOffsetBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The first kMaxIdentityTextBytes of `text`, with every byte that is not
// printable ASCII, and the separators, as %XX: the key stays one printable
// word that no serial can forge a path into.
void AppendEscaped(std::string& key, std::string_view text)
{
    // Text beyond kMaxIdentityTextBytes is ignored, so two serials that differ only after that
    // point give the same key.
    for (const char c : text.substr(0, kMaxIdentityTextBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        // Space, control bytes, bytes of 0x7F and above, and the three separators are escaped. For
        // example, "A:B" becomes "A%3AB".
        if (byte > 0x20 && byte < 0x7F && c != '%' && c != ':' && c != '@') {
            key.push_back(c);
        } else {
            char escaped[4];
            // Four bytes hold "%XX" and its terminator, and %02X of an unsigned char never writes
            // more than two digits.
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned>(byte));
            key.append(escaped);
        }
    }
}

} // namespace

std::optional<std::uint16_t> ParseUdevUsbId(std::string_view text)
{
    if (text.size() != kUsbIdDigits)
        return std::nullopt;
    for (const char c : text) {
        if (!IsHexDigit(c))
            return std::nullopt;
    }
    std::uint16_t id = 0;
    // The length and digits are checked above, so four hex digits always parse and always fit in
    // 16 bits.
    std::from_chars(text.data(), text.data() + text.size(), id, 16);
    return id;
}

std::optional<SUsbIds> ParseProcUsbId(std::string_view text)
{
    // Only one trailing newline, as the file ends, is dropped. Anything else left over makes the
    // four-digit check fail.
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::uint16_t> vendor = ParseUdevUsbId(text.substr(0, colon));
    const std::optional<std::uint16_t> product = ParseUdevUsbId(text.substr(colon + 1));
    if (!vendor || !product)
        return std::nullopt;
    return SUsbIds {*vendor, *product};
}

std::string IdentityKey(const SUsbIdentity& identity, bool serialShared)
{
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x:", static_cast<unsigned>(identity.ids.vendorId),
                  static_cast<unsigned>(identity.ids.productId));
    std::string key = ids;
    AppendEscaped(key, identity.serial);
    // append returns the key, so the '@' goes in before the escaped path. An empty serial gives
    // "vvvv:pppp:@PATH".
    if (identity.serial.empty() || serialShared)
        AppendEscaped(key.append("@"), identity.path);
    return key;
}

std::uint32_t StableDeviceId(const SUsbIdentity& identity, bool serialShared)
{
    std::uint32_t hash = kFnvOffsetBasis;
    for (const char c : IdentityKey(identity, serialShared)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnvPrime;
    }
    // The mark is OR-ed in after hashing, so the top bit is set whatever the hash was.
    return hash | kDeviceIdMark;
}

} // namespace usbd
