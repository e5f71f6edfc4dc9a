#pragma once

// Trimming and letter case on 8-bit strings (the letter case helpers live in text/AsciiText.h).

#include "text/AsciiText.h"
#include "text/Trim.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velmorant {

inline std::string TrimLeft(std::string_view text) {
    return std::string(TrimLeftView(text));
}
inline std::string TrimRight(std::string_view text) {
    return std::string(TrimRightView(text));
}

// Removes only blanks and tabs at both ends.
inline std::string_view TrimBlanksView(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.substr(begin, end - begin);
}

inline void TrimRightInPlace(std::string& text) {
    text.resize(TrimRightView(text).size());
}

} // namespace velmorant
