/*
 * Reads letters from raw bytes into a TIdMessage and checks the resulting fields, body lines,
 * parts and attachment files. Fixture letters go through AsRetrieved to be framed as a POP3
 * answer, while strings written here carry their own final "." line where one is wanted. Reading
 * goes in two steps, the header and then the body, which LetterStream::Read covers in one call.
 * Further tests break the input or the content file on purpose, and check which failures reach the
 * caller, what is kept and that no file is left behind. The last ones call the header helpers
 * alone.
 */
#include "message/HeaderFields.h"
#include "message/IdAttachmentFile.h"
#include "message/IdMessage.h"
#include "message/IdMessageReader.h"
#include "tests/message/LetterSupport.h"
#include "tests/support/CodePageText.h"
#include "tests/support/IdIOHandlerBytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorant {
namespace {

using test::AsRetrieved;
using test::ContentOf;
using test::Letter;
using test::LetterStream;
using test::PublishedKoi8r;
using test::ReadRetrieved;

// The cast to a reference throws std::bad_cast for the other kind of part, so using TextPart or
// AttachmentPart also checks how the part was classified.
const TIdText& TextPart(const TIdMessage& message, int index) {
    return dynamic_cast<const TIdText&>(message.Parts()[index]);
}
const TIdAttachmentFile& AttachmentPart(const TIdMessage& message, int index) {
    return dynamic_cast<const TIdAttachmentFile&>(message.Parts()[index]);
}

TEST(MessageReader, PlainLetterGoesToBodyWithDotsUndoneAndLastEmptyLineDropped) {
    TIdMessage message;
    ReadRetrieved(message, AsRetrieved(Letter("plain.eml")));
    EXPECT_EQ(message.Encoding(), mePlainText);
    EXPECT_EQ(message.AttachmentEncoding(), "UUE");
    EXPECT_EQ(message.ContentType, "text/plain");
    EXPECT_EQ(message.Parts().Count(), 0);
    // In POP3 a server doubles the dot of a line that begins with one. The reader takes one dot
    // off again, so a lone "." can be body text, and only an undoubled "." ends the letter.
    EXPECT_EQ(message.Body, (std::vector<std::string>{"Line one", "..a line that began with a dot",
                                                      ".", "Line after the lone dot"}));
    EXPECT_EQ(message.Subject, "Weekly report");
    EXPECT_EQ(message.From().Address, "ivan@example.ru");
    EXPECT_EQ(message.From().Name, "Ivan Petrov");
    EXPECT_EQ(message.Recipients.Count(), 1u);
    EXPECT_EQ(message.Priority, mpHigh);
    // Only its presence is checked: a letter without a Date header leaves 0.
    EXPECT_NE(message.Date, 0);
}

TEST(MessageReader, SinglePartBase64LetterIsDecodedIntoBody) {
    TIdMessage message;
    ReadRetrieved(message, AsRetrieved(Letter("koi8-base64.eml")));
    // A single-part letter gets no part object. Its decoded text goes straight into Body, which is
    // why Parts() stays empty below.
    EXPECT_TRUE(message.SinglePartBody);
    EXPECT_EQ(message.Encoding(), meMIME);
    EXPECT_EQ(message.ContentType, "text/plain");
    EXPECT_EQ(message.CharSet, "KOI8-R");
    EXPECT_EQ(message.Subject, PublishedKoi8r("Отчёт"));
    // The lines are still KOI8-R: reading undoes the transfer encoding but leaves the charset
    // alone. Code that shows the text has to convert it by CharSet.
    EXPECT_EQ(message.Body, (std::vector<std::string>{PublishedKoi8r("Привет, мир!"),
                                                      PublishedKoi8r("Вторая строка")}));
    EXPECT_EQ(message.Parts().Count(), 0);
}

TEST(MessageReader, MixedLetterGivesPreambleTextPartAndAttachmentFile) {
    TIdMessage message;
    ReadRetrieved(message, AsRetrieved(Letter("mixed-pdf.eml")));
    // In a multipart letter Body holds the text outside the parts, here the preamble, and not the
    // text of the letter.
    EXPECT_EQ(message.Body,
              std::vector<std::string>{"This is a multi-part message in MIME format."});
    EXPECT_EQ(message.ContentType, "multipart/mixed");
    ASSERT_EQ(message.Parts().Count(), 2);

    const TIdText& text = TextPart(message, 0);
    EXPECT_EQ(text.ParentPart, -1);
    EXPECT_EQ(text.ContentType, "text/plain");
    // A part's charset keeps its lower case, whereas the CharSet of the message itself is given in
    // upper case.
    EXPECT_EQ(text.CharSet, "koi8-r");
    EXPECT_EQ(text.ContentTransfer, "quoted-printable");
    // The blank at the end of the first line is content and must survive the quoted-printable
    // decoding, and a soft line break must leave no trace in the second.
    EXPECT_EQ(text.Lines,
              (std::vector<std::string>{PublishedKoi8r("Счёт "), "second line joined"}));
    // Header lines of the part that are not its own are kept as name=value.
    EXPECT_EQ(text.ExtraHeaders.Lines(), std::vector<std::string>{"Content-Description=the text"});

    const TIdAttachmentFile& pdf = AttachmentPart(message, 1);
    EXPECT_EQ(pdf.ParentPart, -1);
    EXPECT_EQ(pdf.AttachmentName, "invoice.pdf");
    EXPECT_EQ(pdf.ContentType, "application/pdf");
    EXPECT_EQ(pdf.ContentTransfer, "base64");
    EXPECT_EQ(pdf.Disposition(), "attachment");
    EXPECT_EQ(pdf.FileNameFromContentType(), "invoice.pdf");
    EXPECT_TRUE(pdf.OwnsFile);
    EXPECT_FALSE(pdf.Blocked);
    // Compared with the original file byte for byte, so a decoder that changed or dropped anything
    // would show.
    EXPECT_EQ(ContentOf(pdf), Letter("invoice.pdf"));
    message.Parts().CountParts();
    EXPECT_EQ(message.Parts().CountOfTextParts(), 1);
    EXPECT_EQ(message.Parts().CountOfAttachments(), 1);
}

// A nested multipart takes a place in the flat part list as a text part that holds its own
// preamble. Its children come after it and point back through ParentPart: parts 1 and 2 name index
// 0, while the container and data.bin have -1, the top level.
TEST(MessageReader, NestedAlternativeIsAContainerPartWithItsChildren) {
    TIdMessage message;
    ReadRetrieved(message, AsRetrieved(Letter("nested-alternative.eml")));
    ASSERT_EQ(message.Parts().Count(), 4);
    const TIdText& container = TextPart(message, 0);
    EXPECT_EQ(container.ContentType, "multipart/alternative");
    EXPECT_EQ(container.Lines, std::vector<std::string>{"inner preamble"});
    EXPECT_EQ(container.ParentPart, -1);
    EXPECT_EQ(TextPart(message, 1).ContentType, "text/plain");
    EXPECT_EQ(TextPart(message, 1).Lines, std::vector<std::string>{"plain text"});
    EXPECT_EQ(TextPart(message, 1).ParentPart, 0);
    EXPECT_EQ(TextPart(message, 2).ContentType, "text/html");
    EXPECT_EQ(TextPart(message, 2).Lines, std::vector<std::string>{"<p>html text</p>"});
    EXPECT_EQ(TextPart(message, 2).ParentPart, 0);
    const TIdAttachmentFile& data = AttachmentPart(message, 3);
    EXPECT_EQ(data.ParentPart, -1);
    EXPECT_EQ(data.AttachmentName, "data.bin");
    // The literal is split because a hex escape takes in all hex digits that follow, and the "b"
    // of "binary" is one. The length is explicit because the content begins with a zero byte: 3 +
    // 6 + 1 = 10.
    EXPECT_EQ(ContentOf(data), std::string("\x00\x01\x02"
                                           "binary\xff",
                                           10));
    // Lines after the closing delimiter line are the epilogue.
    EXPECT_EQ(message.Body, std::vector<std::string>{"epilogue line"});
    // Each boundary pushed on the way in has been popped at its closing line.
    EXPECT_EQ(message.BoundaryStack().Count(), 0);
}

TEST(MessageReader, UnquotedBoundaryEndsAtTheSemicolon) {
    TIdMessage message;
    ReadRetrieved(message, AsRetrieved(Letter("unquoted-boundary.eml")));
    ASSERT_EQ(message.Parts().Count(), 1);
    // Had the boundary taken in the text after the semicolon, no delimiter line would match and
    // there would be no part at all.
    EXPECT_EQ(TextPart(message, 0).Lines, std::vector<std::string>{"body text"});
}

TEST(MessageReader, AttachmentNamesAreReducedToSafeFileNames) {
    TIdMessage message;
    ReadRetrieved(message, AsRetrieved(Letter("attachment-names.eml")));
    ASSERT_EQ(message.Parts().Count(), 5);
    // The contents "a" to "e" tie each name to its part, so parts read in another order would be
    // noticed. A part whose name could not be found is still an attachment with its content, only
    // with an empty name.
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"______2024.doc", "a"}, // decoded KOI8-R word: Cyrillic letters and blank
        {"x.exe", "b"},          // folders dropped
        {"a_b.txt", "c"},        // a name makes even a text/plain part an attachment
        {"caf_", "d"},           // a UTF-8 word is decoded too: é becomes one "_"
        {"", "e"},               // "Content-Type:" without a blank is not found
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const TIdAttachmentFile& part = AttachmentPart(message, i);
        EXPECT_EQ(part.AttachmentName, cases[i].name);
        EXPECT_EQ(ContentOf(part), cases[i].content);
    }
}

