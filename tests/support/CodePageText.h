#pragma once

// A test's own UTF-8 texts in the code pages the program keeps and letters carry.

#include "text/CyrillicCodePages.h"
#include "text/Windows1251Utf8.h"

#include <string>
#include <string_view>

namespace velmorant::test {

// As the program keeps its texts: Windows-1251 bytes.
inline std::string Cp1251(std::string_view utf8) {
    return Utf8ToWindows1251(utf8);
}

// As a KOI8-R letter carries it, through the program's own table.
inline std::string Koi8r(std::string_view utf8) {
    return Win_KoiConvert(Utf8ToWindows1251(utf8));
}

} // namespace velmorant::test
