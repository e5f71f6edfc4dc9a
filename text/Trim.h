#pragma once

// Trimming, as every data file, field check and header of the program uses it: the leading and
// trailing characters of codes 0 to 32 (blanks and control characters) are removed. Bytes
// 128-255 are kept.

#include <string>
#include <string_view>

namespace velmorant {

inline bool IsTrimmedByte(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

inline std::string_view TrimLeftView(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && IsTrimmedByte(text[begin]))
        ++begin;
    return text.substr(begin);
}

inline std::string_view TrimRightView(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && IsTrimmedByte(text[end - 1]))
        --end;
    return text.substr(0, end);
}

// A view into text: it lives only as long as text.
inline std::string_view TrimView(std::string_view text) {
    return TrimRightView(TrimLeftView(text));
}

inline std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

} // namespace velmorant
