#include "message/IdCoderBinHex4.h"

#include "message/ByteStrings.h"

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
    for (char c : bytes) {
        crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

TIdDecoderBinHex4::TIdDecoderBinHex4() : TIdDecoder4to3(binHex4DecodeTable, '=') {}

void TIdDecoderBinHex4::DecodeText(std::string_view text, std::size_t start, long long) {
    if (start > 1)
        text = text.substr(std::min(text.size(), start - 1));
    collected.append(text);
    // Lines handed over one by one carry no line break; keep them apart for the introduction.
    collected += '\n';
}

void TIdDecoderBinHex4::FinishDecoding() {
    TIdByteSink& sink = Sink();
    std::string text;
    text.swap(collected);
    std::size_t from = FindText(text, introduction);
    from = from == std::string::npos ? 0 : text.find(')', from);
    std::size_t open = from == std::string::npos ? from : text.find(':', from);
    std::size_t close = open == std::string::npos ? open : text.find(':', open + 1);
    if (close == std::string::npos)
        throw EIdBinHex4Damaged();

    // Characters to bytes, white space skipped.
    const TIdDecodeTable& values = DecodeTable();
    std::string packed;
    packed.reserve((close - open) * 3 / 4 + 3);
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (std::size_t i = open + 1; i < close; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (values[c] == 255)
            throw EIdBinHex4Damaged();
        bits = (bits << 6) | values[c];
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            packed += static_cast<char>((bits >> bitCount) & 0xFF);
        }
    }

    // Run-length expansion: byte, 0x90, n repeats the byte to n in all; 0x90, 0 is 0x90 itself.
    std::string data;
    data.reserve(packed.size());
    for (std::size_t i = 0; i < packed.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(packed[i]);
        if (c != runMarker) {
            data += static_cast<char>(c);
            continue;
        }
        if (i + 1 >= packed.size())
            throw EIdBinHex4Damaged();
        const unsigned char repeat = static_cast<unsigned char>(packed[++i]);
        if (repeat == 0) {
            data += static_cast<char>(runMarker);
        } else {
            if (data.empty())
                throw EIdBinHex4Damaged();
            data.append(repeat - 1u, data.back());
        }
    }

    // Header: name length, name, version, type, creator, flags, data and resource fork
    // lengths, CRC.
    std::string_view bytes = data;
    if (bytes.empty())
        throw EIdBinHex4Damaged();
    const std::size_t nameLength = static_cast<unsigned char>(bytes[0]);
    const std::size_t headerLength = 1 + nameLength + 1 + 4 + 4 + 2 + 4 + 4;
    if (bytes.size() < headerLength + 2)
        throw EIdBinHex4Damaged();
    if (BinHex4Crc(bytes.substr(0, headerLength)) != ReadBigEndian(bytes, headerLength, 2))
        throw EIdBinHex4Damaged();
    const std::size_t dataLength = ReadBigEndian(bytes, 1 + nameLength + 1 + 10, 4);
    const std::size_t dataStart = headerLength + 2;
    if (bytes.size() - dataStart < dataLength + 2)
        throw EIdBinHex4Damaged();
    std::string_view fork = bytes.substr(dataStart, dataLength);
    if (BinHex4Crc(fork) != ReadBigEndian(bytes, dataStart + dataLength, 2))
        throw EIdBinHex4Damaged();
    fileName.assign(bytes.substr(1, nameLength));
    sink.Write(fork.data(), fork.size());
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
