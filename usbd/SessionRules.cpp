// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/SessionRules.h"

#include "driver/control_interface.h"
#include "usbd/Utf8Text.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

namespace usbd {

namespace {

// Longer udev texts are not matched on: a rule on a cut text would match
// another device or none.
constexpr std::size_t kMaxUdevTextBytes = 256;
constexpr char32_t kReplacementCharacter = 0xFFFD;

// How a condition compares a property: as a whole, by its start, or by a
// piece anywhere in it. The piece is always plain text of
// [A-Za-z0-9_.:-, ], so that it needs no escaping inside a glob or a regex.
enum class ECompare { Equals, StartsWith, Contains };

struct SCondition {
    std::string key;
    ECompare compare = ECompare::Equals;
    std::string value;
};

// A rule matches an object when all conditions of one of its alternatives hold.
struct SRule {
    std::vector<std::vector<SCondition>> alternatives;
    std::vector<std::pair<std::string, std::variant<std::string, std::int32_t>>> properties;
};

// `text` as well-formed UTF-8: each byte that starts no valid sequence
// becomes U+FFFD. Property values reach programs that expect UTF-8 (JSON
// dumps, desktop mixers), and both rule formats then name a device alike.
std::string WellFormed(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        if (const auto decoded = DecodeUtf8(text)) {
            out.append(text.substr(0, decoded->second));
            text.remove_prefix(decoded->second);
        } else {
            AppendUtf8(out, kReplacementCharacter);
            text.remove_prefix(1);
        }
    }
    return out;
}

// The session manager turns ':' in the names it makes for nodes into a
// space (JACK programs show "<node>:<port>"); names from the rules get the same.
std::string WithoutColons(std::string text)
{
    std::replace(text.begin(), text.end(), ':', ' ');
    return text;
}

// The session manager's own spelling of a name part: every byte outside
// [A-Za-z0-9_.-] becomes '_'. Empty for an overlong text.
std::string SessionManagerName(std::string_view text)
{
    if (text.size() > kMaxUdevTextBytes)
        return {};
    std::string name(text);
    for (char& c : name) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '_' || c == '-' || c == '.';
        if (!kept)
            c = '_';
    }
    return name;
}

bool IsPlainPathText(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.' || c == ':';
    });
}

// The USB path the kernel writes into a USB sound card's long name
// ("… at usb-0000:00:14.0-2.3, high speed"), from udev's ID_PATH
// ("pci-0000:00:14.0-usb-0:2.3:1.0"): the host controller's device name,
// then the ports. Nothing when the path is not of that form.
std::optional<std::string> KernelUsbPath(std::string_view idPath)
{
    if (idPath.size() > kMaxUdevTextBytes)
        return std::nullopt;
    constexpr std::string_view kUsb = "-usb-0:";
    const std::size_t usb = idPath.rfind(kUsb);
    if (usb == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = idPath.substr(0, usb);
    const std::string_view interface = idPath.substr(usb + kUsb.size());
    const std::string_view ports = interface.substr(0, interface.find(':'));
    std::optional<std::string_view> controller;
    for (const std::string_view kind : {"pci-", "platform-"}) {
        for (std::size_t at = host.find(kind); at != std::string_view::npos; at = host.find(kind, at + 1)) {
            if (at == 0 || host[at - 1] == '-') {
                const std::string_view name = host.substr(at + kind.size());
                if (!controller || name.size() < controller->size())
                    controller = name;
            }
        }
    }
    if (!controller || !IsPlainPathText(*controller) || !IsPlainPathText(ports) ||
        ports.find(':') != std::string_view::npos)
        return std::nullopt;
    return "usb-" + std::string(*controller) + "-" + std::string(ports);
}

std::string HexId(std::uint16_t id)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(id));
    return text;
}

// A device is known by its serial when it has one that no other served
// device with the same ids shares; otherwise by where it is plugged in.
bool KnownBySerial(const SSessionDevice& device, const std::vector<SSessionDevice>& devices)
{
    if (device.usbSerial.empty() || device.udevSerial.empty() || device.udevSerial.size() > kMaxUdevTextBytes)
        return false;
    const auto twins = std::count_if(devices.begin(), devices.end(), [&](const SSessionDevice& other) {
        return other.vendorId == device.vendorId && other.productId == device.productId &&
               other.usbSerial == device.usbSerial;
    });
    return twins == 1;
}

