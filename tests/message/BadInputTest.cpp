// Header values and content come from anyone. Each case here must finish (ctest's time limit
// catches a function that loops or grows quadratically on these sizes), stay inside its input
// under the sanitizers, and give a defined result.
#include "message/EncodedWords.h"
#include "message/HeaderParameters.h"
#include "message/IdCoderBinHex4.h"
#include "message/IdCoderMIME.h"
#include "message/IdCoderQuotedPrintable.h"
#include "message/IdCoderUUE.h"
#include "message/IdEMailAddress.h"
#include "message/IdHeaderList.h"
#include "message/InternetDate.h"

#include <gtest/gtest.h>
#include <string>

namespace velmorant {
namespace {

// Gives 256 * copies bytes, each copy running from 0 to 255, so the string holds zero bytes and
// must be handled by its length.
std::string EveryByte(int copies) {
    std::string bytes;
    for (int copy = 0; copy < copies; ++copy)
        for (int i = 0; i < 256; ++i)
            bytes += static_cast<char>(i);
    return bytes;
}

// The space is reserved once, so building the big inputs costs time linear in their size.
std::string Repeat(const std::string& piece, std::size_t times) {
    std::string result;
    result.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        result += piece;
    return result;
}

TEST(BadInput, UnbalancedQuotesAndParenthesesInAddresses) {
    // The odd counts matter: 50001 quotes leave the last one open, and 50001 backslashes leave the
    // last one with nothing to escape.
    const std::string values[] = {
        "\"unclosed <a@b>",
        "(unclosed a@b",
        "a@b (x (y)",
        "a@b)))",
        "\"a\\",
        "<a@b",
        "<\"a@b>",
        "Name <a@b",
        Repeat("(", 50000),
        Repeat("\"", 50001),
        Repeat("<a", 30000),
        Repeat("\\", 50001),
    };
    // Nothing is compared here: a value passes when parsing it and writing it back both return
    // without an exception.
    for (const std::string& value : values) {
        TIdEMailAddressItem item;
        item.SetText(value);
        (void)item.Text();
        TIdEMailAddressList list;
        list.SetAddressesText(value);
        (void)list.AddressesText();
    }
    TIdEMailAddressItem item;
    // The open quote swallows the rest, <a@b> included, so neither a name nor an address comes
    // out.
    item.SetText("\"unclosed <a@b>");
    EXPECT_EQ(item.Name, "");
    EXPECT_EQ(item.Address, "");
}

TEST(BadInput, EncodedWordStartsWithoutAnEnd) {
    // In the repeated "=?ISO-8859-1?Q?" the question mark after Q meets the next "=" and looks
    // like an end, yet the text must stay as it is.
    const std::string values[] = {
        "=?",
        "=?ISO",
        "=?ISO?",
        "=?ISO??",
        "=?ISO???",
        "=?ISO-8859-1?Q?x?",
        Repeat("=?ISO", 40000),
        Repeat("=?ISO-8859-1?Q?", 10000),
        Repeat("=?KOI8-R?B?QUJD", 10000),
        Repeat("=?ISO?x", 20000),
    };
    // Compared inside EXPECT_TRUE, with only 40 characters shown, so that a failure does not print
    // hundreds of kilobytes.
    for (const std::string& value : values)
        EXPECT_TRUE(DecodeEncodedWords(value) == value) << value.substr(0, 40);
}

TEST(BadInput, ThousandsOfEncodedWords) {
    // Many words, and words whose decoded text holds further words.
    const std::string many = Repeat("=?WINDOWS-1251?Q?a?= ", 50000);
    // The blank between two neighbouring words is dropped; only the one after the last word has no
    // word behind it and stays.
    EXPECT_TRUE(DecodeEncodedWords(many) == Repeat("a", 50000) + " ");
    std::string inner = Repeat("=?KOI8-R?Q?b?=", 3000);
    TIdEncoderMIME encoder;
    // The outer word decodes to "x" and 3000 further words, which must be decoded in their turn,
    // giving "x" and 3000 times "b".
    const std::string nested = "=?ISO-8859-1?B?" + EncodeToString(encoder, "x" + inner) + "?=";
    EXPECT_TRUE(DecodeEncodedWords(nested) == "x" + Repeat("b", 3000));
}

TEST(BadInput, HundredKilobyteHeaderValueWithoutBlanks) {
    const std::string value(100 * 1024, 'x');
    TIdHeaderList list;
    list.SetValue("Subject", value);
    // One header makes two entries in the list, but GetValue must still return the value whole,
    // with nothing added where it was split.
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_TRUE(list.GetValue("Subject") == value);
    EXPECT_TRUE(DecodeEncodedWords(value) == value);
    // The byte \xe9 is outside ASCII, so the value needs encoding; decoding must bring back all
    // 102401 bytes.
    const std::string encoded = EncodeWords(value + "\xe9", "", 'Q', TTransfer::bit8, "ISO-8859-1");
    EXPECT_TRUE(DecodeEncodedWords(encoded) == value + "\xe9");
    TIdEMailAddressList addresses;
    addresses.SetAddressesText(value);
    EXPECT_EQ(addresses.Count(), 1u);
    EXPECT_EQ(ParamOf(value, "CHARSET="), "");
    EXPECT_EQ(InternetToLocalDate(value), 0);
    const std::string quoted = "\"" + std::string(100 * 1024, 'y');
    list.SetValue("From", quoted);
    EXPECT_TRUE(list.GetValue("From") == quoted);
}

TEST(BadInput, ZeroAndHighBytesEverywhere) {
    const std::string bytes = EveryByte(4);
    TIdEMailAddressItem item;
    // Refusing such an address with EIdEmailParseError is as good as accepting it; another
    // exception fails the test. Text() must work on the item either way.
    try {
        item.SetText(bytes);
    } catch (const EIdEmailParseError&) {
    }
    (void)item.Text();
    TIdEMailAddressList list;
    try {
        list.SetAddressesText(bytes);
    } catch (const EIdEmailParseError&) {
    }
    (void)list.AddressesText();
    // Zero bytes do not survive decoding, even in text that holds no encoded word.
    EXPECT_EQ(DecodeEncodedWords(bytes).find('\0'), std::string::npos);
    const std::string encoded = EncodeWords(bytes, "", 'B', TTransfer::bit8, "KOI8-R");
    // The length 3 is needed: without it the set would end at its leading zero byte, be empty and
    // match nothing.
    EXPECT_EQ(encoded.find_first_of(std::string("\0\x80\xff", 3)), std::string::npos);
    (void)EncodeWords(bytes, "", 'Q', TTransfer::iso2022jp, "ISO-2022-JP");
    TIdHeaderList headers;
    headers.SetValue("X", bytes);
    (void)headers.GetValue("X");
    (void)InternetToLocalDate(bytes);
    (void)ParamOf(bytes, "NAME=");
    (void)WithoutParam(bytes, "name");
    (void)SplitCommaList(bytes);
    (void)DecodeToString<TIdDecoderMIME>(bytes);
    (void)DecodeToString<TIdDecoderUUE>(bytes);
    (void)DecodeToString<TIdDecoderXXE>(bytes);
    (void)DecodeToString<TIdDecoderQuotedPrintable>(bytes);
    EXPECT_THROW(DecodeToString<TIdDecoderBinHex4>(bytes), EIdBinHex4Damaged);
}

TEST(BadInput, DatesWithImpossibleFields) {
    const std::string values[] = {
        "Tue, 99 Mar 2024 10:00:00 +0000",
        "Tue, 05 Mar 99999999999 10:00:00",
        "Tue, 05 Mar 2024 99:99:99 +0000",
        "Tue, -5 Mar 2024 10:00:00",
        "Tue, 05 Mar -2024 10:00:00",
        "Tue, 05 Mar 2024 10:00:00 +9999",
        "Tue, 05 Mar 2024 :::: +0000",
        "Tue,",
        "Tue, 0 Jan 0 0:0:0",
        "Mon Jan",
        "Wed, 29 Feb 2023 10:00:00 +0000",
        "PM AM : ",
    };
    for (const std::string& value : values) {
        const TDateTime local = InternetToLocalDate(value);
        // TDateTime counts days from 30 December 1899, which makes 31 December 9999 day 2958465; a
        // result is either 0 or a date below a limit slightly past that.
        EXPECT_TRUE(local == 0 || (local > 0 && local < 3000000)) << value;
    }
    // 2023 is not a leap year, so the whole date is refused instead of rolling over to 1 March.
    EXPECT_EQ(InternetToLocalDate("Wed, 29 Feb 2023 10:00:00 +0000"), 0);
    EXPECT_EQ(ZoneOffset("+9999"), 0);
}

TEST(BadInput, Base64WithCharactersOutsideTheAlphabet) {
    // Foreign characters spoil their own group only; the output length stays that of the text.
    EXPECT_EQ(DecodeToString<TIdDecoderMIME>("QU*DQUJD").size(), 6u);
    // "QU*D" is spoilt but still fills three bytes, so "QUJD" keeps its place and gives "ABC" from
    // index 3.
    EXPECT_EQ(DecodeToString<TIdDecoderMIME>("QU*DQUJD").substr(3), "ABC");
    EXPECT_EQ(DecodeToString<TIdDecoderMIME>("!!!!").size(), 3u);
    // The explicit length 8 keeps the zero bytes in the input: two groups of four characters,
    // hence six bytes.
    EXPECT_EQ(DecodeToString<TIdDecoderMIME>(std::string("\0\0\0\0\xff\xff\xff\xff", 8)).size(),
              6u);
    // A single character is too short for a group and gives nothing.
    EXPECT_EQ(DecodeToString<TIdDecoderMIME>("Q"), "");
}

TEST(BadInput, TruncatedUuencodeLines) {
    // A line shorter than its count gives the count, filled with 0 bytes; a foreign length
    // character is read as 255 bytes.
    std::string out;
    // The sink writes into out, so clearing out between the lines below is enough; the decoder is
    // started once for all of them.
    TIdStringSink sink(out);
    TIdDecoderUUE decoder;
    decoder.StartDecoding(sink);
    // "M" is 77 - 32 = 45 bytes. "86)C" holds the values 24, 22, 9 and 35, which make "abc", and
    // the other 42 bytes are filled in.
    decoder.DecodeText("M86)C");
    EXPECT_EQ(out, std::string("abc") + std::string(42, '\0'));
    out.clear();
    decoder.DecodeText("M86");
    EXPECT_EQ(out.size(), 45u);
    out.clear();
    decoder.DecodeText("M");
    EXPECT_EQ(out, std::string(45, '\0'));
    out.clear();
    // The literal is split because a hex escape takes every hex digit that follows, and "86" would
    // become part of it.
    decoder.DecodeText("\xff"
                       "86)C");
    EXPECT_EQ(out.size(), 255u);
    out.clear();
    // "#" is 35 - 32 = 3 bytes; the count decides, and the rest of the 400 characters is ignored.
    decoder.DecodeText("#" + std::string(400, '!'));
    EXPECT_EQ(out.size(), 3u);
}

TEST(BadInput, QuotedPrintableEqualsAtTheEnd) {
    // An "=" before a line end or the end of the text joins lines and gives no byte. In "a=4" the
    // single digit is taken as the value 4.
    const std::pair<std::string, std::string> cases[] = {
        {"=", ""},  {"abc=", "abc"}, {"abc=\r\n", "abc"}, {"a=4", "a\x04"},
        {"==", ""}, {"=\r", ""},     {"= ", ""},          {"=\r\n=\r\n", ""},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(DecodeToString<TIdDecoderQuotedPrintable>(text), bytes) << text;
}

} // namespace
} // namespace velmorant
