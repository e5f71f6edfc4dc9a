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

// The end of the run of well-formed text that starts at position: ASCII eight bytes at a time
// where it can, two-byte sequences (all of Cyrillic) without a call.
std::size_t ValidRunEnd(std::string_view text, std::size_t position) {
    const std::size_t size = text.size();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    while (position < size) {
        if (position + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + position, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                position += 8;
                continue;
            }
        }
        const std::uint8_t lead = bytes[position];
        if (lead < 0x80) {
            ++position;
        } else if (lead >= 0xC2 && lead <= 0xDF && position + 1 < size &&
                   (bytes[position + 1] & 0xC0) == 0x80) {
            position += 2;
        } else {
            std::size_t invalidLength;
            const std::size_t length = SequenceLength(text, position, invalidLength);
            if (length == 0)
                break;
            position += length;
        }
    }
    return position;
}

} // namespace

bool IsValidUtf8(std::string_view text) {
    return ValidRunEnd(text, 0) == text.size();
}

std::string RepairUtf8(std::string_view text) {
    std::size_t position = ValidRunEnd(text, 0);
    if (position == text.size())
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t runStart = 0;
    while (position < text.size()) {
        out.append(text.data() + runStart, position - runStart);
        std::size_t invalidLength;
        SequenceLength(text, position, invalidLength);
        out += kReplacementCharacter;
        position += invalidLength;
        runStart = position;
        position = ValidRunEnd(text, position);
    }
    out.append(text.data() + runStart, position - runStart);
    return out;
}

} // namespace velmorant
