#pragma once

// Windows-1251 byte strings (the program's texts and data files) to and from UTF-8 (file names,
// workbook cells), through the lossless table of Windows1251.h.

#include <string>
#include <string_view>

namespace velmorant {

std::string Windows1251ToUtf8(std::string_view windows1251);

// Characters the code page has no byte for, and bytes that are not valid UTF-8, become "?".
std::string Utf8ToWindows1251(std::string_view utf8);

} // namespace velmorant
