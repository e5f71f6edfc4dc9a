/*
 * Checks the state a message keeps apart from parsing: its fields and defaults, its parts and
 * their header lines, the files that hold attachment content, and the boundary stack and strings.
 * The tests build objects in memory, call a setter or accessor and look at the result. The
 * attachment tests use real files under TempFolder() and turn on ownership: a file made by
 * CreateContentFile goes with its part, while one named by the caller stays.
 */
#include "message/IdAttachmentFile.h"
#include "message/IdMIMEBoundary.h"
#include "message/IdMessage.h"
#include "message/TempFile.h"
#include "tests/message/LetterSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorant {
namespace {

using test::ScopedEnvironment;

// lstat does not follow links, so a symbolic link counts as existing even when its target is gone.
bool FileExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The name is appended without a separator, so TempFolder() has to end in one. The caller removes
// the file.
std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = TempFolder() + name;
    test::WriteBytes(path, bytes);
    return path;
}

// Merely reading From() on an empty list adds an empty entry, so the count goes from 0 to 1.
// SetFrom then fills that entry instead of adding a second. To learn whether a sender is there,
// look at FromList first.
TEST(MessageObject, FromAlwaysExistsOnceRead) {
    TIdMessage message;
    EXPECT_EQ(message.FromList.Count(), 0u);
    EXPECT_EQ(message.From().Address, "");
    EXPECT_EQ(message.FromList.Count(), 1u);
    message.SetFrom(TIdEMailAddressItem("a@b.ru", "A"));
    EXPECT_EQ(message.FromList.Count(), 1u);
    EXPECT_EQ(message.From().Name, "A");
}

TEST(MessageObject, IdsAreBracketed) {
    // Only the bracket that is missing is added, so "<half" gains just the closing one, and an
    // empty id stays empty instead of becoming "<>".
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"id@host", "<id@host>"}, {"<id@host>", "<id@host>"}, {"<half", "<half>"}};
    for (const auto& [in, out] : cases) {
        TIdMessage message;
        message.SetInReplyTo(in);
        EXPECT_EQ(message.InReplyTo(), out) << in;
        EXPECT_EQ(BracketId(in), out);
    }
}

// Every field is moved off its default before Clear, otherwise a Clear that did nothing would pass
// for that field.
TEST(MessageObject, ClearRestoresDefaultsButKeepsAttachmentEncodingAndInReplyTo) {
    TIdMessage message;
    message.SetEncoding(meMIME);
    message.ConvertPreamble = false;
    // Must come after SetEncoding, which chooses an attachment encoding of its own and would
    // replace this one. The name is accepted in lower case and read back as "XXE".
    message.SetAttachmentEncoding("xxe");
    message.SetInReplyTo("x@y");
    message.Subject = "s";
    message.Priority = mpLow;
    message.Date = 45000;
    message.Sender.Address = "s@b";
    message.BoundaryStack().PushBoundary("B", -1);
    message.Body.push_back("line");
    message.Parts().Add<TIdText>();
    message.Clear();
    EXPECT_EQ(message.Encoding(), meDefault);
    EXPECT_TRUE(message.ConvertPreamble);
    EXPECT_EQ(message.AttachmentEncoding(), "XXE");
    EXPECT_EQ(message.InReplyTo(), "<x@y>");
    EXPECT_EQ(message.Subject, "");
    EXPECT_EQ(message.Priority, mpNormal);
    EXPECT_TRUE(message.UseNowForDate());
    EXPECT_EQ(message.Sender.Address, "");
    EXPECT_EQ(message.BoundaryStack().Count(), 0);
    EXPECT_TRUE(message.Body.empty());
    EXPECT_EQ(message.Parts().Count(), 0);
}

// The flag and the date move together: turning the flag off fills in a date, turning it on sets
// Date back to 0.
TEST(MessageObject, UseNowForDateFollowsDate) {
    TIdMessage message;
    EXPECT_TRUE(message.UseNowForDate());
    message.SetUseNowForDate(false);
    // TDateTime counts days, so the bound only tells a present-day date from an unset one.
    EXPECT_GT(message.Date, 40000);
    const TDateTime set = message.Date;
    // A second false must keep the date already there and not take the current time again.
    message.SetUseNowForDate(false);
    EXPECT_EQ(message.Date, set);
    message.SetUseNowForDate(true);
    EXPECT_EQ(message.Date, 0);
}

