#pragma once

// Uuencode and xxencode lines: a length character for the byte count, then 3-to-4 groups.

#include "message/IdCoder3to4.h"

namespace velmorant {

// The backquote for 0, then "!" to "_" for 1 to 63.
inline constexpr std::string_view uueCodingTable =
    "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
inline constexpr std::string_view xxeCodingTable =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

class TIdDecoder00E : public TIdDecoder4to3 {
public:
    // One line: an empty line gives nothing; otherwise the first character's value is the byte
    // count and the line from position 2 is decoded with that count. A given count is used as
    // it is.
    void DecodeText(std::string_view text, std::size_t start = 1, long long count = -1) override;

protected:
    using TIdDecoder4to3::TIdDecoder4to3;
};

class TIdDecoderUUE : public TIdDecoder00E {
public:
    TIdDecoderUUE();
};

class TIdDecoderXXE : public TIdDecoder00E {
public:
    TIdDecoderXXE();
};

class TIdEncoder00E : public TIdEncoder3to4 {
public:
    // The groups, preceded by the character for the number of bytes encoded.
    void Encode(std::string_view bytes, std::string& out) override;
    std::size_t MaximumUnit() const override { return 63; }

protected:
    using TIdEncoder3to4::TIdEncoder3to4;
};

class TIdEncoderUUE : public TIdEncoder00E {
public:
    TIdEncoderUUE() : TIdEncoder00E(uueCodingTable, '`') {}
};

class TIdEncoderXXE : public TIdEncoder00E {
public:
    TIdEncoderXXE() : TIdEncoder00E(xxeCodingTable, '+') {}
};

} // namespace velmorant
