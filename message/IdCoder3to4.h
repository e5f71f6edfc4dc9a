#pragma once

// Codecs that map 3 bytes to 4 characters of a 64-character alphabet.

#include "message/IdCoder.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmorant {

// Value of each byte in an alphabet: its index, 255 for bytes outside it (0 and 128-255 too).
using TIdDecodeTable = std::array<unsigned char, 256>;
TIdDecodeTable MakeDecodeTable(std::string_view alphabet);

class TIdDecoder4to3 : public TIdDecoder {
public:
    // Decodes groups of 4 characters while 4 remain from start. Without a count the output is
    // 3 bytes for every 4 characters of the whole text, decoding stops at the first group with
    // FillChar in its third or fourth place, and 1 or 2 bytes come off the end for it; with a
    // count the output is the count rounded up to 3, cut back to the count. Characters outside
    // the alphabet spoil their group but never fail.
    void DecodeText(std::string_view text, std::size_t start = 1, long long count = -1) override;

    const TIdDecodeTable& DecodeTable() const { return *table; }
    char FillChar() const { return fill; }

protected:
    // standardBase64: the table is that of the standard base64 alphabet, which may be decoded
    // by whole blocks.
    TIdDecoder4to3(const TIdDecodeTable& table, char fill, bool standardBase64 = false);
    // Appends the decoded bytes to out (which is not cleared).
    void DecodeInto(std::string_view text, std::size_t start, long long count, std::string& out);

private:
    std::size_t OutputSize(std::string_view text, long long count) const;
    // Decodes into target, which holds size (OutputSize) bytes; returns how many count.
    std::size_t DecodeGroups(std::string_view text, std::size_t start, long long count,
                             unsigned char* target, std::size_t size) const;

    const TIdDecodeTable* table;
    // The table's values already moved to their place in a group's 24 bits, one table for
    // each of the four characters, so a group is four loads and three ors.
    std::array<std::array<std::uint32_t, 256>, 4> shifted;
    char fill;
    bool standardBase64;
    std::string scratch;
};

class TIdEncoder3to4 : public TIdEncoder {
public:
    // (k + 2) / 3 * 4 characters; a last group of 1 or 2 bytes ends in two or one FillChar.
    void Encode(std::string_view bytes, std::string& out) override;

    std::string_view CodingTable() const { return alphabet; }
    char FillChar() const { return fill; }

protected:
    TIdEncoder3to4(std::string_view alphabet, char fill) : alphabet(alphabet), fill(fill) {}

private:
    std::string_view alphabet;
    char fill;
};

} // namespace velmorant
