#include "base/HexText.h"
#include "message/IdCoderBinHex4.h"
#include "tests/support/TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace velmorant {
namespace {

std::string Encode(const std::string& bytes, const std::string& name) {
    TIdEncoderBinHex4 encoder;
    encoder.FileName = name;
    std::string out;
    encoder.Encode(bytes, out);
    return out;
}

// Decodes the text handed over line by line, as the message reader collects a part.
std::string DecodeLines(const std::string& text, std::string* name = nullptr) {
    std::string result;
    TIdStringSink sink(result);
    TIdDecoderBinHex4 decoder;
    decoder.StartDecoding(sink);
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos)
            end = text.size();
        decoder.DecodeText(std::string_view(text).substr(from, end - from));
        from = end + 2;
    }
    decoder.FinishDecoding();
    if (name)
        *name = decoder.FileName();
    return result;
}

TEST(BinHex4, CrcIsTheXmodemCrc) {
    EXPECT_EQ(BinHex4Crc("123456789"), 0x31C3);
    EXPECT_EQ(BinHex4Crc(""), 0);
}

TEST(BinHex4, EncodedFilesDecodeBack) {
    std::string runs = "abc";
    runs += std::string(300, '\0') + std::string(5, '\x90') + "\x90x" + std::string(2, 'y');
    for (int i = 0; i < 256; ++i)
        runs += static_cast<char>(i);
    const std::string contents[] = {"", "a", "hello, world", runs};
    for (const std::string& content : contents) {
        const std::string text = Encode(content, "report.doc");
        EXPECT_EQ(text.rfind("(This file must be converted with BinHex 4.0)\r\n:", 0), 0u);
        std::size_t from = text.find("\r\n") + 2;
        while (from < text.size()) {
            std::size_t end = text.find("\r\n", from);
            EXPECT_LE(end - from, 64u);
            from = end + 2;
        }
        std::string name;
        EXPECT_EQ(DecodeLines(text, &name), content);
        EXPECT_EQ(name, "report.doc");
    }
}

// The encoder's text as a reader apart from ours reads it (tests/message/python/
// binhex_reference.py): the name on one line, the data fork in hexadecimal on the next.
std::string ReferenceReading(const std::string& text) {
    test::TestFolder folder;
    test::WriteBytes(folder / "in.hqx", text);
    const std::string command = "/usr/bin/python3 " + test::SourceDir() +
                                "/tests/message/python/binhex_reference.py <'" + folder.Path() +
                                "in.hqx' 2>&1";
    const auto [status, output] = test::RunShell(command);
    return status == 0 ? output : "status " + std::to_string(status) + ": " + output;
}

TEST(BinHex4, EncodedFilesReadAsAnotherReaderReadsThem) {
    std::string runs = "abc";
    runs += std::string(300, '\0') + std::string(5, '\x90') + "\x90x" + std::string(2, 'y');
    for (int i = 0; i < 256; ++i)
        runs += static_cast<char>(i);
    for (const std::string& content :
         {std::string(), std::string("a"), std::string(10000, 'z'), runs}) {
        SCOPED_TRACE(content.size());
        EXPECT_EQ(ReferenceReading(Encode(content, "report.doc")),
                  "report.doc\n" + HexText(content) + "\n");
    }
}

TEST(BinHex4, LongRunsAreCompressed) {
    const std::string text = Encode(std::string(10000, 'z'), "z");
    EXPECT_LT(text.size(), 500u);
    EXPECT_EQ(DecodeLines(text), std::string(10000, 'z'));
}

// Run-length coding lets a few kilobytes of text stand for megabytes: the decoder hands the data
// over in pieces while it reads, never holding the expansion whole.
TEST(BinHex4, ExpansionIsWrittenInBoundedPieces) {
    class PieceSink : public TIdByteSink {
    public:
        void Write(const char* data, std::size_t size) override {
            largest = std::max(largest, size);
            total += size;
            allZ = allZ && std::string_view(data, size).find_first_not_of('z') == std::string::npos;
        }
        std::size_t largest = 0;
        std::size_t total = 0;
        bool allZ = true;
    };
    const std::size_t size = std::size_t{8} << 20;
    const std::string text = Encode(std::string(size, 'z'), "z");
    EXPECT_LT(text.size(), size / 50);
    PieceSink sink;
    TIdDecoderBinHex4 decoder;
    decoder.StartDecoding(sink);
    // Lines as the reader hands them over, and the text before the frame in pieces too.
    for (std::size_t from = 0; from < text.size(); from += 64)
        decoder.DecodeText(std::string_view(text).substr(from, 64));
    decoder.FinishDecoding();
    EXPECT_EQ(sink.total, size);
    EXPECT_TRUE(sink.allZ);
    EXPECT_LE(sink.largest, kBinHex4Piece);
    EXPECT_EQ(decoder.FileName(), "z");
}

TEST(BinHex4, TextBeforeTheIntroductionAndWithoutOne) {
    const std::string text = Encode("data", "d.bin");
    // Lines before the introduction, a ":" among them, are passed over.
    EXPECT_EQ(DecodeLines("Note: see below\r\n" + text), "data");
    // Without the introduction the data starts at the first ":".
    const std::string bare = text.substr(text.find(':'));
    EXPECT_EQ(DecodeLines(bare), "data");
    EXPECT_EQ(DecodeLines(std::string(70000, '-') + "\r\n" + bare), "data");
}

TEST(BinHex4, DamagedDataFails) {
    const std::string good = Encode("some file content", "f");
    std::string flipped = good; // a character of the data fork
    const std::size_t at = good.find(':') + 30;
    flipped[at] = flipped[at] == 'a' ? 'b' : 'a';
    std::string foreign = good;
    foreign[good.find(':') + 3] = '~';
    const std::string damaged[] = {
        flipped,
        foreign,
        good.substr(0, good.size() - 12) + ":",
        "(This file must be converted with BinHex 4.0)\r\nno colon",
        "",
    };
    for (const std::string& text : damaged)
        EXPECT_THROW(DecodeLines(text), EIdBinHex4Damaged) << text;
}

} // namespace
} // namespace velmorant
