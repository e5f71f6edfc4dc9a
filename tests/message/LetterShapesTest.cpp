// Letters in the shapes real mailers send that the reader must read without losing a byte:
// nested multiparts with missing or early closing lines, sloppy base64 and quoted-printable,
// headers without their empty line, long lines, uuencoded parts and extended parameters.

#include "message/IdAttachmentFile.h"
#include "message/IdCoderMIME.h"
#include "message/IdMessage.h"
#include "tests/message/LetterSupport.h"
#include "tests/support/MessageSummary.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::AsRetrieved;
using test::ContentOf;
using test::LetterStream;
using test::ReadRetrieved;

// The text starts with "body [...]", its lines joined by "|", followed by one line per part:
// "text" or "file", the content type, the index of the parent part (-1 at the top level), a file's
// name, and the content in brackets. Expected strings below are written in this form, so they pin
// the order and nesting of parts as well as their bytes.
std::string Summary(const TIdMessage& message) {
    return test::MessageSummary(message);
}

// Reads a letter written with LF line ends as a POP3 server sends it after RETR.
std::string Read(const std::string& letter) {
    // A new message for each letter, so no part or header of an earlier one can show up in the
    // summary.
    TIdMessage message;
    ReadRetrieved(message, AsRetrieved(letter));
    return Summary(message);
}

// Ends with the empty line that closes the letter's header, so a test goes on directly with
// "--out" or other body text.
const std::string kMixed = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"out\"\n\n";

// The letter is written with plain LF line ends, and expected is the complete summary rather than
// a piece of it.
struct ShapeCase {
    const char* name;
    std::string letter;
    std::string expected;
};

void ExpectShapes(const std::vector<ShapeCase>& cases) {
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the whole summary means that an extra part, a lost part or a wrong parent
        // fails the row just as wrong content does.
        EXPECT_EQ(Read(c.letter), c.expected);
    }
}

TEST(LetterShapes, OuterDelimitersCloseTheLevelsInsideThem) {
    // Stops without "--in--" on purpose: each row below decides how the inner level ends.
    const std::string inner = "--out\nContent-Type: multipart/alternative; boundary=\"in\"\n\n"
                              "--in\nContent-Type: text/plain\n\nplain\n"
                              "--in\nContent-Type: text/html\n\n<b>html</b>\n";
    // Opens with the outer delimiter, so its part must come out with parent -1, even when the
    // inner level was still open before it.
    const std::string attachment = "--out\nContent-Type: application/octet-stream; name=\"a.bin\"\n"
                                   "Content-Transfer-Encoding: base64\n\nQUJD\n";
    // The multipart container is itself listed, as an empty text part. It is the first part, index
    // 0, which is why the two texts inside it have parent 0.
    const std::string containerAndTexts = "text multipart/alternative -1 []\n"
                                          "text text/plain 0 [plain]\n"
                                          "text text/html 0 [<b>html</b>]\n";
    // When an outer delimiter arrives, the inner level is finished even without its own closing
    // line. Lines after "--out--" go to the body, so "epilogue" shows up there and not in the last
    // part. In the last row the outer delimiter also has to end base64 content: REVG gives DEF and
    // nothing of the delimiter.
    ExpectShapes({
        {"inner level never closed", kMixed + inner + attachment + "--out--\n",
         "body []\n" + containerAndTexts + "file application/octet-stream -1 a.bin [ABC]\n"},
        {"inner closing then outer closing, then an epilogue",
         kMixed + inner + "--in--\n--out--\nepilogue\n", "body [epilogue]\n" + containerAndTexts},
        {"outer closing right after an inner part", kMixed + inner + "--out--\nafter\n",
         "body [after]\n" + containerAndTexts},
        {"outer delimiter inside an inner attachment",
         kMixed +
             "--out\nContent-Type: multipart/related; boundary=\"in\"\n\n"
             "--in\nContent-Type: image/png; name=\"p.png\"\n"
             "Content-Transfer-Encoding: base64\n\nREVG\n" +
             attachment + "--out--\n",
         "body []\ntext multipart/related -1 []\nfile image/png 0 p.png [DEF]\n"
         "file application/octet-stream -1 a.bin [ABC]\n"},
    });
}