// Nodes carry none of the card's udev properties, only what the session
// manager derives from them: a card known by its serial has nodes named
// "alsa_input.<ID_ID>.<profile>" and "alsa_output.…"; twins' node names
// depend on which came first, so theirs are found by the USB path in the
// card's long name instead.
std::vector<std::vector<SCondition>> NodeMatches(const SSessionDevice& device, bool bySerial)
{
    if (bySerial) {
        const std::string base =
            SessionManagerName(device.busId.empty() ? std::string_view(device.busPath) : device.busId);
        if (base.empty())
            return {};
        return {{{"node.name", ECompare::StartsWith, "alsa_input." + base + "."}},
                {{"node.name", ECompare::StartsWith, "alsa_output." + base + "."}}};
    }
    const std::optional<std::string> path = KernelUsbPath(device.busPath);
    if (!path)
        return {};
    return {{{"api.alsa.card.longname", ECompare::Contains, " at " + *path + ", "}}};
}

std::vector<SRule> Rules(const std::vector<SSessionDevice>& devices)
{
    std::vector<const SSessionDevice*> ranked;
    for (const SSessionDevice& device : devices)
        ranked.push_back(&device);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const SSessionDevice* a, const SSessionDevice* b) { return a->ranking < b->ranking; });
    if (ranked.size() > zav::kMaxDevices)
        ranked.resize(zav::kMaxDevices);

    std::vector<SRule> rules;
    std::int32_t priority = kTopSessionPriority;
    for (const SSessionDevice* device : ranked) {
        const bool bySerial = KnownBySerial(*device, devices);
        const std::string name = WellFormed(device->name);
        if (!name.empty()) {
            SRule rule;
            if (bySerial) {
                rule.alternatives = {{{"device.serial", ECompare::Equals, device->udevSerial},
                                      {"device.vendor.id", ECompare::Equals, HexId(device->vendorId)},
                                      {"device.product.id", ECompare::Equals, HexId(device->productId)}}};
            } else if (!device->busPath.empty() && device->busPath.size() <= kMaxUdevTextBytes) {
                rule.alternatives = {{{"device.bus-path", ECompare::Equals, device->busPath}}};
            }
            rule.properties = {{"device.description", name}, {"device.nick", name}};
            if (!rule.alternatives.empty())
                rules.push_back(std::move(rule));
        }
        SRule nodes;
        nodes.alternatives = NodeMatches(*device, bySerial);
        if (!name.empty())
            nodes.properties = {{"node.description", WithoutColons(name)}, {"node.nick", WithoutColons(name)}};
        nodes.properties.emplace_back("priority.session", priority);
        nodes.properties.emplace_back("priority.driver", priority);
        if (!nodes.alternatives.empty())
            rules.push_back(std::move(nodes));
        priority -= kSessionPriorityStep;
    }
    return rules;
}

// A Lua string literal: printable ASCII but quotes and backslashes as they
// are, every other byte as a three-digit decimal escape, so that no byte can
// end the literal, start a comment or a line.
std::string LuaString(std::string_view text)
{
    std::string literal = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            literal.push_back(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03u", static_cast<unsigned>(byte));
            literal.append(escaped);
        }
    }
    return literal + "\"";
}

// Code points written as \u escapes in SPA-JSON besides control characters:
// those that reorder or break the text a reader of the file sees.
bool IsInvisibleFormatting(char32_t codePoint)
{
    return (codePoint >= 0x200E && codePoint <= 0x200F) || (codePoint >= 0x2028 && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069) || codePoint == 0xFEFF;
}

// A SPA-JSON string literal of well-formed UTF-8 text: quotes and
// backslashes escaped, control and formatting characters as \uXXXX.
std::string JsonString(std::string_view text)
{
    std::string literal = "\"";
    while (!text.empty()) {
        const auto [codePoint, length] = DecodeUtf8(text).value_or(std::make_pair(kReplacementCharacter, std::size_t(1)));
        if (codePoint == '"' || codePoint == '\\') {
            literal.push_back('\\');
            literal.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x20 || codePoint == 0x7F || IsInvisibleFormatting(codePoint)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(codePoint));
            literal.append(escaped);
        } else {
            AppendUtf8(literal, codePoint);
        }
        text.remove_prefix(length);
    }
    return literal + "\"";
}

