/*
 * Checks encoders chosen by name against exact text: line lengths, begin and end framing, and
 * escapes. EncodeContent runs a string through a fresh encoder into a string sink, and Bytes
 * supplies repeatable binary input. Base64 and uuencode output also goes back through the matching
 * decoder, line by line and without line ends.
 */
#include "base/IdException.h"
#include "message/IdCoderMIME.h"
#include "message/IdCoderUUE.h"
#include "message/IdMessageCoder.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace velmorant {
namespace {

std::string EncodeContent(const std::string& name, const std::string& content,
                          const std::string& fileName = "") {
    std::unique_ptr<TIdMessageEncoder> encoder = CreateMessageEncoder(name);
    encoder->Filename = fileName;
    std::istringstream source(content);
    std::string out;
    TIdStringSink sink(out);
    encoder->EncodeContent(source, sink);
    return out;
}

// 131 is odd, so 256 bytes in a row take 256 different values: 7, 138, 13 and so on.
std::string Bytes(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes += static_cast<char>(i * 131 + 7);
    return bytes;
}

TEST(ContentEncoder, Base64LinesHold57Bytes) {
    const std::string one = EncodeContent("MIME", Bytes(57));
    EXPECT_EQ(one.size(), 78u);
    EXPECT_EQ(one.substr(76), "\r\n");
    const std::string many = EncodeContent("MIME", Bytes(57 * 100 + 1));
    // 100 full lines of 78 characters with their line ends, then one byte as 4 characters and a
    // line end: 7800 + 6 = 7806.
    EXPECT_EQ(many.size(), 101 * 78u - 76 + 4);
    std::string decoded;
    TIdStringSink sink(decoded);
    TIdDecoderMIME decoder;
    decoder.StartDecoding(sink);
    for (std::size_t at = 0; at < many.size(); at += 78)
        decoder.DecodeText(
            std::string_view(many).substr(at, std::min<std::size_t>(76, many.size() - at - 2)));
    EXPECT_EQ(decoded, Bytes(57 * 100 + 1));
    EXPECT_EQ(EncodeContent("MIME", ""), "");
}

TEST(ContentEncoder, UuencodeAndXxencodeFraming) {
    const std::string content = Bytes(100);
    const std::string uue = EncodeContent("UUE", content, "report.doc");
    // The character after the line end is the length of a full 45-byte line: M in uuencode (32 +
    // 45 = 77), h in the XXE alphabet. A line of length zero comes before the end line.
    EXPECT_EQ(uue.rfind("begin 660 report.doc\r\nM", 0), 0u) << uue;
    EXPECT_EQ(uue.substr(uue.size() - 10), "\r\n`\r\nend\r\n");
    const std::string xxe = EncodeContent("XXE", content, "x");
    EXPECT_EQ(xxe.rfind("begin 660 x\r\nh", 0), 0u);
    EXPECT_EQ(xxe.substr(xxe.size() - 10), "\r\n+\r\nend\r\n");

    std::string decoded;
    TIdStringSink sink(decoded);
    TIdDecoderUUE decoder;
    decoder.StartDecoding(sink);
    std::size_t from = uue.find("\r\n") + 2;
    for (int line = 0; line < 3; ++line) {
        std::size_t end = uue.find("\r\n", from);
        decoder.DecodeText(std::string_view(uue).substr(from, end - from));
        from = end + 2;
    }
    EXPECT_EQ(decoded, content);
}

TEST(ContentEncoder, QuotedPrintableFromTheCurrentPosition) {
    std::unique_ptr<TIdMessageEncoder> encoder = CreateMessageEncoder("QP");
    std::istringstream source("skip.dot line\r\n=\r\n");
    // Encoding starts where the stream stands, so the dot becomes the first character of a line
    // and is escaped.
    source.seekg(4);
    std::string out;
    TIdStringSink sink(out);
    encoder->EncodeContent(source, sink);
    EXPECT_EQ(out, "=2Edot line\r\n=3D\r\n");
}

TEST(ContentEncoder, LookupByName) {
    EXPECT_EQ(MessageEncoderNames(), (std::vector<std::string>{"MIME", "QP", "UUE", "XXE"}));
    EXPECT_EQ(FindMessageEncoder("uue"), "UUE");
    EXPECT_NE(dynamic_cast<TIdMessageEncoderXXE*>(CreateMessageEncoder("XXE").get()), nullptr);
    // Decimal 660, not an octal literal: its digits appear unchanged in the begin line.
    EXPECT_EQ(CreateMessageEncoder("MIME")->PermissionCode, 660);
    try {
        CreateMessageEncoder("BASE64");
        FAIL() << "no exception";
    } catch (const EIdException& error) {
        EXPECT_STREQ(error.what(), "Message encoder not found: BASE64");
    }
}

} // namespace
} // namespace velmorant