TEST(MessageObject, EncodingSetsAttachmentEncodingAndUnknownEncoderIsRefused) {
    TIdMessage message;
    message.SetEncoding(mePlainText);
    EXPECT_EQ(message.AttachmentEncoding(), "UUE");
    message.SetEncoding(meMIME);
    EXPECT_EQ(message.AttachmentEncoding(), "MIME");
    try {
        message.SetAttachmentEncoding("yEnc");
        // Reached only when nothing was thrown. FAIL leaves the test function, so the check after
        // the catch block is then skipped.
        FAIL();
    } catch (const EIdException& error) {
        EXPECT_STREQ(error.what(), "Message encoder not found: yEnc");
    }
    // A refused name leaves the earlier encoder in place.
    EXPECT_EQ(message.AttachmentEncoding(), "MIME");
}

// The language decides three things at once: the charset, the letter of the encoded word ('B' for
// base64, 'Q' for quoted-printable) and the transfer mode. A language without a charset of its own
// here, such as "C", gets ISO-8859-1 with 'Q'.
TEST(MessageObject, HeaderCharsetFollowsTheUserLanguageAndTheHook) {
    struct Case {
        const char* lang;
        const char* charset;
        char letter;
        TTransfer mode;
    } cases[] = {
        {"ru_RU.UTF-8", "KOI8-R", 'B', TTransfer::bit8},
        {"uk_UA.UTF-8", "windows-1251", 'B', TTransfer::bit8},
        {"zh_CN.UTF-8", "GB2312", 'B', TTransfer::bit8},
        {"zh_TW.UTF-8", "Big5", 'B', TTransfer::bit8},
        {"ja_JP.UTF-8", "ISO-2022-JP", 'B', TTransfer::iso2022jp},
        {"ko_KR.UTF-8", "csEUCKR", 'B', TTransfer::bit8},
        {"de_DE.UTF-8", "ISO-8859-1", 'Q', TTransfer::bit8},
        {"C", "ISO-8859-1", 'Q', TTransfer::bit8},
    };
    TIdMessage message;
    for (const Case& c : cases) {
        // LC_ALL and LC_MESSAGES go before LANG in the usual locale order, so a value left over
        // from the user's environment would decide instead of the row.
        ScopedEnvironment environment(
            {{"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", c.lang}});
        TTransfer mode;
        char letter;
        std::string charset;
        message.ChooseHeaderCharset(mode, letter, charset);
        EXPECT_EQ(charset, c.charset) << c.lang;
        EXPECT_EQ(letter, c.letter) << c.lang;
        EXPECT_EQ(mode, c.mode) << c.lang;
    }
    ScopedEnvironment environment({{"LC_ALL", "ru_RU.KOI8-R"}, {"LANG", std::nullopt}});
    // The hook has the last word: ru_RU alone would give 'B' and KOI8-R, as in the first row
    // above.
    message.OnInitializeISO = [](TTransfer&, char& letter, std::string& charset) {
        letter = 'Q';
        charset = "UTF-8";
    };
    TTransfer mode;
    char letter;
    std::string charset;
    message.ChooseHeaderCharset(mode, letter, charset);
    EXPECT_EQ(letter, 'Q');
    EXPECT_EQ(charset, "UTF-8");
}

TEST(MessageObject, HeaderLanguageOfTheMessageWinsOverTheUserLanguage) {
    ScopedEnvironment environment(
        {{"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", "de_DE.UTF-8"}});
    TIdMessage message;
    TTransfer mode;
    char letter;
    std::string charset;
    message.HeaderLanguage = "ru_RU";
    message.ChooseHeaderCharset(mode, letter, charset);
    EXPECT_EQ(charset, "KOI8-R");
    EXPECT_EQ(letter, 'B');
    // An empty HeaderLanguage means the environment is asked again, so nothing of the earlier
    // Russian choice may be remembered.
    message.HeaderLanguage = "";
    message.ChooseHeaderCharset(mode, letter, charset);
    EXPECT_EQ(charset, "ISO-8859-1");
    EXPECT_EQ(letter, 'Q');
}

// The type of a part with an empty value depends on where it stands: nothing in a letter that is
// not MIME, text/plain in a MIME letter, message/rfc822 directly under a digest. A given value is
// trimmed and cut at the semicolon.
TEST(MessageObject, ContentTypeResolvesByLetterKindAndParent) {
    TIdMessage message;
    TIdText& digest = message.Parts().Add<TIdText>();
    digest.HeaderLines.Add("Content-Type: Multipart/DIGEST; boundary=x");
    TIdText& child = message.Parts().Add<TIdText>();
    EXPECT_EQ(child.ResolveContentType(" text/html ; charset=x"), "text/html");
    EXPECT_EQ(child.ResolveContentType(""), ""); // not a MIME letter
    message.SetEncoding(meMIME);
    EXPECT_EQ(child.ResolveContentType(""), "text/plain");
    // Index 0 is the digest, the first part added. Its type is recognised although it is written
    // in mixed case.
    child.ParentPart = 0;
    EXPECT_EQ(child.ResolveContentType(""), "message/rfc822");
}

