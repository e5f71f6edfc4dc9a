/*
 * Checks quoted-printable coding against tables of exact results, then by encoding text and
 * decoding it back. Decode() starts a fresh decoder for each call, so no state passes from one
 * text to the next. The Encodes table runs through a single encoder, which must therefore carry
 * nothing over between strings. Encoded text is decoded one line at a time.
 */
#include "message/IdCoderQuotedPrintable.h"

#include <gtest/gtest.h>
#include <string>

namespace velmorant {
namespace {

std::string Decode(const std::string& text) {
    std::string result;
    TIdStringSink sink(result);
    TIdDecoderQuotedPrintable decoder;
    decoder.StartDecoding(sink);
    decoder.DecodeText(text);
    return result;
}

TEST(QuotedPrintable, Decodes) {
    // Broken escapes are tolerated: =G1 loses only its =, and the =4 that ends a text counts as
    // one digit, giving byte 4. Blanks before a line break are dropped unless encoded, as in
    // end=20.
    const std::pair<std::string, std::string> cases[] = {
        {"a=3Db\r\n", "a=b\r\n"},
        {"abc=\r\n", "abc"},
        {"abc=  \r\n", "abc"},
        {"=G1", "G1"},
        {"abc  \t\r\n", "abc\r\n"},
        {"a=", "a"},
        {"=41=4", "A\x04"},
        {"=A x", "\n x"},
        {"=e9t=E9", "\xe9t\xe9"},
        {"end=20\r\n", "end \r\n"},
        {"=20=20\r\n", "  \r\n"},
        {"a= b", "a b"},
        {"", ""},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(Decode(text), bytes) << text;
}

TEST(QuotedPrintable, Encodes) {
    // A lone CR or LF becomes CR LF, and text without a final line break gets one. Blanks and tabs
    // are encoded at a line's end.
    const std::pair<std::string, std::string> cases[] = {
        {".abc", "=2Eabc\r\n"},
        {"abc ", "abc=20\r\n"},
        {"a\tb\t", "a\tb=09\r\n"},
        {"a=b", "a=3Db\r\n"},
        {"\xe9t\xe9", "=E9t=E9\r\n"},
        {"a\r\nb", "a\r\nb\r\n"},
        {"a\nb\rc\r\n", "a\r\nb\r\nc\r\n"},
        {std::string(100, 'a'), std::string(70, 'a') + "=\r\n" + std::string(30, 'a') + "\r\n"},
        {"", ""},
    };
    TIdEncoderQuotedPrintable encoder;
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(EncodeToString(encoder, bytes), text) << bytes;
}

TEST(QuotedPrintable, NoEncodedLineStartsWithADot) {
    // The dot after a soft break would start a line and be taken for SMTP's dot.
    TIdEncoderQuotedPrintable encoder;
    const std::string encoded = EncodeToString(encoder, std::string(70, 'a') + ".bbb");
    EXPECT_EQ(encoded, std::string(70, 'a') + "=\r\n=2Ebbb\r\n");
    EXPECT_EQ(Decode(std::string(70, 'a') + "=\r\n") + Decode("=2Ebbb\r\n"),
              std::string(70, 'a') + ".bbb\r\n");
}

TEST(QuotedPrintable, LinesStayShortAndDecodeBack) {
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        // 7 and 256 share no factor, so the text runs through every byte value. CR and LF are
        // replaced by x, which leaves the added CR LF pairs as the only line breaks.
        text += static_cast<char>(i * 7 % 256 == '\r' || i * 7 % 256 == '\n' ? 'x' : i * 7 % 256);
        if (i % 150 == 149)
            text += "\r\n";
    }
    text += "\r\n";
    TIdEncoderQuotedPrintable encoder;
    const std::string encoded = EncodeToString(encoder, text);
    std::string decoded;
    std::size_t from = 0;
    while (from < encoded.size()) {
        std::size_t end = encoded.find("\r\n", from);
        const std::string line = encoded.substr(from, end - from);
        EXPECT_LE(line.size(), 73u);
        // An = of the text itself is encoded as =3D, so one at a line's end is a soft break, after
        // at most 70 characters.
        if (line.back() == '=') {
            EXPECT_LE(line.size(), 71u);
        }
        decoded += Decode(line + "\r\n");
        from = end + 2;
    }
    EXPECT_EQ(decoded, text);
}

} // namespace
} // namespace velmorant
