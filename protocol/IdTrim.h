#pragma once

// Trimming as the mail layers use it: bytes 0 to 32 are removed from both ends.

#include <string>
#include <string_view>

namespace velmorant {

inline bool IsTrimmedByte(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

inline std::string_view TrimView(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsTrimmedByte(text[begin]))
        ++begin;
    while (end > begin && IsTrimmedByte(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

inline std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

} // namespace velmorant
