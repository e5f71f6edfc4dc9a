#pragma once

// Letter case and hexadecimal digits of ASCII on 8-bit strings. Only the ASCII letters change
// case, so bytes 128-255 (Cyrillic in KOI8-R or Windows-1251) pass through unchanged whatever the
// locale.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmorant {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// The value of a hexadecimal digit in either letter case, -1 for any other character.
inline int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

inline char UpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char LowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string UpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = UpperChar(c);
    return result;
}
inline std::string LowerCase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = LowerChar(c);
    return result;
}

inline bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperChar(a[i]) != UpperChar(b[i]))
            return false;
    }
    return true;
}

inline bool StartsWithText(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// Position of the first occurrence of needle in text at or after from, ignoring ASCII letter
// case; npos when there is none.
inline std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from = 0) {
    if (needle.empty())
        return from <= text.size() ? from : std::string_view::npos;
    if (needle.size() > text.size())
        return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        if (UpperChar(text[i]) == UpperChar(needle[0]) &&
            SameText(text.substr(i, needle.size()), needle))
            return i;
    }
    return std::string_view::npos;
}

} // namespace velmorant
