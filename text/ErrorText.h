#pragma once

// The one way a failure becomes the text the user reads. The program's own messages and paths
// are UTF-8; a failure whose text is not valid UTF-8 carries a server's or a letter's own words,
// which are read as Windows-1251. The result is always UTF-8.

#include <exception>
#include <string>
#include <string_view>

namespace velmorant {

// The text shown for a failure's what(), in UTF-8.
std::string ErrorText(std::string_view what);
std::string ErrorText(const std::exception& failure);

} // namespace velmorant
