#include "message/IdCoderBinHex4.h"

#include "message/ByteStrings.h"

#include <algorithm>
#include <array>

namespace velmorant {

namespace {

constexpr unsigned char runMarker = 0x90;
constexpr std::string_view introduction = "(This file must be converted with BinHex";

const TIdDecodeTable binHex4DecodeTable = MakeDecodeTable(binHex4CodingTable);

std::uint32_t ReadBigEndian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void AppendBigEndian(std::string& out, std::uint32_t value, std::size_t size) {
    for (std::size_t i = size; i-- > 0;)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void AppendCrc(std::string& out, std::string_view bytes) {
    AppendBigEndian(out, BinHex4Crc(bytes), 2);
}

} // namespace

std::uint16_t BinHex4Crc(std::string_view bytes, std::uint16_t crc) {
    // CRC-16/XMODEM a byte at a time: the forks it covers may be large.
    static constexpr auto kTable = [] {
        std::array<std::uint16_t, 256> table{};
        for (unsigned byte = 0; byte < 256; ++byte) {
            auto value = static_cast<std::uint16_t>(byte << 8);
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 0x8000) ? static_cast<std::uint16_t>((value << 1) ^ 0x1021)
                                         : static_cast<std::uint16_t>(value << 1);
            table[byte] = value;
        }
        return table;
    }();
    for (const char c : bytes)
        crc = static_cast<std::uint16_t>(
            (crc << 8) ^ kTable[((crc >> 8) ^ static_cast<unsigned char>(c)) & 0xFF]);
    return crc;
}

TIdDecoderBinHex4::TIdDecoderBinHex4() : TIdDecoder4to3(binHex4DecodeTable, '=') {}

void TIdDecoderBinHex4::Reset() {
    stage = Stage::Prelude;
    prelude.clear();
    damaged = false;
    bits = 0;
    bitCount = 0;
    runMarkerPending = false;
    haveLast = false;
    part = Part::Header;
    header.clear();
    headerLength = 0;
    forkLeft = 0;
    forkCrc = 0;
    crcBytes.clear();
    piece.clear();
    name.clear();
}

void TIdDecoderBinHex4::DecodeText(std::string_view text, std::size_t start, long long) {
    if (start > 1)
        text = text.substr(std::min(text.size(), start - 1));
    if (stage != Stage::Prelude) {
        TakeText(text);
        // Lines handed over one by one carry no line break.
        TakeText("\n");
        return;
    }
    // The data starts at the first ":" after the introduction's ")", or at the first ":" of
    // all when there is no introduction. The text before the introduction is searched as it
    // grows; past kMaxPrelude without one, it has none.
    constexpr std::size_t kMaxPrelude = 65536;
    const std::size_t searchFrom =
        prelude.size() > introduction.size() ? prelude.size() - introduction.size() : 0;
    prelude.append(text);
    prelude += '\n';
    const std::size_t found = FindText(prelude, introduction, searchFrom);
    if (found != std::string::npos) {
        std::string rest = prelude.substr(found + introduction.size());
        prelude.clear();
        stage = Stage::AfterIntroduction;
        TakeText(rest);
    } else if (prelude.size() > kMaxPrelude) {
        std::string rest;
        rest.swap(prelude);
        stage = Stage::BeforeData;
        TakeText(rest);
    }
}

void TIdDecoderBinHex4::TakeText(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (stage) {
        case Stage::Prelude:
        case Stage::AfterIntroduction: {
            const std::size_t close = text.find(')', i);
            if (close == std::string_view::npos)
                return;
            stage = Stage::BeforeData;
            i = close;
            break;
        }
        case Stage::BeforeData: {
            const std::size_t open = text.find(':', i);
            if (open == std::string_view::npos)
                return;
            stage = Stage::Data;
            i = open;
            break;
        }
        case Stage::Data:
            if (text[i] == ':') {
                stage = Stage::Closed;
                return;
            }
            TakeCharacter(static_cast<unsigned char>(text[i]));
            break;
        case Stage::Closed:
            return;
        }
    }
}

void TIdDecoderBinHex4::TakeCharacter(unsigned char c) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || damaged)
        return;
    const TIdDecodeTable& values = DecodeTable();
    if (values[c] == 255) {
        // Told at the end, so that the rest of the part is still read as the part's.
        damaged = true;
        return;
    }
    bits = (bits << 6) | values[c];
    bitCount += 6;
    if (bitCount >= 8) {
        bitCount -= 8;
        TakePacked(static_cast<unsigned char>((bits >> bitCount) & 0xFF));
    }
}

// Run-length expansion: byte, 0x90, n repeats the byte to n in all; 0x90, 0 is 0x90 itself.
void TIdDecoderBinHex4::TakePacked(unsigned char c) {
    if (part == Part::Rest)
        return; // nothing after the data fork is kept
    if (!runMarkerPending) {
        if (c == runMarker) {
            runMarkerPending = true;
            return;
        }
        last = c;
        haveLast = true;
        TakeData(c);
        return;
    }
    runMarkerPending = false;
    if (c == 0) {
        last = runMarker;
        haveLast = true;
        TakeData(runMarker);
        return;
    }
    if (!haveLast) {
        damaged = true;
        return;
    }
    std::size_t repeats = c - 1u;
    while (repeats > 0 && part == Part::Fork) {
        // A run inside the fork is added whole, up to the end of the fork or of the piece.
        const std::size_t take =
            std::min({repeats, std::size_t{forkLeft}, kBinHex4Piece - piece.size()});
        piece.append(take, static_cast<char>(last));
        repeats -= take;
        forkLeft -= static_cast<std::uint32_t>(take);
        if (forkLeft == 0) {
            FlushFork();
            part = Part::ForkCrc;
        } else if (piece.size() >= kBinHex4Piece) {
            FlushFork();
        }
    }
    for (; repeats > 0 && part != Part::Rest && !damaged; --repeats)
        TakeData(last);
}

