#include "message/IdCoderMIME.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>

namespace velmorant {
namespace {

std::string DecodeLines(const std::string& encoded) {
    std::string result;
    TIdStringSink sink(result);
    TIdDecoderMIME decoder;
    decoder.StartDecoding(sink);
    std::size_t from = 0;
    while (from < encoded.size()) {
        std::size_t end = encoded.find("\r\n", from);
        decoder.DecodeText(std::string_view(encoded).substr(from, end - from));
        from = end + 2;
    }
    return result;
}

// The decoder of whole strings, which also reads the password line of the settings file.
TEST(Base64, Decodes) {
    const std::pair<std::string, std::string> cases[] = {
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"QUJDRA", "ABC"}, // "RA" is too short for a group
        {"Zm9vYmFy", "foobar"},
        {"", ""},
        // Decoding stops at the first group with a fill character; the rest of the output is
        // made of 0 bytes and the cut is taken from the end.
        {"QQ==QUJD", std::string("A\x3f\xff\0", 4)},
        // UTF-8 bytes, as a password line of the settings file holds them.
        {"0J/QsNGA0L7Qu9GM", "Пароль"},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(DecodeToString<TIdDecoderMIME>(text), bytes) << text;
}

TEST(Base64, CountGivesTheNumberOfBytes) {
    std::string result;
    TIdStringSink sink(result);
    TIdDecoderMIME decoder;
    decoder.StartDecoding(sink);
    decoder.DecodeText("xQUJDRA==", 2, 4);
    EXPECT_EQ(result, "ABCD");
}

TEST(Base64, Encodes) {
    TIdEncoderMIME encoder;
    const std::pair<std::string, std::string> cases[] = {
        {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"", ""},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(EncodeToString(encoder, bytes), text) << bytes;

    std::istringstream source("0123456789");
    source.seekg(2);
    EXPECT_EQ(encoder.EncodeBytes(source, 3), "MjM0");
    EXPECT_EQ(encoder.EncodeBytes(source, 100), "NTY3ODk=");
    EXPECT_EQ(encoder.EncodeBytes(source, 100), "");
}

TEST(Base64, EveryByteRoundTripsWholeAndLineByLine) {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i)
        bytes += static_cast<char>(random());
    TIdEncoderMIME encoder;
    const std::string encoded = EncodeToString(encoder, bytes);
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(DecodeToString<TIdDecoderMIME>(encoded), bytes);

    std::string lines;
    for (std::size_t at = 0; at < bytes.size(); at += 57)
        lines += EncodeToString(encoder, bytes.substr(at, 57)) + "\r\n";
    EXPECT_EQ(DecodeLines(lines), bytes);
}

TEST(Base64, DecodingBeforeStartIsAnError) {
    TIdDecoderMIME decoder;
    EXPECT_THROW(decoder.DecodeText("QUJD"), std::logic_error);
}

} // namespace
} // namespace velmorant

namespace velmorant {
namespace {

// The same alphabet decoded one group at a time, never by whole blocks.
class GroupByGroupBase64 : public TIdDecoder4to3 {
public:
    GroupByGroupBase64() : TIdDecoder4to3(table, '=') {}

private:
    static inline const TIdDecodeTable table = MakeDecodeTable(base64CodingTable);
};

std::string Decode(TIdDecoder& decoder, std::string_view line, long long count) {
    std::string result;
    TIdStringSink sink(result);
    decoder.StartDecoding(sink);
    decoder.DecodeText(line, 1, count);
    return result;
}

TEST(Base64, BlockDecodingGivesTheBytesOfGroupByGroupDecoding) {
    // Mostly alphabet characters, so that many 16-character blocks are whole and valid, with
    // fill characters, blanks, CR and bytes outside the alphabet mixed in at random places.
    const std::string others = std::string("= \r\t-.*\x80\xff\0", 11);
    std::mt19937 random(20261215);
    TIdDecoderMIME blocks;
    GroupByGroupBase64 groups;
    for (int round = 0; round < 20000; ++round) {
        const std::size_t length = random() % 120;
        const int strangeOneIn = 1 + static_cast<int>(random() % 200);
        std::string line;
        for (std::size_t i = 0; i < length; ++i) {
            if (static_cast<int>(random() % strangeOneIn) == 0)
                line += others[random() % others.size()];
            else
                line += base64CodingTable[random() % 64];
        }
        const long long count = round % 3 == 0 ? static_cast<long long>(random() % 90) : -1;
        ASSERT_EQ(Decode(blocks, line, count), Decode(groups, line, count))
            << "line " << line << " count " << count;
    }
}

} // namespace
} // namespace velmorant
