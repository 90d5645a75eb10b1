// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/TextLine.h"

#include "service/Utf8.h"

namespace svc {

std::string OneLine(std::string_view text)
{
    std::string line(text);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return line;
}

std::string Excerpt(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    return std::string(WithoutCutCharacter(text.substr(0, maxBytes))) + "...";
}

} // namespace svc
