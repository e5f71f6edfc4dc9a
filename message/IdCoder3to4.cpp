/*
 * Converts between bytes and text that spends four characters on three bytes, with the alphabet
 * and the fill character supplied from outside. Decoding first computes how much room the output
 * may need, decodes whole groups straight into it, then shortens the result by the bytes that fill
 * characters or the expected count rule out. The room is the sink's own when it offers some,
 * otherwise a scratch string that is written to the sink afterwards. Encoding runs in one pass and
 * pads the last group.
 */
#include "message/IdCoder3to4.h"

#include "message/Base64Blocks.h"

#include <cstdint>
#include <cstring>

namespace velmorant {

// The value is the character's index in the alphabet, 255 for bytes outside it; a character listed
// twice keeps its later index.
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

TIdDecoder4to3::TIdDecoder4to3(const TIdDecodeTable& table, char fill, bool standardBase64)
    : table(&table), fill(fill), standardBase64(standardBase64) {
    // Shifting ahead of time turns a group into four lookups and three ORs: indexes 16, 20, 9, 3
    // become 0x400000, 0x14000, 0x240 and 3, together 0x414243, the bytes "ABC".
    for (std::size_t c = 0; c < 256; ++c) {
        for (std::size_t place = 0; place < 4; ++place)
            shifted[place][c] = std::uint32_t{table[c]} << (18 - 6 * place);
    }
}

// A count is rounded up to whole groups (4 gives 6); without one, 10 characters give 6, as the
// last two make no group.
std::size_t TIdDecoder4to3::OutputSize(std::string_view text, long long count) const {
    return count >= 0 ? (static_cast<std::size_t>(count) + 2) / 3 * 3 : text.size() / 4 * 3;
}

std::size_t TIdDecoder4to3::DecodeGroups(std::string_view text, std::size_t start, long long count,
                                         unsigned char* target, std::size_t size) const {
    const std::size_t length = text.size();
    const bool counted = count >= 0;
    const unsigned char* source = reinterpret_cast<const unsigned char*>(text.data());
    const auto& places = shifted;
    const auto group = [&places](const unsigned char* at) {
        return places[0][at[0]] | places[1][at[1]] | places[2][at[2]] | places[3][at[3]];
    };
    std::size_t produced = 0;
    std::size_t cut = 0;
    std::size_t position = start < 1 ? 0 : start - 1; // 0-based
    if (!counted && position < length) {
        // The groups before the first fill character cannot end the decoding: take them
        // without the per-group tests.
        const void* fillAt =
            std::memchr(source + position, static_cast<unsigned char>(fill), length - position);
        const std::size_t plain =
            fillAt == nullptr
                ? length
                : static_cast<std::size_t>(static_cast<const unsigned char*>(fillAt) - source);
        // No test against size is needed: size comes from OutputSize for the same text, which has
        // room for each whole group in it.
        while (position + 4 <= plain) {
            if (standardBase64) {
                const std::size_t done =
                    DecodeBase64Blocks(source + position, plain - position, target + produced);
                position += done;
                produced += done / 4 * 3;
            }
            // What the block decoder left: a block with a character outside the alphabet, or
            // fewer than 16 characters.
            for (int groups = 0; groups < 4 && position + 4 <= plain; ++groups) {
                const std::uint32_t v = group(source + position);
                target[produced] = static_cast<unsigned char>(v >> 16);
                target[produced + 1] = static_cast<unsigned char>(v >> 8);
                target[produced + 2] = static_cast<unsigned char>(v);
                position += 4;
                produced += 3;
            }
        }
    }
    // The output is sized for the groups it may hold; a counted line with more characters
    // than its count stops when full.
    while (position + 4 <= length && produced + 3 <= size) {
        const std::uint32_t v = group(source + position);
        target[produced] = static_cast<unsigned char>(v >> 16);
        target[produced + 1] = static_cast<unsigned char>(v >> 8);
        target[produced + 2] = static_cast<unsigned char>(v);
        produced += 3;
        if (!counted) {
            // With the usual base64 alphabet, "QUJDRA==" has size 6: the loop above took "QUJD",
            // this group adds three bytes, and cut = 2 leaves the 4 bytes "ABCD".
            if (source[position + 2] == static_cast<unsigned char>(fill)) {
                cut = 2;
                break;
            }
            if (source[position + 3] == static_cast<unsigned char>(fill)) {
                cut = 1;
                break;
            }
        } else if (produced > static_cast<std::size_t>(count)) {
            // For count 4 the second group brings produced to 6, so 2 bytes are cut from the size
            // of 6.
            cut = produced - static_cast<std::size_t>(count);
            break;
        }
        position += 4;
    }
    // The returned length follows from size, not from produced, so places no group reached must
    // hold zeros instead of whatever the room contained.
    if (produced < size)
        std::memset(target + produced, 0, size - produced);
    return size > cut ? size - cut : 0;
}

void TIdDecoder4to3::DecodeInto(std::string_view text, std::size_t start, long long count,
                                std::string& out) {
    const std::size_t size = OutputSize(text, count);
    const std::size_t base = out.size();
    // Grows out to the full size first, then shrinks it to what was decoded; text already in out
    // stays in front.
    out.resize(base + size);
    unsigned char* target = reinterpret_cast<unsigned char*>(out.data() + base);
    out.resize(base + DecodeGroups(text, start, count, target, size));
}

void TIdDecoder4to3::DecodeText(std::string_view text, std::size_t start, long long count) {
    TIdByteSink& sink = Sink();
    const std::size_t size = OutputSize(text, count);
    // Decoding in place must ask for the full size, since the zeroing covers all of it; Commit
    // then gets only the bytes that count.
    if (char* room = sink.Reserve(size)) {
        sink.Commit(DecodeGroups(text, start, count, reinterpret_cast<unsigned char*>(room), size));
        return;
    }
    scratch.clear();
    DecodeInto(text, start, count, scratch);
    sink.Write(scratch.data(), scratch.size());
}

void TIdEncoder3to4::Encode(std::string_view bytes, std::string& out) {
    const std::size_t base = out.size();
    // The resize may move out's storage, so target is taken after it and bytes must not be a view
    // into out.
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
        // One or two bytes are left over. The single byte 0x41 gives indexes 16 and 16 and then
        // two fill characters; two bytes give three characters and one fill.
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
