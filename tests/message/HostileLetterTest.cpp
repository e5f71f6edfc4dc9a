// Letters made to hurt the reader: each ends in an error or a result, never a crash, a hang or
// memory beyond the reader's bounds.

#include "message/IdMessage.h"
#include "message/IdMessageDecoder.h"
#include "tests/message/LetterSupport.h"

#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::ReadRetrieved;

const std::string kMultipartHeader =
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";

TEST(HostileLetter, TenThousandNestedMultipartsAreReadWithoutRecursion) {
    const int depth = 10000;
    std::string letter = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b0\r\n\r\n";
    for (int i = 1; i <= depth; ++i)
        letter += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=b" +
                  std::to_string(i) + "\r\n\r\n";
    letter += "--b" + std::to_string(depth) + "\r\nContent-Type: text/plain\r\n\r\ndeep\r\n";
    for (int i = depth; i >= 0; --i)
        letter += "--b" + std::to_string(i) + "--\r\n";
    letter += ".\r\n";

    TIdMessage message;
    ReadRetrieved(message, letter);
    ASSERT_EQ(message.Parts().Count(), depth + 1);
    for (int i = 1; i < depth; i += 997)
        EXPECT_EQ(message.Parts()[i].ParentPart, i - 1);
    const auto& deepest = dynamic_cast<const TIdText&>(message.Parts()[depth]);
    EXPECT_EQ(deepest.Lines, std::vector<std::string>{"deep"});
    EXPECT_EQ(deepest.ParentPart, depth - 1);
}

TEST(HostileLetter, BoundaryThatNeverClosesEndsWithTheLetter) {
    TIdMessage message;
    ReadRetrieved(message, kMultipartHeader +
                               "--b\r\nContent-Type: application/octet-stream; name=a\r\n"
                               "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\nREVG\r\n.\r\n");
    ASSERT_EQ(message.Parts().Count(), 1);
    EXPECT_EQ(test::ContentOf(message.Parts()[0]), "ABCDEF");
    EXPECT_EQ(message.BoundaryStack().Count(), 1);
}

// A header is read whole into memory, so it has a bound: a letter's or a part's header line
// over 1 MiB, or a header over 10 MiB, makes the letter one that cannot be read. Text kept whole
// has bounds of its own: a line over 16 MiB, all text over 64 MiB.
TEST(HostileLetter, HeadersAndTextPastTheirBoundsFailTheLetter) {
    const std::string huge(100 * 1024 * 1024, 'a');
    const auto failure = [](const std::string& letter) {
        TIdMessage message;
        try {
            ReadRetrieved(message, letter);
        } catch (const EIdMessageTooLong& error) {
            return std::string(error.what());
        }
        return std::string("read");
    };
    EXPECT_EQ(failure("Subject: " + huge + "\r\n\r\nbody\r\n.\r\n"),
              "A header line of the letter is longer than 1 MiB.");
    EXPECT_EQ(failure(kMultipartHeader + "--b\r\nX-Filler: " + huge +
                      "\r\nContent-Type: text/plain\r\n\r\nafter\r\n--b--\r\n.\r\n"),
              "A header line of the letter is longer than 1 MiB.");
    std::string manyLines;
    while (manyLines.size() <= (std::size_t{10} << 20))
        manyLines += "X-Filler: " + std::string(4000, 'f') + "\r\n";
    EXPECT_EQ(failure(manyLines + "\r\nbody\r\n.\r\n"),
              "The letter's header is longer than 10 MiB.");
    EXPECT_EQ(failure(kMultipartHeader + "--b\r\n" + manyLines + "\r\nx\r\n--b--\r\n.\r\n"),
              "The letter's header is longer than 10 MiB.");
    EXPECT_EQ(failure("Subject: s\r\n\r\n" + huge.substr(0, 17 << 20) + "\r\n.\r\n"),
              "A line of the letter is longer than 16 MiB.");
    std::string text;
    for (const std::string line(1 << 20, 't'); text.size() <= (std::size_t{64} << 20);)
        text += line + "\r\n";
    EXPECT_EQ(failure("Subject: s\r\n\r\n" + text + ".\r\n"),
              "The letter's text is longer than 64 MiB.");
    EXPECT_EQ(failure(kMultipartHeader + "--b\r\nContent-Type: text/html\r\n\r\n" + text +
                      "--b--\r\n.\r\n"),
              "The letter's text is longer than 64 MiB.");

    // Up to the bounds everything is read; the CR of a line's CR LF counts as one byte of it.
    const std::string longest((std::size_t{1} << 20) - 10, 's');
    TIdMessage message;
    ReadRetrieved(message, "Subject: " + longest + "\r\n\r\n" + huge.substr(0, (16 << 20) - 1) +
                               "\r\n.\r\n");
    EXPECT_EQ(message.Subject, longest);
    ASSERT_EQ(message.Body.size(), 1u);
    EXPECT_EQ(message.Body[0].size(), (std::size_t{16} << 20) - 1);
}

TEST(HostileLetter, PartHeaderThatNeverEnds) {
    std::string lines;
    for (int i = 0; i < 100000; ++i)
        lines += "X-Line-" + std::to_string(i) + ": value\r\n";
    TIdMessage message;
    // Ended by the letter's last line, or by the server closing the connection.
    EXPECT_THROW(ReadRetrieved(message, kMultipartHeader + "--b\r\n" + lines + ".\r\n"),
                 EIdException);
    EXPECT_THROW(ReadRetrieved(message, kMultipartHeader + "--b\r\n" + lines),
                 EIdConnClosedGracefully);
}

TEST(HostileLetter, LetterCutOffInsideABase64Line) {
    for (const std::string& cut : {std::string("QUJDREVG"), std::string("QUJDRE")}) {
        TIdMessage message;
        EXPECT_THROW(ReadRetrieved(message, kMultipartHeader +
                                                "--b\r\nContent-Type: image/png; name=x.png\r\n"
                                                "Content-Transfer-Encoding: base64\r\n\r\n"
                                                "QUJDREVG\r\n" +
                                                cut),
                     EIdConnClosedGracefully);
        EXPECT_EQ(message.Parts().Count(), 0);
    }
}

} // namespace
} // namespace velmorant