TEST(MessageObject, CountPartsByKindAndId) {
    TIdMessage message;
    message.Parts().Add<TIdText>();
    message.Parts().Add<TIdText>().SetContentID("<t@x>");
    // The path need not exist: adding and counting an attachment does not require its file.
    message.Parts().Add<TIdAttachmentFile>("/nowhere/a.bin");
    // The counts by kind are read after this pass over the parts, while Count() is right straight
    // after Delete.
    message.Parts().CountParts();
    EXPECT_EQ(message.Parts().CountOfTextParts(), 2);
    EXPECT_EQ(message.Parts().CountOfAttachments(), 1);
    EXPECT_EQ(message.Parts().CountOfPartsWithId(), 1);
    message.Parts().Delete(0);
    EXPECT_EQ(message.Parts().Count(), 2);
}

TEST(MessageObject, PartHeaderAccessorsWorkOnTheirLines) {
    TIdMessage message;
    TIdText& text = message.Parts().Add<TIdText>();
    text.HeaderLines.Add("Content-Type: text/plain; CHARSET=\"koi8-r\"");
    // Each setter replaces its own piece of the line and keeps the rest: the charset parameter
    // survives a new type, with its spelling and quotes, and the type survives a new charset.
    text.SetContentTypeHeader("text/html");
    EXPECT_EQ(text.HeaderLines.GetValue("Content-Type"), "text/html; CHARSET=\"koi8-r\"");
    EXPECT_EQ(text.ContentTypeHeader(), "text/html");
    text.SetCharSetHeader("windows-1251");
    EXPECT_EQ(text.HeaderLines.GetValue("Content-Type"), "text/html; CHARSET=\"windows-1251\"");
    text.SetContentLocation("here");
    EXPECT_EQ(text.ContentLocation(), "here");
    // An empty value removes the whole line instead of leaving a header without content, so the
    // search answers -1.
    text.SetContentLocation("");
    EXPECT_EQ(text.HeaderLines.FindHeader("Content-Location"), -1);
    // One byte above 0x7F in one line is enough.
    text.Lines = {"plain", std::string("\xC1", 1)};
    EXPECT_TRUE(text.HasEightBitText());

    // The name is the last piece of the path. The file stays the caller's, so OwnsFile is false
    // and the part will not delete it.
    TIdAttachmentFile& file = message.Parts().Add<TIdAttachmentFile>("/home/u/report.xls");
    EXPECT_EQ(file.AttachmentName, "report.xls");
    EXPECT_FALSE(file.OwnsFile);
    file.HeaderLines.Add("Content-Type: application/x; name=\"r.xls\"");
    file.HeaderLines.Add("Content-Disposition: attachment; filename=r.xls");
    EXPECT_EQ(file.FileNameFromContentType(), "r.xls");
    EXPECT_EQ(file.Disposition(), "attachment");
}

TEST(AttachmentFile, ContentFileIsNewPrivateAndDeletedWithThePart) {
    // Declared outside the block, because the path is needed after the message and its part are
    // gone.
    std::string path;
    {
        TIdMessage message;
        TIdAttachmentFile& file = message.Parts().Add<TIdAttachmentFile>();
        TIdByteSink& sink = file.CreateContentFile();
        path = file.ContentPath;
        EXPECT_TRUE(file.OwnsFile);
        // rfind with start 0 can match only at the very beginning, so a result of 0 means the path
        // starts with this prefix.
        EXPECT_EQ(path.rfind(TempFolder() + "Vlm", 0), 0u);
        EXPECT_EQ(path.substr(path.size() - 4), ".tmp");
        sink.Write("content", 7);
        // The file is finished before it is looked at and read back below.
        file.FinishContentFile();
        EXPECT_FALSE(file.Blocked);
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(test::ReadBytes(path), "content");
    }
    EXPECT_FALSE(FileExists(path));

    const std::string users = WriteFile("velmorant-users-file.txt", "mine");
    {
        TIdMessage message;
        message.Parts().Add<TIdAttachmentFile>(users);
    }
    EXPECT_TRUE(FileExists(users));
    ::unlink(users.c_str());
}

