#pragma once

// Conversions between ISO-2022-JP (7-bit JIS with escape sequences) and Shift_JIS.

#include <string>

namespace velmorant {

// ESC "$B" starts JIS X 0208 pairs, converted to Shift_JIS; ESC "(B" returns to single bytes;
// other three-byte escapes are dropped. The result is never longer than the input.
std::string JisToShiftJis(const std::string& text);

// Shift_JIS double-byte characters and half-width katakana (with a following voiced or
// semi-voiced sound mark combined) become JIS X 0208 pairs between ESC "$B" and ESC "(B".
std::string ShiftJisToJis(const std::string& text);

} // namespace velmorant
