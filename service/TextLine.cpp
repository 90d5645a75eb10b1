// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/TextLine.h"

#include "platform/TerminalText.h"
#include "service/Utf8.h"

namespace svc {

std::string OneLine(std::string_view text)
{
    return plat::EscapeTerminalText(text);
}

std::string Excerpt(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    // The result may be shorter than maxBytes when a cut character is dropped; for example, 70
    // ASCII bytes at 64 give 64 bytes plus "...".
    return std::string(WithoutCutCharacter(text.substr(0, maxBytes))) + "...";
}

} // namespace svc
