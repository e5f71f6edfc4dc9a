// Letters made to hurt the reader: each ends in an error or a result, never a crash, a hang or
// memory beyond what the longest line needs.

#include "message/IdMessage.h"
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

TEST(HostileLetter, HundredMegabyteHeaderLine) {
    const std::string huge(100 * 1024 * 1024, 'a');
    {
        // The letter's own header lines may be of any length too.
        TIdMessage message;
        ReadRetrieved(message, "Subject: " + huge + "\r\n\r\nbody\r\n.\r\n");
        EXPECT_EQ(message.Subject.size(), huge.size());
        EXPECT_EQ(message.Body, std::vector<std::string>{"body"});
    }
    {
        // Part header lines may be of any length; the line is held once and the part read.
        TIdMessage message;
        ReadRetrieved(message, kMultipartHeader + "--b\r\nX-Filler: " + huge +
                                   "\r\nContent-Type: text/plain\r\n\r\nafter\r\n--b--\r\n.\r\n");
        ASSERT_EQ(message.Parts().Count(), 1);
        EXPECT_EQ(dynamic_cast<const TIdText&>(message.Parts()[0]).Lines,
                  std::vector<std::string>{"after"});
        ASSERT_EQ(message.Parts()[0].ExtraHeaders.Count(), 1u);
        EXPECT_EQ(message.Parts()[0].ExtraHeaders[0].size(), huge.size() + 9);
    }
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
