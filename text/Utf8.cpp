#include "text/Utf8.h"

#include <cstdint>
#include <cstring>

namespace velmorant {

namespace {

// The length of the well-formed sequence at text[position], or 0 when none starts there;
// invalidLength then tells how many bytes form its maximal subpart (at least 1).
std::size_t SequenceLength(std::string_view text, std::size_t position,
                           std::size_t& invalidLength) {
    const auto lead = static_cast<std::uint8_t>(text[position]);
    invalidLength = 1;
    std::size_t length = 0;
    // The allowed range of the second byte narrows after E0, ED, F0 and F4, which keeps out
    // overlong forms, surrogates and code points past U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (position + i >= text.size())
            return 0;
        const auto next = static_cast<std::uint8_t>(text[position + i]);
        if (next < low || next > high)
            return 0;
        low = 0x80;
        high = 0xBF;
        invalidLength = i + 1;
    }
    return length;
}

// The length of the run of ASCII bytes at text[position], eight at a time where it can.
std::size_t AsciiRun(std::string_view text, std::size_t position) {
    const std::size_t start = position;
    while (position + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + position, sizeof word);
        if (word & 0x8080808080808080ULL)
            break;
        position += 8;
    }
    while (position < text.size() && static_cast<std::uint8_t>(text[position]) < 0x80)
        ++position;
    return position - start;
}

} // namespace

bool IsValidUtf8(std::string_view text) {
    std::size_t position = 0;
    while (position < text.size()) {
        position += AsciiRun(text, position);
        if (position == text.size())
            break;
        std::size_t invalidLength;
        const std::size_t length = SequenceLength(text, position, invalidLength);
        if (length == 0)
            return false;
        position += length;
    }
    return true;
}

std::string RepairUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t ascii = AsciiRun(text, position);
        out.append(text.data() + position, ascii);
        position += ascii;
        if (position == text.size())
            break;
        std::size_t invalidLength;
        const std::size_t length = SequenceLength(text, position, invalidLength);
        if (length == 0) {
            out += kReplacementCharacter;
            position += invalidLength;
        } else {
            out.append(text.data() + position, length);
            position += length;
        }
    }
    return out;
}

} // namespace velmorant