std::string LuaCondition(const SCondition& condition)
{
    switch (condition.compare) {
    case ECompare::StartsWith:
        return "{ " + LuaString(condition.key) + ", \"matches\", " + LuaString(condition.value + "*") + " }";
    case ECompare::Contains:
        return "{ " + LuaString(condition.key) + ", \"matches\", " + LuaString("*" + condition.value + "*") + " }";
    case ECompare::Equals:
        break;
    }
    return "{ " + LuaString(condition.key) + ", \"equals\", " + LuaString(condition.value) + " }";
}

// The plain text of a condition as a regular expression: only '.' of its
// characters has a meaning there.
std::string RegexOf(std::string_view plain)
{
    std::string regex;
    for (const char c : plain) {
        if (c == '.')
            regex.push_back('\\');
        regex.push_back(c);
    }
    return regex;
}

// Nothing for an exact value that is not well-formed UTF-8 (a SPA-JSON file
// cannot hold it) or that starts with '~' (the session manager would take it
// for a regular expression, and an exact match of arbitrary text cannot be
// spelt in every regex dialect it may use).
std::optional<std::string> JsonCondition(const SCondition& condition)
{
    switch (condition.compare) {
    case ECompare::StartsWith:
        return JsonString(condition.key) + " = " + JsonString("~^" + RegexOf(condition.value));
    case ECompare::Contains:
        return JsonString(condition.key) + " = " + JsonString("~" + RegexOf(condition.value));
    case ECompare::Equals:
        break;
    }
    if ((!condition.value.empty() && condition.value[0] == '~') || WellFormed(condition.value) != condition.value)
        return std::nullopt;
    return JsonString(condition.key) + " = " + JsonString(condition.value);
}

template <typename Literal>
std::string Value(const std::variant<std::string, std::int32_t>& value, Literal literal)
{
    if (const auto* number = std::get_if<std::int32_t>(&value))
        return std::to_string(*number);
    return literal(std::get<std::string>(value));
}

} // namespace

std::string SessionRulesLua(const std::vector<SSessionDevice>& devices)
{
    std::string text = "-- Device names and priorities kept by merlox-usbd, which rewrites this file.\n"
                       "-- WirePlumber applies them to the devices it creates after its next start.\n";
    for (const SRule& rule : Rules(devices)) {
        text += "table.insert(alsa_monitor.rules, {\n  matches = {\n";
        for (const auto& alternative : rule.alternatives) {
            text += "    {\n";
            for (const SCondition& condition : alternative)
                text += "      " + LuaCondition(condition) + ",\n";
            text += "    },\n";
        }
        text += "  },\n  apply_properties = {\n";
        for (const auto& [key, value] : rule.properties)
            text += "    [" + LuaString(key) + "] = " + Value(value, LuaString) + ",\n";
        text += "  },\n})\n";
    }
    return text;
}

std::string SessionRulesSpaJson(const std::vector<SSessionDevice>& devices)
{
    std::string text = "# Device names and priorities kept by merlox-usbd, which rewrites this file.\n"
                       "# WirePlumber applies them to the devices it creates after its next start.\n"
                       "monitor.alsa.rules = [\n";
    for (const SRule& rule : Rules(devices)) {
        std::string matches;
        for (const auto& alternative : rule.alternatives) {
            std::string conditions;
            for (const SCondition& condition : alternative) {
                const std::optional<std::string> written = JsonCondition(condition);
                if (!written) {
                    conditions.clear();
                    break;
                }
                conditions += "        " + *written + "\n";
            }
            if (!conditions.empty())
                matches += "      {\n" + conditions + "      }\n";
        }
        if (matches.empty())
            continue;
        text += "  {\n    matches = [\n" + matches + "    ]\n    actions = {\n      update-props = {\n";
        for (const auto& [key, value] : rule.properties)
            text += "        " + JsonString(key) + " = " + Value(value, JsonString) + "\n";
        text += "      }\n    }\n  }\n";
    }
    return text + "]\n";
}

} // namespace usbd
