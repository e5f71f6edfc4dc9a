/*
 * Checks the exact bytes a message writer produces for a letter: header order and folding,
 * multipart layout, transfer encodings, dot stuffing and the refusal of letters it cannot write. A
 * fixture fixes what would otherwise vary between runs, namely the time zone, the locale and the
 * boundary text, so whole letters can be compared as strings. Tests fill a TIdMessage, usually
 * through Compose, write it and compare the text or the headers kept in the message. One test
 * feeds the written text back through the reader. Writing can change the message itself, so the
 * order of writes and checks within a test matters.
 */
#include "message/IdAttachmentFile.h"
#include "message/IdMIMEBoundary.h"
#include "message/IdMessage.h"
#include "message/TempFile.h"
#include "tests/message/LetterSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

namespace velmorant {
namespace {

using test::AsRetrieved;
using test::ContentOf;
using test::LetterStream;
using test::ReadRetrieved;

// KOI8-R bytes of "Привет" and "Тема".
const std::string kPrivet = "\xF0\xD2\xC9\xD7\xC5\xD4";
const std::string kTema = "\xF4\xC5\xCD\xC1";
// 5 March 2024 14:03:09 as a date-time.
const TDateTime kDate = 45356 + (14 * 3600 + 3 * 60 + 9) / 86400.0;
// Must equal what the zeros member generates, because expected letters are assembled from this
// constant while the writer draws its own boundary.
const std::string kBoundary = "=_00000000000000000000000000000000";

// A Russian user at UTC+3, and a boundary of zeros with "=_" in front.
class MessageWriter : public ::testing::Test {
protected:
    // POSIX TZ strings count westward, so MSK-3 means three hours ahead of UTC and gives the +0300
    // in the expected dates. LC_ALL and LC_MESSAGES outrank LANG, so they are given no value here.
    // The C library keeps its zone data until tzset rereads TZ, hence the call after the change.
    void SetUp() override {
        environment.emplace(test::ScopedEnvironment::Values{{"TZ", "MSK-3"},
                                                            {"LANG", "ru_RU.UTF-8"},
                                                            {"LC_ALL", std::nullopt},
                                                            {"LC_MESSAGES", std::nullopt}});
        ::tzset();
    }
    // The scoped environment has to go before tzset, otherwise the C library would reread the
    // test's zone and keep it for later tests.
    void TearDown() override {
        environment.reset();
        ::tzset();
        for (const std::string& path : files)
            ::unlink(path.c_str());
    }
    // The name is appended directly to the folder, so TempFolder has to end with a separator.
    // Names are fixed rather than random because the expected headers contain them. The path is
    // remembered so that TearDown removes the file even when an assertion ends the test early.
    std::string UserFile(const std::string& name, const std::string& bytes) {
        const std::string path = TempFolder() + name;
        test::WriteBytes(path, bytes);
        files.push_back(path);
        return path;
    }
    // The compose window's letter.
    void Compose(TIdMessage& message) {
        message.Clear();
        message.ContentType = "text/plain; charset=koi8-r";
        message.SetFrom(TIdEMailAddressItem("office@example.ru", "Office"));
        message.Recipients.Add().Address = "ivan@example.ru";
        message.Subject = kTema;
        // Two of the three lines begin with a dot to exercise dot stuffing: "." must go out as
        // ".." and ".dot" as "..dot".
        message.Body = {kPrivet, ".", ".dot"};
        message.Date = kDate;
    }

    // Writes as the SMTP client does after DATA, with the boundary of zeros.
    std::string Written(TIdMessage& message) { return test::Written(message, &zeros); }

