#pragma once

// The program's own KOI8-R <-> Windows-1251 conversions, byte by byte through two fixed tables.
// Bytes 0x00-0x7F stay as they are; the result is as long as the input. For the Russian letters
// the tables agree with the published code pages, except that Windows-1251 Ъ becomes KOI8-R
// 0x9A; many other entries fall back to ASCII look-alikes or keep their byte. The two tables are
// not inverse to each other: letters and stored texts depend on them exactly as they stand.

#include <string>
#include <string_view>

namespace velmorant {

// KOI8-R to Windows-1251.
std::string Koi_WinConvert(std::string_view text);
// Windows-1251 to KOI8-R.
std::string Win_KoiConvert(std::string_view text);

// The same conversions in place, for long texts.
void Koi_WinConvertInPlace(std::string& text);
void Win_KoiConvertInPlace(std::string& text);

} // namespace velmorant
