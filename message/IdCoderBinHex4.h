#pragma once

// BinHex 4.0: a header with the file name and fork lengths, the data and resource forks, each
// with a CRC-16 (XMODEM), run-length coded with 0x90 and written in a 64-character alphabet
// between ":" marks after the line "(This file must be converted with BinHex 4.0)". Only the
// data fork is carried here.

#include "base/IdException.h"
#include "message/IdCoder3to4.h"

#include <cstdint>
#include <string>

namespace velmorant {

inline constexpr std::string_view binHex4CodingTable =
    "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

// Damaged BinHex data: a missing ":" frame, a character outside the alphabet, a header or fork
// cut short, or a CRC that does not match.
class EIdBinHex4Damaged : public EIdException {
public:
    EIdBinHex4Damaged() : EIdException("The BinHex 4.0 data is damaged.") {}
};

std::uint16_t BinHex4Crc(std::string_view bytes, std::uint16_t crc = 0);

class TIdDecoderBinHex4 : public TIdDecoder4to3 {
public:
    TIdDecoderBinHex4();
    // Collects the text; all of it is decoded by FinishDecoding.
    void DecodeText(std::string_view text, std::size_t start = 1, long long count = -1) override;
    // Writes the data fork to the destination. Throws EIdBinHex4Damaged for damaged data.
    void FinishDecoding() override;
    // The file name from the header of the last decoded text.
    const std::string& FileName() const { return fileName; }

private:
    std::string collected;
    std::string fileName;
};

class TIdEncoderBinHex4 : public TIdEncoder3to4 {
public:
    TIdEncoderBinHex4() : TIdEncoder3to4(binHex4CodingTable, '=') {}
    // The whole BinHex text for bytes as the data fork of a file named FileName (at most 63
    // bytes of it): the introductory line, then ":" and lines of 64 characters, each line
    // followed by CR LF, the data closed by ":".
    void Encode(std::string_view bytes, std::string& out) override;

    std::string FileName;
};

} // namespace velmorant
