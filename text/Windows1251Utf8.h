#pragma once

// Windows-1251 byte strings (the program's texts and data files) to and from UTF-8 (file names,
// workbook cells), through the lossless table of Windows1251.h.

#include <string>
#include <string_view>

namespace velmorant {

std::string Windows1251ToUtf8(std::string_view windows1251);

// Characters the code page has no byte for, and bytes that are not valid UTF-8, become "?".
std::string Utf8ToWindows1251(std::string_view utf8);

// For the program's Windows-1251 files: a character the code page has no byte for becomes its
// numeric character reference ("Қ" becomes "&#1178;", an emoji "&#128077;"), so nothing of a
// letter vanishes and the text stays readable; bytes that are not valid UTF-8 become "?".
std::string Utf8ToWindows1251Referenced(std::string_view utf8);

// A byte conversion of the code page (the KOI8-R tables, say) applied to a UTF-8 text: the
// characters Windows-1251 holds go through it as their bytes, every other character stays as it
// is. The result is UTF-8.
std::string ConvertWindows1251Characters(std::string_view utf8,
                                         void (*convertInPlace)(std::string&));

} // namespace velmorant