TEST(MessageReader, UuencodedFileInsidePlainLetter) {
    TIdMessage message;
    ReadRetrieved(message, AsRetrieved(Letter("uuencode.eml")));
    // The file's lines leave the body altogether, from its begin line to its end line, and the
    // text on both sides closes up.
    EXPECT_EQ(message.Body,
              (std::vector<std::string>{"Text before the file.", "Text after the file."}));
    ASSERT_EQ(message.Parts().Count(), 1);
    const TIdAttachmentFile& zip = AttachmentPart(message, 0);
    EXPECT_EQ(zip.AttachmentName, "file.zip");
    // A plain letter has no part header to take this from; the reader names the encoding it found.
    EXPECT_EQ(zip.ContentTransfer, "UUE");
    EXPECT_EQ(ContentOf(zip), Letter("file.zip"));
}

TEST(MessageReader, ReadsAnOrdinarySourceToItsEnd) {
    // "." and ".." lines are text like any other; the end of the source ends the letter, the
    // body, and a part left open.
    struct Case {
        const char* name;
        std::string letter;
        bool bodyFollows;
        std::vector<std::string> lines;
    };
    // The last line of the first letter has no line break and must still be kept. The second
    // letter never closes its part, and the end of the source does it instead.
    const Case cases[] = {
        {"plain text", "Subject: s\r\n\r\n.\r\n..x\r\nlast", true, {".", "..x", "last"}},
        {"a part left open",
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
         "Content-Type: text/plain\r\n\r\n.\r\nend\r\n",
         true,
         {".", "end"}},
        {"a header alone", "Subject: s\r\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIdIOHandlerBytes source(c.letter);
        source.Open();
        TIdMessageReader reader;
        TIdMessage message;
        // The answer tells whether a body follows, and the body is read only then. The third
        // letter ends within its header, so the answer is false.
        EXPECT_EQ(reader.ReadMessageHeader(source, message), c.bodyFollows);
        if (c.bodyFollows)
            reader.ReadMessageBody(source, message);
        EXPECT_EQ(message.Subject, c.letter.starts_with("Subject") ? "s" : "");
        // The lines land in the first part when there is one, else in Body.
        EXPECT_EQ(message.Parts().Count() > 0 ? TextPart(message, 0).Lines : message.Body, c.lines);
    }
}

TEST(MessageReader, HeaderFetchStopsAtTheDotAndReadsNothingMore) {
    LetterStream letter("Subject: only the header\r\nFrom: a@b.c\r\n\r\n.\r\n+OK next reply\r\n");
    TIdMessage message;
    letter.ReadHeaderAnswer(message);
    EXPECT_EQ(message.HeaderLines.Lines(),
              (std::vector<std::string>{"Subject: only the header", "From: a@b.c"}));
    EXPECT_EQ(message.Subject, "only the header");
    // The handler must stand exactly behind the final dot. One line read too many would swallow
    // this reply and leave the client one answer behind.
    EXPECT_EQ(letter.Handler().ReceiveLine(), "+OK next reply");
}

// The dot comes without an empty line before it, so reading the header already uses up the end of
// the letter. Going on to a body would take the next reply for text.
TEST(MessageReader, WholeFetchOfALetterWithoutBodyReadsOnlyTheHeader) {
    LetterStream letter("Subject: no body\r\n.\r\n+OK next\r\n");
    TIdMessage message;
    letter.Read(message);
    EXPECT_EQ(message.Subject, "no body");
    EXPECT_TRUE(message.Body.empty());
    EXPECT_EQ(letter.Handler().ReceiveLine(), "+OK next");
}

TEST(MessageReader, NoDecodeKeepsTheBodyLinesAsSent) {
    TIdMessage message;
    // Set before reading. The same letter gives two decoded lines in the test above; here its one
    // base64 line stays as it was sent, and no part is made.
    message.NoDecode = true;
    LetterStream letter(AsRetrieved(Letter("koi8-base64.eml")));
    letter.ReadMessageHeader(message);
    letter.ReadMessageBody(message);
    // ASSERT, because the next line indexes the first element.
    ASSERT_EQ(message.Body.size(), 1u);
    EXPECT_EQ(message.Body[0].substr(0, 8), "8NLJ18XU");
    EXPECT_EQ(message.Parts().Count(), 0);
}

TEST(MessageReader, ReadFailuresEndTheReading) {
    // These failures concern the letter as a whole and reach the caller: the letter ends while a
    // part's kind is still unknown, a uuencoded block cannot be understood, or the source runs dry
    // in the middle of a line.
    struct Case {
        const char* name;
        std::string letter;
        const char* message;
    } cases[] = {
        {"letter ends inside a part header",
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
         "Content-Type: text/plain\r\n.\r\n",
         "Unknown Message Part Type."},
        {"uuencode line of no known kind",
         "Subject: x\r\n\r\nbegin 644 a.bin\r\nzzzz\r\nend\r\n.\r\n",
         "Unrecognized UUE encoding scheme."},
        {"letter cut off in a base64 line",
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
         "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "QUJD\r\nQUJ",
         "Connection Closed Gracefully."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIdMessage message;
        try {
            ReadRetrieved(message, c.letter);
            // ADD_FAILURE, unlike FAIL, does not leave the function, so the remaining rows still
            // run.
            ADD_FAILURE() << "no failure";
        } catch (const EIdException& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// Every read of a header or a body that reports its start also reports its end, whether the
// letter is read whole or the reading fails partway.
TEST(MessageReader, WorkNotificationsEndAlsoWhenReadingFails) {
    struct Case {
        const char* name;
        std::string letter;
        bool fails;
    };
    const Case cases[] = {
        {"whole letter", "Subject: x\r\n\r\nbody\r\n.\r\n", false},
        {"cut off in the header", "Subject: x\r\nFrom: a@b", true},
        {"cut off in a base64 line",
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
         "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "QUJD\r\nQUJ",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LetterStream client(c.letter);
        int begun = 0, ended = 0;
        // Beginnings and ends are counted apart, and both hooks are set before any reading starts.
        client.Handler().OnWorkBegin = [&](TIdWorkMode, std::int64_t) { ++begun; };
        client.Handler().OnWorkEnd = [&](TIdWorkMode) { ++ended; };
        TIdMessage message;
        if (c.fails) {
            EXPECT_THROW(client.Read(message), EIdException);
        } else {
            EXPECT_NO_THROW(client.Read(message));
        }
        // Without this check a handler that reported nothing would pass, as 0 equals 0.
        EXPECT_GE(begun, 1);
        EXPECT_EQ(ended, begun);
    }
}

// An attachment that notes the path of each content file it makes and, with vanish, unlinks the
// file while it is still open. Writing through the open file then goes on without an error, but
// nothing is left under that name once the content is complete, as when another program takes the
// file away.
class WatchedAttachment : public TIdAttachmentFile {
public:
    WatchedAttachment(TIdMessageParts& owner, std::vector<std::string>& paths, bool vanish)
        : TIdAttachmentFile(owner), paths(paths), vanish(vanish) {}
    TIdByteSink& CreateContentFile() override {
        // The base class must run first, as it sets ContentPath, which the lines below use.
        TIdByteSink& sink = TIdAttachmentFile::CreateContentFile();
        paths.push_back(ContentPath);
        if (vanish)
            ::unlink(ContentPath.c_str());
        return sink;
    }

private:
    // Belongs to the test and not to the part, because the path is still wanted after the part has
    // been dropped. It must outlive the message.
    std::vector<std::string>& paths;
    bool vanish;
};

// Looks at the name itself and does not follow a link.
bool FileExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// One small attachment, then a text part whose "after" shows that reading found its way past the
// attachment. Already framed with the final dot.
const std::string kTwoAttachments =
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: application/octet-stream; name=one.bin\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nafter\r\n--b--\r\n.\r\n";

TEST(MessageReader, BlockedAttachmentIsMarkedOrDroppedAsTheMessageAsks) {
    // The same letter with the same vanishing file is read twice: first the part is kept and
    // marked as blocked, then it is dropped and reported.
    for (bool raise : {false, true}) {
        SCOPED_TRACE(raise);
        std::vector<std::string> paths;
        std::vector<std::string> dropped;
        TIdMessage message;
        message.OnCreateAttachment = [&](TIdMessage& owner, const TIdHeaderList&,
                                         TIdAttachment*& attachment) {
            // The part is added to the message's own list, which owns it; the pointer only tells
            // the reader which part to fill.
            attachment = &owner.Parts().Add<WatchedAttachment>(paths, true);
        };
        LetterStream letter(kTwoAttachments);
        letter.Reader().OnAttachmentDropped = [&](const std::string& name,
                                                  const std::string& text) {
            dropped.push_back(name + ": " + text);
        };
        message.ExceptionOnBlockedAttachments = raise;
        // Clear comes after the setting and the hook, so it must leave both alone, or the second
        // round would behave like the first.
        message.Clear();
        letter.ReadMessageHeader(message);
        letter.ReadMessageBody(message);
        ASSERT_EQ(paths.size(), 1u);
        if (!raise) {
            ASSERT_EQ(message.Parts().Count(), 2);
            EXPECT_TRUE(AttachmentPart(message, 0).Blocked);
            EXPECT_TRUE(dropped.empty());
        } else {
            // The blocked part is gone; the text after it was still read.
            ASSERT_EQ(message.Parts().Count(), 1);
            // The report gives the attachment's name and the failure text, which holds the path of
            // the content file.
            EXPECT_EQ(dropped,
                      std::vector<std::string>{"one.bin: Attachment " + paths[0] + " is blocked."});
        }
        // The text is the last part in both rounds: index 1 when the attachment was kept, index 0
        // when it was dropped.
        EXPECT_EQ(TextPart(message, message.Parts().Count() - 1).Lines,
                  std::vector<std::string>{"after"});
    }
}

TEST(MessageReader, DamagedAttachmentIsDroppedWithItsFileAndReadingGoesOn) {
    std::vector<std::string> paths;
    TIdMessage message;
    message.OnCreateAttachment = [&](TIdMessage& owner, const TIdHeaderList&,
                                     TIdAttachment*& attachment) {
        // The file is not made to vanish here, so the damage can come only from the content.
        attachment = &owner.Parts().Add<WatchedAttachment>(paths, false);
    };
    ReadRetrieved(message, "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                           "--b\r\nContent-Type: application/mac-binhex40; name=x.hqx\r\n\r\n"
                           "not binhex at all\r\n"
                           "--b\r\nContent-Type: text/plain\r\n\r\nstill read\r\n--b--\r\n.\r\n");
    ASSERT_EQ(paths.size(), 1u);
    // Dropping the part also deletes the file that had already been created for it.
    EXPECT_FALSE(FileExists(paths[0]));
    ASSERT_EQ(message.Parts().Count(), 1);
    // The failure stays within its part: the reader goes on to the next delimiter line, and the
    // letter as a whole succeeds.
    EXPECT_EQ(TextPart(message, 0).Lines, std::vector<std::string>{"still read"});
}

TEST(MessageReader, ConnectionFailureInsideAnAttachmentIsNotAbsorbed) {
    std::vector<std::string> paths;
    TIdMessage message;
    message.OnCreateAttachment = [&](TIdMessage& owner, const TIdHeaderList&,
                                     TIdAttachment*& attachment) {
        attachment = &owner.Parts().Add<WatchedAttachment>(paths, false);
    };
    // Cuts the letter two characters into the base64 line, leaving "QU" with no line end,
    // delimiter or final dot.
    const std::string cut = kTwoAttachments.substr(0, kTwoAttachments.find("QUJD") + 2);
    // Damaged content costs one attachment, but after a lost connection nothing more can be read,
    // so this failure must not be handled in the same way.
    EXPECT_THROW(ReadRetrieved(message, cut), EIdConnClosedGracefully);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_FALSE(FileExists(paths[0]));
    // The half-read part does not stay in the list, and its file is gone too.
    EXPECT_EQ(message.Parts().Count(), 0);
}

TEST(MessageReader, ContentFilesAreOwnedAndRemovedWithTheMessage) {
    std::string path;
    {
        TIdMessage message;
        ReadRetrieved(message, AsRetrieved(Letter("mixed-pdf.eml")));
        // Copied, because the part that holds the path is destroyed by the next read.
        path = AttachmentPart(message, 1).ContentPath;
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // Fetching the next letter clears the message and so the files of the last one.
        ReadRetrieved(message, AsRetrieved(Letter("plain.eml")));
        EXPECT_FALSE(FileExists(path));
        ReadRetrieved(message, AsRetrieved(Letter("mixed-pdf.eml")));
        // Taken anew, since this reading made a content file of its own. This time the file has to
        // go when the message is destroyed at the end of the block.
        path = AttachmentPart(message, 1).ContentPath;
        EXPECT_TRUE(FileExists(path));
    }
    EXPECT_FALSE(FileExists(path));
}

TEST(MessageReader, AttachmentWithoutTransferEncodingKeepsItsBytesExactly) {
    // The line break before a delimiter line belongs to the delimiter; "binary" content keeps
    // its CR LF pairs as sent.
    TIdMessage message;
    ReadRetrieved(message,
                  "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                  "--b\r\nContent-Type: application/x-text; name=t.txt\r\n\r\n"
                  "line 1\r\n..dotted\r\n\r\n"
                  "--b\r\nContent-Type: application/x-qp; name=q.txt\r\n"
                  "Content-Transfer-Encoding: quoted-printable\r\n\r\nsoft=\r\n break\r\nend=20\r\n"
                  "--b\r\nContent-Type: application/x-raw; name=r.bin\r\n"
                  "Content-Transfer-Encoding: binary\r\n\r\nab\ncd\r\nef\r\n"
                  "--b--\r\n.\r\n");
    ASSERT_EQ(message.Parts().Count(), 3);
    // Two line breaks follow the dotted line: the second belongs to the delimiter, so one stays.
    // The doubled dot has become a single one.
    EXPECT_EQ(ContentOf(message.Parts()[0]), "line 1\r\n.dotted\r\n");
    // "=" at the line end joins the two lines, and "=20" gives a blank at the end that must not be
    // trimmed.
    EXPECT_EQ(ContentOf(message.Parts()[1]), "soft break\r\nend ");
    // The bare LF is not turned into CR LF, nor the other way round.
    EXPECT_EQ(ContentOf(message.Parts()[2]), "ab\ncd\r\nef");
}

TEST(MessageReader, PartsOfADigestWithoutContentTypeAreMessages) {
    TIdMessage message;
    // The inner part has no header lines at all: "--d" is followed at once by the empty line. Its
    // type therefore comes from its parent, the digest at index 0.
    ReadRetrieved(message, "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                           "--b\r\nContent-Type: multipart/digest; boundary=d\r\n\r\n"
                           "--d\r\n\r\nSubject: inner\r\n--d--\r\n--b--\r\n.\r\n");
    ASSERT_EQ(message.Parts().Count(), 2);
    EXPECT_EQ(message.Parts()[1].ContentType, "message/rfc822");
    EXPECT_EQ(message.Parts()[1].ParentPart, 0);
}

TEST(MessageReader, HeaderFieldsFromTheirLines) {
    TIdMessage message;
    // Each address header carries a different address, so a field filled from the wrong header
    // would be noticed.
    ReadRetrieved(message, "From: =?KOI8-R?B?8NLJ18XU?= <a@b.ru>, second@b.ru\r\n"
                           "Cc: c@d.ru\r\nBcc: e@f.ru\r\nReply-To: r@b.ru\r\nSender: s@b.ru\r\n"
                           "Message-Id: id@host\r\nNewsgroups: one, two\r\nOrganization: Org\r\n"
                           "Return-Receipt-To: rr@b.ru\r\nReferences: <x@y>\r\nPriority: urgent\r\n"
                           "Content-Type: text/plain; charset=\"koi8-r\"\r\n"
                           "Content-Disposition: inline\r\n\r\nbody\r\n.\r\n");
    EXPECT_EQ(message.FromList.Count(), 2u);
    EXPECT_EQ(message.From().Name, PublishedKoi8r("Привет"));
    EXPECT_EQ(message.CCList[0].Address, "c@d.ru");
    EXPECT_EQ(message.BccList[0].Address, "e@f.ru");
    EXPECT_EQ(message.ReplyTo[0].Address, "r@b.ru");
    EXPECT_EQ(message.Sender.Address, "s@b.ru");
    // The header has the id without brackets; they are added while reading.
    EXPECT_EQ(message.MessageId, "<id@host>");
    EXPECT_EQ(message.NewsGroups, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(message.Organization, "Org");
    EXPECT_EQ(message.ReceiptRecipient.Address, "rr@b.ru");
    EXPECT_EQ(message.References, "<x@y>");
    // The word "urgent" is translated to a level, as PriorityFromText does below.
    EXPECT_EQ(message.Priority, mpHigh);
    EXPECT_EQ(message.CharSet, "KOI8-R");
    EXPECT_EQ(message.ContentDisposition, "inline");
    // This letter has no Date header, and the reader leaves the field at 0.
    EXPECT_EQ(message.Date, 0);
}

// An address header the address rules cannot read never makes the letter unreadable: it gives
// what was read of it, else its text.
TEST(MessageReader, AddressHeadersTheRulesCannotReadGiveWhatCanBeRead) {
    struct Case {
        std::string from;
        std::string address;
    };
    // In the first three rows the address read before the trouble starts is kept. The last row
    // yields no address at all, so its whole text stands in for one.
    const Case cases[] = {
        {"<x@example.ru> y@example.ru", "x@example.ru"},
        {"Bob <bob@example.ru> Bobby <bobby@example.ru>", "bob@example.ru"},
        {"first@example.ru, Name <x@example.ru> y@example.ru", "first@example.ru"},
        {"<> y@example.ru", "<> y@example.ru"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        TIdMessage message;
        // The same text goes into two list headers and a single-address one. Subject comes after
        // them, so finding "kept" shows that they did not stop the header from being read.
        ReadRetrieved(message, "From: " + c.from + "\r\nTo: " + c.from + "\r\nSender: " + c.from +
                                   "\r\nSubject: kept\r\n\r\nbody\r\n.\r\n");
        ASSERT_GE(message.FromList.Count(), 1u);
        EXPECT_EQ(message.FromList[0].Address, c.address);
        EXPECT_EQ(message.Recipients[0].Address, c.address);
        EXPECT_EQ(message.Subject, "kept");
        EXPECT_EQ(message.Body, std::vector<std::string>{"body"});
        EXPECT_FALSE(message.Sender.Address.empty());
    }
}

TEST(MessageReaderHelpers, PriorityFromText) {
    // A leading digit from 1 to 5 decides, whatever text follows it. Words are matched in any
    // case. An empty text, an unknown word or a digit out of range gives mpNormal.
    const std::pair<const char*, TIdMessagePriority> cases[] = {
        {"1 (Highest)", mpHighest},
        {"2", mpHigh},
        {"3", mpNormal},
        {"4", mpLow},
        {"5 (Lowest)", mpLowest},
        {"", mpNormal},
        {"normal", mpNormal},
        {"URGENT", mpHigh},
        {"non-urgent", mpHigh},
        {"non-priority", mpLow},
        {"9", mpNormal},
        {"0", mpNormal},
    };
    for (const auto& [text, priority] : cases)
        EXPECT_EQ(PriorityFromText(text), priority) << text;
}

TEST(MessageReaderHelpers, BoundaryOf) {
    // The result is in upper case, so a line compared with it has to be raised too. Inside quotes
    // blanks and semicolons belong to the boundary; without quotes it ends at the semicolon and is
    // trimmed. A missing closing quote takes the rest of the value, and a missing value gives an
    // empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"multipart/mixed; boundary=\"a b;c\"", "A B;C"},
        {"multipart/mixed; boundary=simple; charset=x", "SIMPLE"},
        {"multipart/mixed; BOUNDARY = spaced ", "SPACED"},
        {"multipart/mixed; boundary=\"unclosed", "UNCLOSED"},
        {"multipart/mixed; boundary", ""},
        {"text/plain", ""},
    };
    for (const auto& [value, boundary] : cases)
        EXPECT_EQ(BoundaryOf(value), boundary) << value;
}

TEST(MessageReaderHelpers, AttachmentNameFrom) {
    // params holds the disposition's parameters, and its filename goes before the name in the
    // content type: the second row gives "disp.pdf" and not "type.pdf". Folders are dropped, also
    // those with backslashes.
    struct Case {
        const char* contentType;
        const char* params;
        const char* name;
    } cases[] = {
        {"application/pdf; name=\"from type.pdf\"", "", "from_type.pdf"},
        {"application/pdf; name=type.pdf", " filename=\"disp.pdf\"", "disp.pdf"},
        {"application/pdf; name=a.pdf; x=1", "", "a.pdf"},
        {"application/pdf", " filename=C:\\Users\\me\\doc.txt", "doc.txt"},
        {"application/pdf", " filename=\"what?.txt\"", "what_.txt"},
        {"application/pdf", "", ""},
        // One "_" for each character that is not safe, whatever the charset of its word.
        {"application/pdf; name=\"=?koi8-r?B?883F1ME=?=.pdf\"", "", "_____.pdf"},
        {"application/pdf; name=\"=?UTF-8?B?0KHQvNC10YLQsA==?=.pdf\"", "", "_____.pdf"},
        {"application/pdf", " filename=\"=?utf-8?Q?Plan_=E2=84=962?= v1.pdf\"", "Plan__2_v1.pdf"},
        {"application/pdf; name=\"\xD0\xA1\xD0\xBC\xD0\xB5\xD1\x82\xD0\xB0.pdf\"", "", "_____.pdf"},
        {"application/pdf; name=\"=?x-unknown?B?0KHQvNC10YLQsA==?=.pdf\"", "", "_____.pdf"},
    };
    // Characters are replaced after decoding, not bytes. In the "Plan" row "_" stands for a blank
    // and "=E2=84=96" for one character, so each gives one "_", making "Plan__2"; the blank before
    // "v1" gives another. The unknown charset gives the same five as the UTF-8 row with the same
    // encoded text.
    for (const Case& c : cases)
        EXPECT_EQ(AttachmentNameFrom(c.contentType, c.params), c.name) << c.contentType << c.params;
}

} // namespace
} // namespace velmorant