TEST(LetterShapes, BoundaryWithBlanksAndEqualsSignsIsKeptAsWritten) {
    // A delimiter line is two dashes and the boundary, so the five dashes of "----- =_aaaa1"
    // become seven. Cutting the value at its blank or its "=" would make the delimiters
    // unrecognisable. Blanks or a tab after a delimiter are ignored, for the opening and the
    // closing line alike.
    ExpectShapes({
        {"in a part header",
         kMixed + "--out\nContent-Type: multipart/alternative;\n boundary=\"----- =_aaaa1\"\n\n"
                  "------- =_aaaa1\nContent-Type: text/plain\n\none\n"
                  "------- =_aaaa1\nContent-Type: text/plain\n\ntwo\n------- =_aaaa1--\n"
                  "--out\nContent-Type: text/plain; name = \"n.txt\"\n\nthree\n--out--\n",
         "body []\ntext multipart/alternative -1 []\ntext text/plain 0 [one]\n"
         "text text/plain 0 [two]\nfile text/plain -1 n.txt [three]\n"},
        {"fields without a blank after the colon",
         kMixed + "--out\nContent-Type:text/plain\nContent-Disposition:attachment; "
                  "filename=a.txt\n\nfile\n--out--\n",
         "body []\nfile text/plain -1 a.txt [file]\n"},
        {"delimiter lines with trailing blanks",
         "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b =1\"\n\n"
         "--b =1  \nContent-Type: text/plain\n\none\n--b =1--\t\n",
         "body []\ntext text/plain -1 [one]\n"},
    });
}

// The content must bring its own final line end, since "--out--" is added straight after it and
// counts as a delimiter only at the start of a line. The part is named f.bin, which the expected
// summaries repeat.
std::string AttachmentLetter(const std::string& transfer, const std::string& content) {
    return kMixed + "--out\nContent-Type: application/octet-stream; name=\"f.bin\"\n" +
           "Content-Transfer-Encoding: " + transfer + "\n\n" + content + "--out--\n";
}

TEST(LetterShapes, Base64ContentAsEncodersAndMailersLeaveIt) {
    const struct {
        const char* name;
        std::string content;
        std::string bytes;
    } cases[] = {
        {"groups split over lines", "SGVsbG8\nsIHdvcmxkISAw\nMTIzNDU2Nzg5\n",
         "Hello, world! 0123456789"},
        {"blanks, stray characters and a CR", "SGVs bG8s*IHdv\rcmxk\n", "Hello, world"},
        {"last group without padding", "SGVsbA\n", "Hell"},
        {"last group of three without padding", "SGVsbG8\n", "Hello"},
        {"text after the padding adds nothing", "SGVsbA==\n--out-->\nc2lnbmF0dXJl\n", "Hell"},
        {"a single character left over", "SGVsbA==Q\n", "Hell"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(AttachmentLetter("base64", c.content)),
                  "body []\nfile application/octet-stream -1 f.bin [" + c.bytes + "]\n");
    }
    // The same rules hold for a base64 text part and for a letter that is one base64 text.
    EXPECT_EQ(Read(kMixed + "--out\nContent-Type: text/plain\nContent-Transfer-Encoding: base64"
                            "\n\nSGVsbG8sIHdv\ncmxk\n--out--\n"),
              "body []\ntext text/plain -1 [Hello, world]\n");
    // Without any multipart header the decoded text goes to the body, and no part is made.
    EXPECT_EQ(Read("MIME-Version: 1.0\nContent-Transfer-Encoding: base64\n\nSGVs\nbG8\n"),
              "body [Hello]\n");
}

TEST(LetterShapes, QuotedPrintableKeepsEqualsSignsThatAreNoCodes) {
    // "=" starts a code only before two hex digits, in either case, so =e9 is the byte E9, while
    // "=od", "=1 " and "=G1" stay as they are. At the end of a line, even with blanks after it,
    // "=" joins the next line on; a tab with text behind it is no line end, so "=\tc" is kept.
    const struct {
        const char* content;
        const char* bytes;
    } cases[] = {
        {"ref=od and =1 stay\n", "ref=od and =1 stay"},
        {"soft=\nbreak=  \nhere\n", "softbreakhere"},
        {"=3D=41=e9\n", "=A\xE9"},
        {"a=G1 b=\tc\n", "a=G1 b=\tc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(Read(AttachmentLetter("quoted-printable", c.content)),
                  std::string("body []\nfile application/octet-stream -1 f.bin [") + c.bytes +
                      "]\n");
    }
}

TEST(LetterShapes, ServerDotsAreRemovedBeforeAnyDecoding) {
    // The server doubles a dot that starts a line, and the extra one has to go before the content
    // is decoded. The uuencoded rows show why: a line's first character gives its length, and 14
    // bytes are written as 14 + 32 = 46, which is a dot. With the doubled dot left in, the data
    // would be shifted by one character. In the plain letter ".." travels as three dots and must
    // come back as two.
    ExpectShapes({
        {"quoted-printable text part",
         kMixed + "--out\nContent-Type: text/plain\nContent-Transfer-Encoding: quoted-printable"
                  "\n\nfeet...\n...\n.=3D.\n--out--\n",
         "body []\ntext text/plain -1 [feet...|...|.=.]\n"},
        {"uuencoded block in a plain letter",
         "Subject: x\n\nbegin 644 f.txt\n.9F]U<G1E96X@8GET97, \n`\nend\ntail\n",
         "body [tail]\nfile  -1 f.txt [fourteen bytes]\n"},
        {"uuencoded part",
         AttachmentLetter("x-uuencode", "begin 644 f.txt\n.9F]U<G1E96X@8GET97, \n`\nend\n"),
         "body []\nfile application/octet-stream -1 f.bin [fourteen bytes]\n"},
        {"plain letter", "Subject: x\n\n.hidden\n..\n", "body [.hidden|..]\n"},
    });
}

