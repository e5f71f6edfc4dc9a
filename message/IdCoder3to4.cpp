#include "message/IdCoder3to4.h"

#include <cstdint>
#include <cstring>

namespace velmorant {

TIdDecodeTable MakeDecodeTable(std::string_view alphabet) {
    TIdDecodeTable table;
    table.fill(255);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    // Byte 0 and bytes 128-255 are never part of an alphabet.
    table[0] = 255;
    for (std::size_t i = 128; i < 256; ++i)
        table[i] = 255;
    return table;
}

void TIdDecoder4to3::DecodeInto(std::string_view text, std::size_t start, long long count,
                                std::string& out) {
    const std::size_t length = text.size();
    const bool counted = count >= 0;
    const std::size_t size =
        counted ? (static_cast<std::size_t>(count) + 2) / 3 * 3 : length / 4 * 3;
    const std::size_t base = out.size();
    out.resize(base + size);
    unsigned char* target = reinterpret_cast<unsigned char*>(out.data() + base);
    const unsigned char* source = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* values = table->data();
    std::size_t produced = 0;
    std::size_t cut = 0;
    std::size_t position = start < 1 ? 0 : start - 1; // 0-based
    // The output is sized for the groups it may hold; a counted line with more characters
    // than its count stops when full.
    while (position + 4 <= length && produced + 3 <= size) {
        const std::uint32_t v = (std::uint32_t{values[source[position]]} << 18) |
                                (std::uint32_t{values[source[position + 1]]} << 12) |
                                (std::uint32_t{values[source[position + 2]]} << 6) |
                                std::uint32_t{values[source[position + 3]]};
        target[produced] = static_cast<unsigned char>(v >> 16);
        target[produced + 1] = static_cast<unsigned char>(v >> 8);
        target[produced + 2] = static_cast<unsigned char>(v);
        produced += 3;
        if (!counted) {
            if (source[position + 2] == static_cast<unsigned char>(fill)) {
                cut = 2;
                break;
            }
            if (source[position + 3] == static_cast<unsigned char>(fill)) {
                cut = 1;
                break;
            }
        } else if (produced > static_cast<std::size_t>(count)) {
            cut = produced - static_cast<std::size_t>(count);
            break;
        }
        position += 4;
    }
    if (produced < size)
        std::memset(target + produced, 0, size - produced);
    out.resize(base + (size > cut ? size - cut : 0));
}

void TIdDecoder4to3::DecodeText(std::string_view text, std::size_t start, long long count) {
    TIdByteSink& sink = Sink();
    scratch.clear();
    DecodeInto(text, start, count, scratch);
    sink.Write(scratch.data(), scratch.size());
}

void TIdEncoder3to4::Encode(std::string_view bytes, std::string& out) {
    const std::size_t base = out.size();
    out.resize(base + (bytes.size() + 2) / 3 * 4);
    char* target = out.data() + base;
    const unsigned char* source = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v =
            (std::uint32_t{source[i]} << 16) | (std::uint32_t{source[i + 1]} << 8) | source[i + 2];
        *target++ = alphabet[v >> 18];
        *target++ = alphabet[(v >> 12) & 63];
        *target++ = alphabet[(v >> 6) & 63];
        *target++ = alphabet[v & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 2 == bytes.size();
        const std::uint32_t v =
            (std::uint32_t{source[i]} << 16) | (two ? std::uint32_t{source[i + 1]} << 8 : 0);
        *target++ = alphabet[v >> 18];
        *target++ = alphabet[(v >> 12) & 63];
        *target++ = two ? alphabet[(v >> 6) & 63] : fill;
        *target++ = fill;
    }
}

} // namespace velmorant
