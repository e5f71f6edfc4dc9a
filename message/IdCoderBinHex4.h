#pragma once

// BinHex 4.0: a header with the file name and fork lengths, the data and resource forks, each
// with a CRC-16 (XMODEM), run-length coded with 0x90 and written in a 64-character alphabet
// between ":" marks after the line "(This file must be converted with BinHex 4.0)". Only the
// data fork is carried here.

#include "base/IdDataErrors.h"
#include "message/IdCoder3to4.h"

#include <cstdint>
#include <string>

namespace velmorant {

inline constexpr std::string_view binHex4CodingTable =
    "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

std::uint16_t BinHex4Crc(std::string_view bytes, std::uint16_t crc = 0);

// Decodes as the text comes: the data fork goes to the destination in pieces of at most
// kBinHex4Piece bytes while it is expanded, so memory stays bounded however far the run-length
// coding expands. Damage is told by FinishDecoding; the destination may by then hold part of the
// fork, which the caller discards.
inline constexpr std::size_t kBinHex4Piece = 65536;

class TIdDecoderBinHex4 : public TIdDecoder4to3 {
public:
    TIdDecoderBinHex4();
    void DecodeText(std::string_view text, std::size_t start = 1, long long count = -1) override;
    // Ends the decoding. Throws EIdBinHex4Damaged for damaged data (no ":" frame, a character
    // outside the alphabet, a header or fork cut short, a CRC that does not match).
    void FinishDecoding() override;
    // The file name from the header of the last decoded text.
    const std::string& FileName() const { return fileName; }

private:
    enum class Stage { Prelude, AfterIntroduction, BeforeData, Data, Closed };
    enum class Part { Header, HeaderCrc, Fork, ForkCrc, Rest };

    // The text after the introduction, or after the start when there is none.
    void TakeText(std::string_view text);
    void TakeCharacter(unsigned char c);
    void TakePacked(unsigned char c);
    void TakeData(unsigned char c);
    void FlushFork();
    void Reset();

    Stage stage = Stage::Prelude;
    // Text before the introduction is found, kept to search it (bounded).
    std::string prelude;
    bool damaged = false;
    std::uint32_t bits = 0;
    int bitCount = 0;
    bool runMarkerPending = false;
    bool haveLast = false;
    unsigned char last = 0;
    Part part = Part::Header;
    std::string header;
    std::size_t headerLength = 0;
    std::uint32_t forkLeft = 0;
    std::uint16_t forkCrc = 0;
    std::string crcBytes;
    std::string piece;
    std::string name;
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