TEST(LetterShapes, HeaderWithoutItsEmptyLineEndsAtTheFirstLineThatIsNoField) {
    // The first line that is no field is already content, and so is everything after it, even
    // "Note: kept" with its colon. A delimiter also ends a part's header; that part is still kept,
    // with empty content, so later parts do not change their index.
    ExpectShapes({
        {"letter", "Subject: x\nFrom: a@b.c\nThis line has no colon\nNote: kept\n",
         "body [This line has no colon|Note: kept]\n"},
        {"part",
         kMixed + "--out\nContent-Type: text/plain\nHello there\n"
                  "--out\nContent-Type: text/plain\n\nsecond\n--out--\n",
         "body []\ntext text/plain -1 [Hello there]\ntext text/plain -1 [second]\n"},
        {"part header cut by the next delimiter",
         kMixed + "--out\nContent-Type: text/plain\n--out\nContent-Type: text/plain\n\nnext\n"
                  "--out--\n",
         "body []\ntext text/plain -1 []\ntext text/plain -1 [next]\n"},
    });

    // A header fetch keeps the fields only.
    TIdMessage message;
    LetterStream letter(AsRetrieved("Subject: x\nbody line\nX-Not: a field\n"));
    letter.ReadHeaderAnswer(message);
    // "body line" has ended the header, so the field-like line after it is not counted.
    EXPECT_EQ(message.HeaderLines.Count(), 1u);
    EXPECT_EQ(message.Subject, "x");
}

TEST(LetterShapes, PartWithoutTypeIsPlainText) {
    // The first part has no header at all, just the empty line after its delimiter. The second has
    // only an inline disposition, which does not turn it into a file.
    EXPECT_EQ(Read(kMixed + "--out\n\nhello\n--out\nContent-Disposition: inline\n\nagain\n"
                            "--out--\n"),
              "body []\ntext text/plain -1 [hello]\ntext text/plain -1 [again]\n");
}

// A letter whose own type is not text becomes a single attachment part. There is no
// Content-Disposition here, so the file name can only come from the name parameter of
// Content-Type.
TEST(LetterShapes, LetterThatIsOneAttachmentKeepsTheNameOfItsType) {
    TIdMessage message;
    ReadRetrieved(message, AsRetrieved("MIME-Version: 1.0\nContent-Type: application/pdf; "
                                       "name=\"report.pdf\"\nContent-Transfer-Encoding: base64"
                                       "\n\nJVBERi0=\n"));
    ASSERT_EQ(message.Parts().Count(), 1);
    // A cast to a reference throws if the part is of another class, so a part of the wrong kind
    // fails the test here.
    const auto& file = dynamic_cast<const TIdAttachmentFile&>(message.Parts()[0]);
    EXPECT_EQ(file.AttachmentName, "report.pdf");
    EXPECT_EQ(ContentOf(file), "%PDF-");
}

TEST(LetterShapes, LongLinesAreReadWhole) {
    const std::string longText(70000, 'h');
    TIdMessage message;
    ReadRetrieved(message, AsRetrieved("Subject: " + std::string(20000, 's') +
                                       "\nX-Html: yes\n\n<p>" + longText + "</p>\nend\n"));
    EXPECT_EQ(message.Subject, std::string(20000, 's'));
    EXPECT_EQ(message.Body, (std::vector<std::string>{"<p>" + longText + "</p>", "end"}));

    // Attachment content comes in pieces; the bytes must come out the same at every edge.
    std::string bytes;
    // i * 7 runs through the byte values and i >> 5 changes the pattern every 32 bytes, so
    // neighbouring stretches differ and a piece lost or read twice shows. The bytes include 0, CR
    // and LF, which is why this content travels as base64.
    for (int i = 0; i < 250000; ++i)
        bytes += static_cast<char>((i * 7) ^ (i >> 5));
    std::string oneLine;
    TIdEncoderMIME encoder;
    encoder.Encode(bytes, oneLine);
    EXPECT_EQ(Read(AttachmentLetter("base64", oneLine + "\n")),
              "body []\nfile application/octet-stream -1 f.bin [" + bytes + "]\n");
    // The lengths lie at and around 65536: a line of exactly that size, one whose 65536th byte is
    // a lone CR that must not be taken for a line end, and one more than three times as long.
    const std::string plain[] = {std::string(65536, 'x'), std::string(65535, 'x') + "\ryyy",
                                 std::string(200001, 'z')};
    for (const std::string& content : plain) {
        SCOPED_TRACE(content.size());
        // Line ends inside the content come out as CR LF, but the one before the delimiter is not
        // part of it. The line "next" shows that reading goes on correctly after the long line.
        EXPECT_EQ(Read(AttachmentLetter("8bit", content + "\nnext\n")),
                  "body []\nfile application/octet-stream -1 f.bin [" + content + "\r\nnext]\n");
    }
}

