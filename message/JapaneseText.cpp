/*
 * Re-encodes Japanese text between escape-switched 7-bit JIS and Shift_JIS, in one pass over the
 * bytes each way. Both directions keep a local twoByte mode: JisToShiftJis sets it from the
 * escapes it reads, ShiftJisToJis writes an escape whenever it changes. Double-byte characters are
 * converted by arithmetic, half-width katakana through a table and Combine. Bytes that form no
 * pair are copied as they are.
 */
#include "message/JapaneseText.h"

#include <cstdint>

namespace velmorant {

namespace {

constexpr char escape = 0x1B;

// JIS X 0208 codes of the half-width katakana 0xA1 to 0xDF (JIS X 0201).
constexpr std::uint16_t halfWidthKatakana[63] = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523, 0x2525, 0x2527, 0x2529,
    0x2563, 0x2565, 0x2567, 0x2543, 0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B,
    0x252D, 0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F, 0x2541,
    0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C, 0x254D, 0x254E, 0x254F, 0x2552, 0x2555,
    0x2558, 0x255B, 0x255E, 0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C};

// Both marks are also katakana in their own right: one that combines with nothing is written
// through the last two table entries.
constexpr unsigned char voicedMark = 0xDE;
constexpr unsigned char semiVoicedMark = 0xDF;

// The full-width character a sound mark turns code into, or 0 when the pair does not combine.
std::uint16_t Combine(std::uint16_t code, unsigned char mark) {
    if (mark == voicedMark) {
        if (code == 0x2526) // U -> VU
            return 0x2574;
        // A voiced form directly follows its plain one. The plain codes are odd up to 0x2541 and
        // even from 0x2544 to 0x2548; from 0x254F they come in threes of plain, voiced and
        // semi-voiced.
        if ((code >= 0x252B && code <= 0x2541 && (code & 1) == 1) || code == 0x2544 ||
            code == 0x2546 || code == 0x2548 ||
            (code >= 0x254F && code <= 0x255B && (code - 0x254F) % 3 == 0))
            return static_cast<std::uint16_t>(code + 1);
    } else if (mark == semiVoicedMark) {
        if (code >= 0x254F && code <= 0x255B && (code - 0x254F) % 3 == 0)
            return static_cast<std::uint16_t>(code + 2);
    }
    return 0;
}

bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool IsTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

} // namespace

std::string JisToShiftJis(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    bool twoByte = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == escape) {
            // Other escapes leave the mode as it was. One cut off by the end of the text is
            // dropped, as the step of three ends the loop.
            if (i + 2 < text.size()) {
                if (text[i + 1] == '$' && text[i + 2] == 'B')
                    twoByte = true;
                else if (text[i + 1] == '(' && text[i + 2] == 'B')
                    twoByte = false;
            }
            i += 3;
            continue;
        }
        // A lone byte before an escape or the end is copied singly; pairing it would swallow the
        // escape.
        if (!twoByte || i + 1 >= text.size() || text[i + 1] == escape) {
            result += text[i];
            ++i;
            continue;
        }
        unsigned j1 = static_cast<unsigned char>(text[i]);
        unsigned j2 = static_cast<unsigned char>(text[i + 1]);
        // Two JIS rows share one lead byte. For 0x2422, s1 is 0x82 and, the row being even, s2 is
        // 0x22 + 0x7E = 0xA0. Lead bytes past 0x9F jump to 0xE0, over the half-width katakana.
        unsigned s1 = ((j1 - 0x21) >> 1) + 0x81;
        if (s1 > 0x9F)
            s1 += 0x40;
        unsigned s2;
        if (j1 & 1) {
            s2 = j2 + 0x1F;
            // 0x7F is no trail byte, so values from there on move up by one.
            if (s2 >= 0x7F)
                ++s2;
        } else {
            s2 = j2 + 0x7E;
        }
        result += static_cast<char>(s1 & 0xFF);
        result += static_cast<char>(s2 & 0xFF);
        i += 2;
    }
    return result;
}

std::string ShiftJisToJis(const std::string& text) {
    std::string result;
    result.reserve(text.size() + 8);
    bool twoByte = false;
    auto enterTwoByte = [&] {
        if (!twoByte) {
            result += "\x1B$B";
            twoByte = true;
        }
    };
    auto writeCode = [&](std::uint16_t code) {
        enterTwoByte();
        result += static_cast<char>(code >> 8);
        result += static_cast<char>(code & 0xFF);
    };
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xA1 && c <= 0xDF) {
            std::uint16_t code = halfWidthKatakana[c - 0xA1];
            if (i + 1 < text.size()) {
                // 0xB6 0xDE looks up 0x252B and combines to 0x252C, using up both bytes.
                if (std::uint16_t combined =
                        Combine(code, static_cast<unsigned char>(text[i + 1]))) {
                    writeCode(combined);
                    i += 2;
                    continue;
                }
            }
            writeCode(code);
            ++i;
            continue;
        }
        // A lead byte without a valid trail byte falls through and is copied alone.
        if (IsLeadByte(c) && i + 1 < text.size() &&
            IsTrailByte(static_cast<unsigned char>(text[i + 1]))) {
            unsigned s1 = c;
            unsigned s2 = static_cast<unsigned char>(text[i + 1]);
            unsigned row = s1 - (s1 <= 0x9F ? 0x81 : 0xC1);
            unsigned j1 = row * 2 + 0x21;
            unsigned j2;
            // Trail bytes from 0x9F belong to the second row of the pair: 0x82A0 has row 1, so j1
            // is 0x24 and j2 is 0x22.
            if (s2 >= 0x9F) {
                ++j1;
                j2 = s2 - 0x9F + 0x21;
            } else {
                j2 = s2 - 0x40 + 0x21 - (s2 > 0x7F ? 1 : 0);
            }
            writeCode(static_cast<std::uint16_t>((j1 << 8) | j2));
            i += 2;
            continue;
        }
        // Line breaks pass here too, so each line ends in single-byte mode.
        if (twoByte) {
            result += "\x1B(B";
            twoByte = false;
        }
        result += text[i];
        ++i;
    }
    if (twoByte)
        result += "\x1B(B";
    return result;
}

} // namespace velmorant