TEST(AttachmentFile, SaveRefusesToOverwriteAndLeavesTheOldFile) {
    TIdMessage message;
    // The zero byte in the middle shows that all three bytes are copied and that content is not
    // cut off like a C string.
    const std::string source = WriteFile("velmorant-save-source.bin", std::string("a\0b", 3));
    TIdAttachmentFile& file = message.Parts().Add<TIdAttachmentFile>(source);
    // A target left by an interrupted run would make the first save refuse, so it is removed
    // beforehand.
    const std::string target = TempFolder() + "velmorant-save-target.bin";
    ::unlink(target.c_str());
    file.SaveContentToFile(target);
    EXPECT_EQ(test::ReadBytes(target), std::string("a\0b", 3));
    test::WriteBytes(target, "old");
    try {
        file.SaveContentToFile(target);
        FAIL();
    } catch (const EIdException& error) {
        EXPECT_STREQ(error.what(), "Error saving attachment.");
    }
    EXPECT_EQ(test::ReadBytes(target), "old");
    file.ContentPath = TempFolder() + "velmorant-no-such-file";
    ::unlink(target.c_str());
    // The old target is gone by now, so the failure comes from the missing source, and it must not
    // leave an empty target behind.
    EXPECT_THROW(file.SaveContentToFile(target), EIdException);
    EXPECT_FALSE(FileExists(target));
    ::unlink(source.c_str());
}

TEST(AttachmentFile, ContentFileTakesTheNextNameWhenOneIsTakenByALink) {
    // A link planted on the first name must be neither followed nor replaced.
    const std::string decoy = WriteFile("velmorant-decoy", "decoy");
    std::vector<std::string> planted;
    TIdMessage message;
    TIdAttachmentFile& file = message.Parts().Add<TIdAttachmentFile>();
    // Plant links on the names the next milliseconds will give.
    const std::string first = MakeTempFileName();
    // The name ends in eight hex digits and ".tmp", twelve characters in all. A name ending in
    // "0000002A.tmp" would give 42.
    const unsigned counter = std::stoul(first.substr(first.size() - 12, 8), nullptr, 16);
    for (unsigned i = 0; i < 64; ++i) {
        const std::string name = TempFileNameFor(TempFolder() + "Vlm", counter + i);
        // symlink fails when the name is taken, so only links made here are remembered and later
        // removed.
        if (::symlink(decoy.c_str(), name.c_str()) == 0)
            planted.push_back(name);
    }
    TIdByteSink& sink = file.CreateContentFile();
    sink.Write("x", 1);
    file.FinishContentFile();
    for (const std::string& name : planted) {
        EXPECT_NE(name, file.ContentPath);
        ::unlink(name.c_str());
    }
    // Opening the file through a planted link would have put the "x" here.
    EXPECT_EQ(test::ReadBytes(decoy), "decoy");
    ::unlink(decoy.c_str());
}

// An empty stack answers "" and -1 instead of failing, and the third pop finds nothing to remove
// and leaves the count at 0.
TEST(BoundaryStack, PushPopAndEmptyAnswers) {
    TIdMIMEBoundary stack;
    EXPECT_EQ(stack.CurrentBoundary(), "");
    EXPECT_EQ(stack.CurrentParent(), -1);
    stack.PushBoundary("OUTER", -1);
    stack.PushBoundary("INNER", 3);
    EXPECT_EQ(stack.Count(), 2);
    EXPECT_EQ(stack.CurrentBoundary(), "INNER");
    EXPECT_EQ(stack.CurrentParent(), 3);
    stack.PopBoundary();
    EXPECT_EQ(stack.CurrentBoundary(), "OUTER");
    stack.PopBoundary();
    stack.PopBoundary();
    EXPECT_EQ(stack.Count(), 0);
}

TEST(BoundaryStack, ProcessBoundaryIsMadeOnceFromTheRandomSource) {
    // 0 gives "0", values near 1 give "z"; the third fraction places "=_".
    std::vector<double> fractions(34, 0.0);
    fractions[1] = 0.999;
    fractions[2] = 0.5;
    fractions.push_back(2.0 / 32);
    std::size_t next = 0;
    // The 35 fractions are handed out in order and start over at the end, so at() never goes out
    // of range however many are drawn.
    TIdMIMEBoundaryStrings strings([&] { return fractions.at(next++ % fractions.size()); });
    const std::string boundary = strings.Boundary();
    EXPECT_EQ(boundary.size(), 34u);
    EXPECT_EQ(boundary.substr(0, 5), "0z=_0");
    // Equal addresses show that the string is made once and the same object is returned by each
    // call.
    EXPECT_EQ(&strings.Boundary(), &strings.Boundary());
    TIdMIMEBoundaryStrings fromTheClock;
    const std::string made = fromTheClock.Boundary();
    EXPECT_EQ(made.size(), 34u);
    // "=_" cannot occur in base64 or quoted-printable output, which keeps the delimiter apart from
    // encoded content.
    const std::size_t mark = made.find("=_");
    ASSERT_NE(mark, std::string::npos);
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (i != mark && i != mark + 1) {
            // The cast is needed because isalnum is undefined for negative char values.
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(made[i]))) << made;
        }
    }
}

} // namespace
} // namespace velmorant
