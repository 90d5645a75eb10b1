/*
 * Copies the text, turning each byte below 0x20 and DEL into '?'.
 */
#include "sim/TextLine.h"

namespace sim {

std::string OneLine(std::string_view text)
{
    std::string line(text);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return line;
}

} // namespace sim
