#pragma once

#include <string_view>

namespace velmorant {

// The text without its leading and trailing characters of codes 0 to 32 (blanks and control
// characters), the trimming every data file and field check of the program uses.
std::string_view Trim(std::string_view text);

} // namespace velmorant
