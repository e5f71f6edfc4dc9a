/*
 * Converts text between Windows-1251 and UTF-8 one character at a time, through the code page
 * table. The conversions from UTF-8 share one decoder, which moves the position on by at least one
 * byte per call, so their loops end on any input. They differ in what becomes of a character
 * without a byte: a question mark, a numeric reference or its own UTF-8 bytes.
 */
#include "text/Windows1251Utf8.h"

#include "text/Windows1251.h"

#include <cstdint>

namespace velmorant {

namespace {

void AppendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        // U+0416 gives 0xD0 (0xC0 | 0x10), then 0x96 (0x80 | 0x16).
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        // Every code point of the table lies in the Basic Multilingual Plane.
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The code point starting at text[position], advancing position past it; nothing valid gives
// U+FFFD and advances by one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& position) {
    const auto lead = static_cast<std::uint8_t>(text[position]);
    int length = 0;
    char32_t codePoint = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++position;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++position;
        return 0xFFFD;
    }
    // A sequence cut short by the end of the text also costs one byte per call, so E2 82 at the
    // end gives U+FFFD twice, where RepairUtf8 gives it once.
    if (position + length > text.size()) {
        ++position;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[position + i]);
        if ((next & 0xC0) != 0x80) {
            // Only the lead is passed, so the byte that broke the sequence is read again as a
            // possible start.
            ++position;
            return 0xFFFD;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80.
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        ++position;
        return 0xFFFD;
    }
    position += length;
    return codePoint;
}

} // namespace

std::string Windows1251ToUtf8(std::string_view windows1251) {
    std::string out;
    out.reserve(windows1251.size() * 2);
    for (const char c : windows1251) {
        AppendUtf8(out, Windows1251ToUnicode(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string Utf8ToWindows1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t position = 0;
    while (position < utf8.size()) {
        const auto byte = UnicodeToWindows1251(NextCodePoint(utf8, position));
        out += byte ? static_cast<char>(*byte) : '?';
    }
    return out;
}

std::string Utf8ToWindows1251Referenced(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t position = 0;
    while (position < utf8.size()) {
        const std::size_t start = position;
        const char32_t codePoint = NextCodePoint(utf8, position);
        if (const auto byte = UnicodeToWindows1251(codePoint)) {
            out += static_cast<char>(*byte);
        } else if (codePoint == 0xFFFD && utf8.substr(start, position - start) != "\xEF\xBF\xBD") {
            // A failed decode spans one byte, while a U+FFFD really present in the text spans
            // three and becomes "&#65533;" below.
            out += '?';
        } else {
            out += "&#" + std::to_string(static_cast<std::uint32_t>(codePoint)) + ";";
        }
    }
    return out;
}

std::string ConvertWindows1251Characters(std::string_view utf8,
                                         void (*convertInPlace)(std::string&)) {
    std::string out;
    out.reserve(utf8.size());
    // Neighbouring characters that have a byte gather here, so convertInPlace gets them as one
    // string; its result is read back as Windows-1251.
    std::string run;
    const auto flush = [&] {
        if (!run.empty()) {
            convertInPlace(run);
            out += Windows1251ToUtf8(run);
            run.clear();
        }
    };
    std::size_t position = 0;
    while (position < utf8.size()) {
        const std::size_t start = position;
        const char32_t codePoint = NextCodePoint(utf8, position);
        const auto byte = UnicodeToWindows1251(codePoint);
        if (byte) {
            run += static_cast<char>(*byte);
        } else {
            // The pending run must be written before this character, or the order would change.
            // Bytes that are not valid UTF-8 come this way too and are copied unchanged.
            flush();
            out.append(utf8.substr(start, position - start));
        }
    }
    // Writes the run that reaches the end of the text, which no later character would flush.
    flush();
    return out;
}

} // namespace velmorant