TEST(LetterShapes, ExtendedParametersNameTheBoundaryAndTheFile) {
    // The boundary a%20b decodes to "a b", so the delimiters are "--a b". The file name is joined
    // from three sections, two percent-coded and one quoted. Its five Cyrillic letters take ten
    // UTF-8 bytes but give five underscores, so the replacement goes by character, after decoding.
    // In the second row the ISO-8859-1 byte E4 and the blank each become one underscore as well.
    ExpectShapes({
        {"boundary and file name in sections",
         "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary*=us-ascii''a%20b\n\n"
         "--a b\nContent-Type: text/plain\nContent-Disposition: attachment;\n"
         " filename*0*=utf-8''%D0%9E%D1%82; filename*1*=%D1%87%D1%91%D1%82;\n"
         " filename*2=\".txt\"\n\nreport\n--a b--\n",
         "body []\nfile text/plain -1 _____.txt [report]\n"},
        {"name of the type in the single form",
         kMixed + "--out\nContent-Type: application/pdf; name*=iso-8859-1'en'm%E4rz%202024.pdf"
                  "\n\n%PDF\n--out--\n",
         "body []\nfile application/pdf -1 m_rz_2024.pdf [%PDF]\n"},
    });
}

// Every fixture letter, read with receives of one byte, seven bytes and the default size, and
// with its lines ending in CR CR LF as a server sends them that adds a CR to lines already
// ending in CR LF.
TEST(LetterShapes, SameMessageHoweverTheBytesArriveAndTheLinesEnd) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(test::SourceDir()) / "tests/message/letters";
    int letters = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".eml")
            continue;
        SCOPED_TRACE(entry.path().string());
        const std::string retrieved = AsRetrieved(test::ReadBytes(entry.path().string()));
        // Holds the summary of the first read, with the default receive size and plain CR LF; the
        // other five reads of the letter are compared with it.
        std::string first;
        for (const bool doubled : {false, true}) {
            const std::string bytes =
                doubled ? test::WithDoubledCarriageReturns(retrieved) : retrieved;
            // 0 leaves the default size alone. With 1 every CR LF and every delimiter is split
            // between receives, and 7 moves the cuts to other places.
            for (const int size : {0, 1, 7}) {
                LetterStream letter(bytes);
                if (size > 0)
                    letter.Handler().SetRecvBufferSize(size);
                TIdMessage message;
                letter.Read(message);
                // Subject and sender addresses are added because the summary covers only the body
                // and the parts.
                const std::string summary =
                    Summary(message) + message.Subject + "|" + message.FromList.AddressesText();
                // Empty can only mean that nothing was read yet, since every summary contains at
                // least the "|" added above.
                if (first.empty())
                    first = summary;
                else
                    EXPECT_TRUE(summary == first)
                        << "receive size " << size << (doubled ? ", CR CR LF" : "");
            }
        }
        ++letters;
    }
    // A folder without fixture letters would otherwise pass with nothing checked.
    EXPECT_GT(letters, 0);
}

// CR CR LF ends a line as CR LF does; a lone CR inside a line stays.
TEST(LetterShapes, DoubledCarriageReturnsEndALineAndLoneOnesStay) {
    // Written out as it travels, closing dot line included, without AsRetrieved. The doubled line
    // end after the subject must count as the empty line that ends the header, or "City: Kazan"
    // would be read as another field. The CRs in "a\rb" and "x\ry" have no LF behind them and stay
    // in the text.
    const std::string letter = "Subject: a\rb\r\r\n\r\r\nCity: Kazan\r\r\nx\ry\r\r\n.\r\r\n";
    TIdMessage message;
    ReadRetrieved(message, letter);
    EXPECT_EQ(message.Subject, "a\rb");
    EXPECT_EQ(message.Body, (std::vector<std::string>{"City: Kazan", "x\ry"}));
}

} // namespace
} // namespace velmorant
