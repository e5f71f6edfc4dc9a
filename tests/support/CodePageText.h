#pragma once

// A test's own UTF-8 texts in the code pages the program keeps and letters carry.

#include "text/CyrillicCodePages.h"
#include "text/Windows1251Utf8.h"

#include <iconv.h>
#include <stdexcept>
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

// As another mail program writes it: the published KOI8-R code page (iconv), independent of the
// program's table.
inline std::string PublishedKoi8r(std::string_view utf8) {
    iconv_t converter = iconv_open("KOI8-R", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("no KOI8-R converter");
    }
    std::string input(utf8);
    std::string output(utf8.size() * 2 + 16, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("not KOI8-R text: " + input);
    }
    output.resize(output.size() - outLeft);
    return output;
}

} // namespace velmorant::test