// Header: name length, name, version, type, creator, flags, data and resource fork lengths,
// CRC; then the data fork and its CRC.
void TIdDecoderBinHex4::TakeData(unsigned char c) {
    switch (part) {
    case Part::Header:
        header += static_cast<char>(c);
        if (header.size() == 1)
            headerLength = 1 + std::size_t{c} + 1 + 4 + 4 + 2 + 4 + 4;
        if (header.size() == headerLength)
            part = Part::HeaderCrc;
        return;
    case Part::HeaderCrc:
        crcBytes += static_cast<char>(c);
        if (crcBytes.size() < 2)
            return;
        if (BinHex4Crc(header) != ReadBigEndian(crcBytes, 0, 2)) {
            damaged = true;
            part = Part::Rest;
            return;
        }
        crcBytes.clear();
        name.assign(header, 1, static_cast<unsigned char>(header[0]));
        forkLeft = ReadBigEndian(header, headerLength - 8, 4);
        part = forkLeft > 0 ? Part::Fork : Part::ForkCrc;
        return;
    case Part::Fork:
        piece += static_cast<char>(c);
        if (--forkLeft == 0) {
            FlushFork();
            part = Part::ForkCrc;
        } else if (piece.size() >= kBinHex4Piece) {
            FlushFork();
        }
        return;
    case Part::ForkCrc:
        crcBytes += static_cast<char>(c);
        if (crcBytes.size() == 2) {
            if (forkCrc != ReadBigEndian(crcBytes, 0, 2))
                damaged = true;
            part = Part::Rest;
        }
        return;
    case Part::Rest:
        return;
    }
}

void TIdDecoderBinHex4::FlushFork() {
    forkCrc = BinHex4Crc(piece, forkCrc);
    Sink().Write(piece.data(), piece.size());
    piece.clear();
}

void TIdDecoderBinHex4::FinishDecoding() {
    // Without an introduction the data starts at the first ":" of all the text.
    if (stage == Stage::Prelude) {
        std::string text;
        text.swap(prelude);
        stage = Stage::BeforeData;
        TakeText(text);
    }
    const bool whole =
        stage == Stage::Closed && !damaged && !runMarkerPending && part == Part::Rest;
    std::string decodedName = std::move(name);
    Reset();
    if (!whole)
        throw EIdBinHex4Damaged();
    fileName = std::move(decodedName);
}

void TIdEncoderBinHex4::Encode(std::string_view bytes, std::string& out) {
    std::string_view name = std::string_view(FileName).substr(0, 63);
    std::string data;
    data += static_cast<char>(name.size());
    data.append(name);
    data += '\0';         // version
    data.append(8, '\0'); // type and creator
    data.append(2, '\0'); // flags
    AppendBigEndian(data, static_cast<std::uint32_t>(bytes.size()), 4);
    AppendBigEndian(data, 0, 4); // resource fork length
    AppendCrc(data, data);
    data.append(bytes);
    AppendCrc(data, bytes);
    AppendCrc(data, std::string_view()); // the empty resource fork

    // Run-length coding: runs of 3 or more as byte, 0x90, count; the marker itself as 0x90, 0.
    std::string packed;
    packed.reserve(data.size() + data.size() / 8);
    for (std::size_t i = 0; i < data.size();) {
        const char c = data[i];
        std::size_t run = 1;
        while (i + run < data.size() && data[i + run] == c && run < 255)
            ++run;
        if (static_cast<unsigned char>(c) == runMarker) {
            packed += static_cast<char>(runMarker);
            packed += '\0';
        } else {
            packed += c;
        }
        if (run >= 3 || (run == 2 && static_cast<unsigned char>(c) == runMarker)) {
            packed += static_cast<char>(runMarker);
            packed += static_cast<char>(run);
        } else {
            run = 1;
        }
        i += run;
    }

    // 6-bit characters without fill, 64 to a line.
    std::string_view alphabet = CodingTable();
    out += introduction;
    out += " 4.0)\r\n:";
    std::size_t column = 1;
    auto put = [&](char c) {
        if (column == 64) {
            out += "\r\n";
            column = 0;
        }
        out += c;
        ++column;
    };
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (char c : packed) {
        bits = (bits << 8) | static_cast<unsigned char>(c);
        bitCount += 8;
        while (bitCount >= 6) {
            bitCount -= 6;
            put(alphabet[(bits >> bitCount) & 63]);
        }
    }
    if (bitCount > 0)
        put(alphabet[(bits << (6 - bitCount)) & 63]);
    put(':');
    out += "\r\n";
}

} // namespace velmorant
