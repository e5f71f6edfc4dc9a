#pragma once

// Trimming and letter case on 8-bit strings. Case changes touch only the ASCII letters, so bytes
// 128-255 pass through unchanged.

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
