#pragma once

// Checking and repairing UTF-8, the form of every decoded letter text. Well-formed means what
// the Unicode standard allows: no overlong forms, no surrogates, nothing past U+10FFFF and no
// sequence cut short.

#include <string>
#include <string_view>

namespace velmorant {

// The replacement character U+FFFD in UTF-8.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool IsValidUtf8(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD, one for each maximal subpart of
// it (the Unicode standard's recommendation, as Python's "replace" and browsers do): a stray
// byte gives one U+FFFD, a sequence cut short by a wrong or missing byte gives one, and the
// bytes after it are read again. Well-formed text comes back unchanged.
std::string RepairUtf8(std::string_view text);

} // namespace velmorant