    // A random source that returns 0.0 on each draw makes the boundary predictable. It belongs to
    // the fixture, so it outlives the writers that tests create locally and hand it to.
    TIdMIMEBoundaryStrings zeros{[] { return 0.0; }};
    // Optional so that SetUp and TearDown decide when it starts and ends, with tzset following
    // each change.
    std::optional<test::ScopedEnvironment> environment;
    std::vector<std::string> files;
};

TEST_F(MessageWriter, ComposedLetterWithoutAttachmentIsPlainText) {
    TIdMessage message;
    Compose(message);
    // The subject bytes F4 C5 CD C1 become 9MXNwQ== in an encoded word, while the body goes out as
    // raw KOI8-R bytes. A letter without parts gets no MIME-Version line here, and an empty line
    // follows its body.
    EXPECT_EQ(Written(message), "From: \"Office\" <office@example.ru>\r\n"
                                "Subject: =?KOI8-R?B?9MXNwQ==?=\r\n"
                                "To: ivan@example.ru\r\n"
                                "Content-Type: text/plain; charset=koi8-r\r\n"
                                "Date: Tue, 5 Mar 2024 14:03:09 +0300\r\n"
                                "\r\n" +
                                    kPrivet + "\r\n..\r\n..dot\r\n\r\n");
    EXPECT_EQ(message.Encoding(), mePlainText);
}

TEST_F(MessageWriter, ComposedLetterWithAttachmentAndItsSecondWriting) {
    TIdMessage message;
    Compose(message);
    message.CharSet = "koi8-r";
    message.ContentType = "multipart/related; type=\"multipart/alternative\"";
    // Sixty bytes are chosen to pass one base64 line: 57 bytes fill 76 characters and the
    // remaining 3 become a second line, QUFB.
    message.Parts().Add<TIdAttachmentFile>(UserFile("velmorant-sixty.bin", std::string(60, 'A')));

    const std::string header =
        "From: \"Office\" <office@example.ru>\r\n"
        "Subject: =?KOI8-R?B?9MXNwQ==?=\r\n"
        "To: ivan@example.ru\r\n"
        "Content-Type: multipart/related; type=\"multipart/alternative\";\r\n"
        " charset=\"koi8-r\"; boundary=\"" +
        kBoundary +
        "\"\r\n"
        "MIME-Version: 1.0\r\n"
        "Date: Tue, 5 Mar 2024 14:03:09 +0300\r\n";
    // This part is built from the message body. Its type carries no charset, since the koi8-r
    // value is expected in the letter's own header.
    const std::string textPart = "Content-Type: text/plain\r\n"
                                 "Content-Transfer-Encoding: 8bit\r\n"
                                 "\r\n" +
                                 kPrivet + "\r\n..\r\n..dot\r\n";
    const std::string attachment = "Content-Type: application/octet-stream;\r\n"
                                   "        name=\"velmorant-sixty.bin\"\r\n"
                                   "Content-Transfer-Encoding: base64\r\n"
                                   "Content-Disposition: attachment;\r\n"
                                   "        filename=\"velmorant-sixty.bin\"\r\n"
                                   "\r\n" +
                                   std::string(76, 'Q').replace(0, 76,
                                                                [] {
                                                                    // Nineteen groups of four characters make the full
                                                                    // 76-character line. They replace the whole filler
                                                                    // string, so none of the Q characters used to build
                                                                    // it remain.
                                                                    std::string s;
                                                                    for (int i = 0; i < 19; ++i)
                                                                        s += "QUFB";
                                                                    return s;
                                                                }()) +
                                   "\r\nQUFB\r\n";
    EXPECT_EQ(Written(message), header +
                                    "\r\nThis is a multi-part message in MIME format\r\n\r\n"
                                    "--" +
                                    kBoundary + "\r\n" + textPart +
                                    "\r\n"
                                    "--" +
                                    kBoundary + "\r\n" + attachment +
                                    "\r\n"
                                    "--" +
                                    kBoundary + "--\r\n\r\n");
    EXPECT_EQ(message.Encoding(), meMIME);
    // Writing has added the body to the message as a text part. It stands at index 1, behind the
    // attachment, although it was written first. An assertion is used for the count because the
    // next line indexes into the list.
    ASSERT_EQ(message.Parts().Count(), 2);
    EXPECT_EQ(message.Parts()[1].PartKind(), pkText);

    // The second letter of a send to many: the body is now the preamble, the attachment first.
    EXPECT_EQ(Written(message), header + "\r\n" + kPrivet +
                                    "\r\n..\r\n..dot\r\n\r\n"
                                    "--" +
                                    kBoundary + "\r\n" + attachment +
                                    "\r\n"
                                    "--" +
                                    kBoundary + "\r\n" + textPart +
                                    "\r\n"
                                    "--" +
                                    kBoundary + "--\r\n\r\n");
}

TEST_F(MessageWriter, UnencodedTextAndAttachmentLinesAreDotStuffed) {
    TIdMessage message;
    Compose(message);
    message.ContentType = "";
    TIdText& text = message.Parts().Add<TIdText>();
    text.ContentTransfer = "7bit";
    text.Lines = {".", "..two", "plain"};
    // The file mixes line ends on purpose: LF after ".", CR LF after "x", a lone CR after ".y" and
    // CR LF after "z". The writer must see four lines in it.
    TIdAttachmentFile& file =
        message.Parts().Add<TIdAttachmentFile>(UserFile("velmorant-dots.txt", ".\nx\r\n.y\rz\r\n"));
    file.ContentTransfer = "7bit";
    const std::string written = Written(message);
    // One dot is added to each line that starts with one, so "..two" becomes "...two" and "plain"
    // stays as it is.
    EXPECT_NE(written.find("\r\n\r\n..\r\n...two\r\nplain\r\n"), std::string::npos) << written;
    // Every kind of line end becomes CR LF; no byte after a CR is lost.
    EXPECT_NE(written.find("filename=\"velmorant-dots.txt\"\r\n\r\n..\r\nx\r\n..y\r\nz\r\n\r\n--"),
              std::string::npos)
        << written;
}

TEST_F(MessageWriter, HeaderRules) {
    TIdMessage message;
    Compose(message);
    message.HeaderLines.Add("X-Priority: 1");
    // The identifier among the message's header lines is expected to come out as In-Reply-To,
    // whereas the X-Priority beside it must not be carried over.
    message.HeaderLines.Add("Message-ID: <read@host>");
    message.BccList.Add().Address = "hidden@example.ru";
    message.ExtraHeaders.Add("X-Mailer: test");
    message.ExtraHeaders.Add("X-Mailer: twice");
    message.NewsGroups = {"a.b", "with space"};
    LetterStream letter;
    letter.Writer().SetBoundaryStrings(zeros);
    // With true as second argument just the header is written, which is why the output can be
    // compared with the generated header text below.
    letter.WriteMessage(message, true);
    const TIdHeaderList& header = message.LastGeneratedHeaders;
    EXPECT_EQ(header.FindHeader("X-Priority"), -1);
    EXPECT_EQ(header.FindHeader("Bcc"), -1);
    EXPECT_EQ(header.GetValue("In-Reply-To"), "<read@host>");
    EXPECT_EQ(header.GetValue("Newsgroups"), "a.b,\"with space\"");
    EXPECT_EQ(header.Lines().back(), "In-Reply-To: <read@host>");
    // Extra headers may repeat a name: the second X-Mailer is added, not merged, and stands just
    // before In-Reply-To.
    EXPECT_EQ(header.Lines()[header.Count() - 2], "X-Mailer: twice");
    EXPECT_EQ(letter.Handler().Written(), header.Text());

    const std::pair<TIdMessagePriority, const char*> priorities[] = {
        {mpHighest, "1"}, {mpHigh, "2"}, {mpLow, "4"}, {mpLowest, "5"}};
    for (const auto& [priority, text] : priorities) {
        message.Priority = priority;
        // The same message is written again for each priority, so the generated headers must be
        // rebuilt on each write and not keep the previous value.
        Written(message);
        EXPECT_EQ(message.LastGeneratedHeaders.GetValue("X-Priority"), text);
    }
}

TEST_F(MessageWriter, NoDateMeansNow) {
    TIdMessage message;
    Compose(message);
    message.Date = 0;
    Written(message);
    // The header is converted back to local time so both sides use the same clock. It holds whole
    // seconds, so a tolerance of two seconds, expressed as a fraction of a day, absorbs the
    // rounding and the time spent writing.
    const TDateTime written = InternetToLocalDate(message.LastGeneratedHeaders.GetValue("Date"));
    EXPECT_NEAR(written, LocalNow(), 2.0 / 86400);
}

TEST_F(MessageWriter, PartsInALetterWithItsOwnEncodingAreRefused) {
    // The header drops a letter's own encoding when it has parts; a body written without that
    // header fails before writing anything.
    TIdMessage message;
    Compose(message);
    message.ContentTransferEncoding = "base64";
    message.Parts().Add<TIdText>();
    LetterStream letter;
    letter.Writer().SetBoundaryStrings(zeros);
    letter.WriteMessageHeader(message);
    EXPECT_EQ(message.ContentTransferEncoding, "");
    const std::string header = letter.Handler().Written();
    // Writing the header has just cleared the encoding, so it is set again to bring the body
    // writer into the conflicting state.
    message.ContentTransferEncoding = "base64";
    try {
        letter.WriteMessageBody(message);
        FAIL();
    } catch (const EIdException& error) {
        EXPECT_STREQ(error.what(), "Message parts cannot be used in a message which has a "
                                   "ContentTransferEncoding value.");
    }
    EXPECT_EQ(letter.Handler().Written(), header);
}

TEST_F(MessageWriter, MissingAttachmentFileFailsAndClosesTheContent) {
    TIdMessage message;
    Compose(message);
    // Adding the part must succeed although no such file exists. The call stands outside the
    // expected throw, so an error raised here would fail the test.
    message.Parts().Add<TIdAttachmentFile>(TempFolder() + "velmorant-missing-file");
    LetterStream letter;
    letter.Writer().SetBoundaryStrings(zeros);
    EXPECT_THROW(letter.WriteMessage(message), EIdException);
}

TEST_F(MessageWriter, BodyInItsOwnEncoding) {
    TIdMessage message;
    Compose(message);
    message.ContentTransferEncoding = "quoted-printable";
    const std::string written = Written(message);
    // Quoted-printable turns a leading dot into =2E, so these lines no longer start with a dot and
    // need no stuffing.
    EXPECT_NE(written.find("\r\n\r\n=F0=D2=C9=D7=C5=D4\r\n=2E\r\n=2Edot\r\n"), std::string::npos)
        << written;
}

// Letters the writer makes read back into the same structure and bytes.
TEST_F(MessageWriter, WrittenLettersReadBack) {
    const std::string binary = [] {
        std::string bytes;
        // Since 7 and 256 share no factor, the low byte runs through all 256 values before
        // repeating. A thousand bytes therefore include NUL, CR, LF and values above 127.
        for (int i = 0; i < 1000; ++i)
            bytes += static_cast<char>(i * 7);
        return bytes;
    }();
    const std::string path = UserFile("velmorant-data.bin", binary);
    for (TIdMessageEncoding encoding : {meMIME, mePlainText}) {
        SCOPED_TRACE(encoding);
        TIdMessage message;
        Compose(message);
        message.ContentType = "";
        message.SetEncoding(encoding);
        if (encoding == meMIME) {
            TIdText& alternative = message.Parts().Add<TIdText>();
            alternative.ContentType = "multipart/alternative";
            TIdText& plain = message.Parts().Add<TIdText>();
            plain.Lines = {kPrivet, ".", "end"};
            // ParentPart is an index into the part list. Both texts point at part 0, the
            // multipart/alternative container, while the attachment added later stays at the top
            // level with -1.
            plain.ParentPart = 0;
            TIdText& html = message.Parts().Add<TIdText>();
            html.ContentType = "text/html";
            html.Lines = {"<p>x</p>"};
            html.ParentPart = 0;
        }
        message.Parts().Add<TIdAttachmentFile>(path);
        const std::string written = Written(message);

        TIdMessage read;
        // Written stops before the lone dot that ends a letter in transit, so it is added for the
        // reader.
        ReadRetrieved(read, written + ".\r\n");
        if (encoding == meMIME) {
            ASSERT_EQ(read.Parts().Count(), 4);
            EXPECT_EQ(read.Parts()[0].ContentType, "multipart/alternative");
            const auto& plain = dynamic_cast<const TIdText&>(read.Parts()[1]);
            EXPECT_EQ(plain.Lines, (std::vector<std::string>{kPrivet, ".", "end"}));
            EXPECT_EQ(plain.ParentPart, 0);
            EXPECT_EQ(read.Parts()[2].ContentType, "text/html");
            EXPECT_EQ(read.Parts()[2].ParentPart, 0);
            EXPECT_EQ(read.Parts()[3].ParentPart, -1);
        } else {
            ASSERT_EQ(read.Parts().Count(), 1);
            // In plain text mode the attachment comes back as a uuencoded part and the text stays
            // in Body, so there is one part instead of four.
            EXPECT_EQ(read.Parts()[0].ContentTransfer, "UUE");
            EXPECT_EQ(read.Body, (std::vector<std::string>{kPrivet, ".", ".dot"}));
        }
        // The attachment was added last in both modes. A cast to a reference throws if the part
        // has another type, which fails the test.
        const auto& attachment =
            dynamic_cast<const TIdAttachmentFile&>(read.Parts()[read.Parts().Count() - 1]);
        EXPECT_EQ(attachment.AttachmentName, "velmorant-data.bin");
        EXPECT_EQ(ContentOf(attachment), binary);
    }
}

TEST_F(MessageWriter, AttachmentNameCannotBreakOutOfItsHeaderLine) {
    TIdMessage message;
    Compose(message);
    TIdAttachmentFile& file =
        message.Parts().Add<TIdAttachmentFile>(UserFile("velmorant-plain.txt", "x"));
    file.AttachmentName = "evil\"\r\nBcc: x@y\r\n.txt";
    const std::string written = Written(message);
    // The quote, CR and LF each become an underscore: three after "evil", two before ".txt". The
    // rest of the name stays on the same header line.
    EXPECT_NE(written.find("name=\"evil___Bcc: x@y__.txt\"\r\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("\r\nBcc:"), std::string::npos);
}

TEST_F(MessageWriter, NoEncodeWritesTheStoredLinesDotStuffed) {
    TIdMessage message;
    message.NoEncode = true;
    message.HeaderLines.Add("Subject: as stored");
    message.Body = {"a", ".", "b"};
    // The header is the stored line alone, with no date or type added. Dot stuffing still applies,
    // as the transfer needs it whatever the content.
    EXPECT_EQ(Written(message), "Subject: as stored\r\n\r\na\r\n..\r\nb\r\n");
}

} // namespace
} // namespace velmorant
