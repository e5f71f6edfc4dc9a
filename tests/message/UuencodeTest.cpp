/*
 * Checks uuencode and xxencode at two levels: single lines through the coders, and whole blocks
 * through TIdMessageDecoderUUE. A coded line starts with a character for its byte count, and
 * groups of four characters follow, each holding three bytes. The block tests pull their lines
 * from a LineFeed, which counts them, so they also show where reading stops.
 */
#include "message/IdCoderUUE.h"
#include "message/IdMessageDecoderUUE.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace velmorant {
namespace {

template <class Decoder>
std::string DecodeLine(const std::string& line) {
    std::string result;
    TIdStringSink sink(result);
    Decoder decoder;
    decoder.StartDecoding(sink);
    decoder.DecodeText(line);
    return result;
}

TEST(Uuencode, LineLengthCharacterGivesTheByteCount) {
    const std::string groups(60, '!'); // 15 groups of value 1
    // M is character 77, and 77 - 32 = 45, all that 15 groups hold. L gives 44, so the last byte
    // of the last group is dropped.
    EXPECT_EQ(DecodeLine<TIdDecoderUUE>("M" + groups).size(), 45u);
    EXPECT_EQ(DecodeLine<TIdDecoderUUE>("L" + groups).size(), 44u);
    // The # means 3 bytes. The characters 8, 6, ) and C have the values 24, 22, 9 and 35, and the
    // first byte is 24 * 4 + 22 / 16 = 97, the letter a.
    EXPECT_EQ(DecodeLine<TIdDecoderUUE>("#86)C"), "abc");
    EXPECT_EQ(DecodeLine<TIdDecoderUUE>("# 6)C"), "\x01"
                                                  "bc"); // a blank counts as 0
    EXPECT_EQ(DecodeLine<TIdDecoderUUE>(""), "");
    EXPECT_EQ(DecodeLine<TIdDecoderUUE>("`"), "");
}

TEST(Uuencode, EncodesLinesThatDecodeBack) {
    TIdEncoderUUE uue;
    TIdEncoderXXE xxe;
    EXPECT_EQ(EncodeToString(uue, "abc"), "#86)C");
    EXPECT_EQ(EncodeToString(xxe, "abc"), "1MK7X");
    std::string bytes;
    for (int i = 0; i < 45; ++i)
        bytes += static_cast<char>(i * 37);
    const std::string uueLine = EncodeToString(uue, bytes);
    const std::string xxeLine = EncodeToString(xxe, bytes);
    EXPECT_EQ(uueLine[0], 'M');
    EXPECT_EQ(xxeLine[0], 'h');
    // One count character and 45 / 3 * 4 = 60 characters of data.
    EXPECT_EQ(uueLine.size(), 61u);
    EXPECT_EQ(DecodeLine<TIdDecoderUUE>(uueLine), bytes);
    EXPECT_EQ(DecodeLine<TIdDecoderXXE>(xxeLine), bytes);
    // Sizes that are no multiple of three leave the last group partly filled, and only the count
    // character tells the decoder where the bytes end.
    for (std::size_t size = 1; size < 45; ++size)
        EXPECT_EQ(DecodeLine<TIdDecoderUUE>(EncodeToString(uue, bytes.substr(0, size))),
                  bytes.substr(0, size));
}

TEST(UuencodeBlock, RecognisesBeginLines) {
    // The mode must have exactly three digits and a name must follow, which may contain blanks.
    // Anything else, 000 included, is no begin line.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"begin 644 report.doc", "report.doc"},
        {"BEGIN 600 a b.txt", "a b.txt"},
        {"begin 0644 report.doc", std::nullopt},
        {"begin 000 x", std::nullopt},
        {"begin 64 x", std::nullopt},
        {"begin 644", std::nullopt},
        {"begin 6x4 x", std::nullopt},
        {"beginx644 x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, name] : cases)
        EXPECT_EQ(TIdMessageDecoderInfoUUE::CheckForStart(line), name) << line;
}

// Hands out lines one at a time and remembers how many were taken. The function from Source()
// captures this, so the feed must outlive it.
class LineFeed {
public:
    explicit LineFeed(std::vector<std::string> lines) : lines(std::move(lines)) {}
    TIdMessageDecoderUUE::LineSource Source() {
        // "." stands for the end of the letter, as after the rest of the lines.
        return [this]() -> std::optional<std::string> {
            if (next >= lines.size())
                return std::nullopt;
            // The position moves on before the line is looked at, so a "." counts as read: "#86)C"
            // and "." make 2.
            const std::string& line = lines[next++];
            if (line == ".")
                return std::nullopt;
            return line;
        };
    }
    std::size_t Read() const { return next; }

private:
    std::vector<std::string> lines;
    std::size_t next = 0;
};

TEST(UuencodeBlock, ReadsUuencodeAndXxencodeUpToEnd) {
    struct Case {
        std::vector<std::string> lines;
        std::string content;
        std::string transfer;
        // What ReadBody() returns: true when the source ran out before the block ended, false when
        // the block ended or, at an empty first line, never began.
        bool endOfLetter;
        std::size_t linesRead;
    };
    TIdEncoderXXE xxe;
    const std::string bytes(45, 'q');
    // The first line picks the scheme, here # for UUE and h for XXE. Later empty, blank and
    // zero-count lines add nothing, and the end line matches in capitals and with blanks around
    // it, so the first case stops after 5 lines and leaves "after" unread.
    const Case cases[] = {
        {{"#86)C", "", "  ", "`", " END ", "after"}, "abc", "UUE", false, 5},
        {{EncodeToString(xxe, bytes), "1MK7X", "+", "end"}, bytes + "abc", "XXE", false, 4},
        {{"#86)C", ".", "end"}, "abc", "UUE", true, 2},
        {{"", "#86)C"}, "", "", false, 1},
        {{"."}, "", "", true, 1},
    };
    for (const Case& c : cases) {
        LineFeed feed(c.lines);
        std::string content;
        TIdStringSink sink(content);
        TIdMessageDecoderUUE decoder("file");
        EXPECT_EQ(decoder.ReadBody(feed.Source(), sink), c.endOfLetter) << c.lines[0];
        EXPECT_EQ(content, c.content) << c.lines[0];
        EXPECT_EQ(decoder.ContentTransfer, c.transfer) << c.lines[0];
        EXPECT_EQ(feed.Read(), c.linesRead) << c.lines[0];
    }
}

TEST(UuencodeBlock, UnknownSchemeFails) {
    // The ~ is a count character in neither alphabet, so no scheme can be chosen from this line.
    LineFeed feed({"~abc", "end"});
    std::string content;
    TIdStringSink sink(content);
    TIdMessageDecoderUUE decoder("file");
    try {
        decoder.ReadBody(feed.Source(), sink);
        FAIL() << "no exception";
    } catch (const EIdException& error) {
        EXPECT_STREQ(error.what(), "Unrecognized UUE encoding scheme.");
    }
}

} // namespace
} // namespace velmorant
