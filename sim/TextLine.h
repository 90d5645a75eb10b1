// Messages for stderr stay on one line whatever text they quote.
#pragma once

#include <string>
#include <string_view>

namespace sim {

// `text` with every control character (a newline above all) shown as '?'.
std::string OneLine(std::string_view text);

} // namespace sim
