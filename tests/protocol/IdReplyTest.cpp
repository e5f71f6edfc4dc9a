/*
 * Feeds reply lines to the numeric, SMTP and POP3 reply classes and checks the way there and back:
 * finding where a reply ends, splitting it into code, enhanced code and text, rebuilding its lines
 * and raising it as an error. IsLastLine comes first, since the reader needs it to collect the
 * lines that ParseReply then takes as a whole. Parsing replaces the content of a reply object, and
 * several tests reuse one object to show what is kept and what is cleared.
 */
#include "protocol/IdReplyPOP3.h"
#include "protocol/IdReplyRFC.h"
#include "protocol/IdReplySMTP.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using Lines = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Reads lines the way the connection does: until the reply class says the reply ended.
// Returns how many lines the reply took.
std::size_t LinesOfReply(const TIdReply& reply, const Lines& stream) {
    for (std::size_t i = 0; i < stream.size(); ++i) {
        // The check sees one line at a time and the search stops at the first match, so lines of
        // the next reply are not looked at.
        if (reply.IsLastLine(stream[i]))
            return i + 1;
    }
    return stream.size();
}

// A code without text still gives one empty text line, so text and reply lines match in number.
// This class has no enhanced codes: "2.0.0 Bye" stays whole.
TEST(ReplyRFC, ParsesCodeAndTextOfEveryLine) {
    struct Case {
        Lines lines;
        std::string code;
        int codeNumber;
        Lines text;
    };
    const Case cases[] = {
        {{"250 OK"}, "250", 250, {"OK"}},
        {{"250"}, "250", 250, {""}},
        {{"250 "}, "250", 250, {""}},
        {{"250-first", "250-PIPELINING", "250 last"}, "250", 250, {"first", "PIPELINING", "last"}},
        {{"221 2.0.0 Bye"}, "221", 221, {"2.0.0 Bye"}},
        {{}, "", 0, {}},
    };
    for (const Case& c : cases) {
        TIdReplyRFC reply;
        reply.ParseReply(c.lines);
        // The empty case needs a name of its own, since front() on an empty vector is undefined.
        SCOPED_TRACE(c.lines.empty() ? "(no lines)" : c.lines.front());
        EXPECT_EQ(reply.Code(), c.code);
        EXPECT_EQ(reply.CodeNumber(), c.codeNumber);
        EXPECT_EQ(reply.Text(), c.text);
    }
}

// "250 next" already belongs to another reply, so the count stops at 3. A line too short to have a
// fourth byte ends the reply as well; otherwise the reader would wait for lines that may not come.
TEST(ReplyRFC, EndOfReplyIsTheLineWithASpaceAfterTheCode) {
    TIdReplyRFC reply;
    EXPECT_EQ(LinesOfReply(reply, {"250-first", "250-PIPELINING", "250 last", "250 next"}), 3u);
    // Neither "-" nor a space at the fourth byte: the reply goes on.
    EXPECT_EQ(LinesOfReply(reply, {"250-first", "250x", "250 end"}), 3u);
    EXPECT_TRUE(reply.IsLastLine("250"));
    EXPECT_TRUE(reply.IsLastLine(""));
    EXPECT_FALSE(reply.IsLastLine("250-"));
}

TEST(ReplyRFC, InvalidCodeRaisesAndLeavesNoCodeOrText) {
    for (const std::string line : {"abc def", "099 low", "25x y"}) {
        TIdReplyRFC reply;
        // A good reply is parsed first so that the object holds something. Only then do the checks
        // below show that a failed parse removes the old code and text.
        reply.ParseReply({"250 before"});
        try {
            reply.ParseReply({line});
            ADD_FAILURE() << line << " was accepted";
        } catch (const EIdException& error) {
            // The message quotes the first three bytes only. "099" consists of digits and is
            // refused all the same.
            EXPECT_EQ(std::string(error.what()), "Reply Code is not valid: " + line.substr(0, 3));
        }
        EXPECT_EQ(reply.Code(), "");
        EXPECT_TRUE(reply.Text().empty());
    }
}

TEST(ReplyRFC, RebuildsLinesFromCodeAndText) {
    TIdReplyRFC reply;
    reply.ParseReply({"250-first", "250-second", "250 last"});
    // The separator is made anew from the position: a dash on all lines but the last, a space
    // there. Without text the code stands alone, and without a code the text does.
    EXPECT_THAT(reply.ReplyLines(), ElementsAre("250-first", "250-second", "250 last"));

    reply.ClearReply();
    reply.SetCode("354");
    EXPECT_THAT(reply.ReplyLines(), ElementsAre("354"));

    reply.ClearReply();
    reply.Text() = {"no code"};
    EXPECT_THAT(reply.ReplyLines(), ElementsAre("no code"));
}

TEST(ReplyRFC, ErrorCarriesCodeNumberAndEveryTextLine) {
    TIdReplyRFC reply;
    reply.ParseReply({"550-mailbox", "550 unavailable"});
    try {
        reply.ThrowReplyError();
    } catch (const EIdReplyRFCError& error) {
        EXPECT_EQ(error.ErrorCode(), 550);
        // Each text line is followed by CR LF, including the last. The code is not in the message;
        // callers get it from ErrorCode.
        EXPECT_STREQ(error.what(), "mailbox\r\nunavailable\r\n");
        // Leaving here keeps the failure below for the case where nothing was thrown.
        return;
    }
    ADD_FAILURE() << "no EIdReplyRFCError";
}

// Three numeric parts with class 2, 4 or 5 make an enhanced code, which then leaves the text: "550
// 5.1.1 user unknown" keeps "user unknown". Whatever fails that form stays in the text unchanged,
// so nothing the server said is lost. One line carrying it is enough, as the 451 case shows.
TEST(ReplySMTP, TakesTheEnhancedCodeOutOfTheText) {
    struct Case {
        Lines lines;
        std::string code;
        std::string enhanced;
        Lines text;
    };
    const Case cases[] = {
        {{"550 5.1.1 user unknown"}, "550", "5.1.1", {"user unknown"}},
        {{"550 5.7.1 denied"}, "550", "5.7.1", {"denied"}},
        {{"550 5.7.1"}, "550", "5.7.1", {""}},
        {{"550 denied"}, "550", "", {"denied"}},
        {{"250-mail.example.org", "250-PIPELINING", "250 8BITMIME"},
         "250",
         "",
         {"mail.example.org", "PIPELINING", "8BITMIME"}},
        {{"451 4.3.0 try", "451-later"}, "451", "4.3.0", {"try", "later"}},
        // Not an enhanced code: a class other than 2, 4, 5, a missing part, a part not a number.
        {{"550 3.1.1 x"}, "550", "", {"3.1.1 x"}},
        {{"550 5.1 x"}, "550", "", {"5.1 x"}},
        {{"550 5.1.x y"}, "550", "", {"5.1.x y"}},
        {{"550 5.1.1.1 z"}, "550", "", {"5.1.1.1 z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        TIdReplySMTP reply;
        reply.ParseReply(c.lines);
        EXPECT_EQ(reply.Code(), c.code);
        EXPECT_EQ(reply.EnhancedCode().ReplyAsStr(), c.enhanced);
        EXPECT_EQ(reply.EnhancedCode().Available(), !c.enhanced.empty());
        EXPECT_EQ(reply.Text(), c.text);
    }
}

// The fourth byte may only be a separator. In "250-" the dash is dropped and "250" remains; "2501"
// keeps its fourth byte and is refused instead of being read as 250.
TEST(ReplySMTP, CodeIsTheFirstFourBytesLessAContinuationDash) {
    TIdReplySMTP reply;
    reply.ParseReply({"250-first", "250 last"});
    EXPECT_EQ(reply.Code(), "250");
    try {
        reply.ParseReply({"2501 x"});
        ADD_FAILURE() << "2501 was accepted";
    } catch (const EIdException& error) {
        EXPECT_STREQ(error.what(), "Reply Code is not valid: 2501");
    }
    EXPECT_EQ(reply.Code(), "");
}

TEST(ReplySMTP, ErrorShowsOnlyTheTextAndCarriesACopyOfTheEnhancedCode) {
    TIdReplySMTP reply;
    reply.ParseReply({"550 5.1.1 user unknown"});
    try {
        reply.ThrowReplyError();
    } catch (const EIdSMTPReplyError& error) {
        EXPECT_STREQ(error.what(), "user unknown\r\n");
        EXPECT_EQ(error.ErrorCode(), 550);
        // Changing the reply while the error is being handled shows that the error holds its own
        // enhanced code. It may therefore travel on while the reply object is used for the next
        // command.
        reply.EnhancedCode().SetReplyAsStr("4.0.0");
        EXPECT_EQ(error.EnhancedCode().ReplyAsStr(), "5.1.1");
        return;
    }
    ADD_FAILURE() << "no EIdSMTPReplyError";
}

TEST(ReplySMTP, RebuildsLinesWithTheEnhancedCode) {
    TIdReplySMTP reply;
    reply.ParseReply({"550-5.1.1 first", "550 5.1.1 second"});
    EXPECT_THAT(reply.ReplyLines(), ElementsAre("550-5.1.1 first", "550 5.1.1 second"));
    // With no text left, one line is still built from the code and the enhanced code.
    reply.Text().clear();
    EXPECT_THAT(reply.ReplyLines(), ElementsAre("550 5.1.1"));
    reply.ParseReply({"250 OK"});
    // An enhanced code marked unavailable is left out of the rebuilt lines.
    reply.EnhancedCode().SetAvailable(false);
    EXPECT_THAT(reply.ReplyLines(), ElementsAre("250 OK"));
}

TEST(SMTPEnhancedCode, TextFormAndItsChecks) {
    TIdSMTPEnhancedCode code;
    EXPECT_EQ(code.ReplyAsStr(), "");
    code.SetReplyAsStr("4.1234.56789");
    EXPECT_TRUE(code.Available());
    EXPECT_EQ(code.Subject(), 1234u);
    // The parts are stored in full but cut to three digits when written: 1234 shows as 123 and
    // 56789 as 567.
    EXPECT_EQ(code.ReplyAsStr(), "4.123.567");

    EXPECT_THROW(code.SetReplyAsStr("6.1.1"), EIdSMTPReplyInvalidReplyString);
    // A refused string leaves the former value in place.
    EXPECT_EQ(code.ReplyAsStr(), "4.123.567");
    // Blanks alone are no error; they mean that there is no enhanced code.
    code.SetReplyAsStr("  ");
    EXPECT_FALSE(code.Available());

    try {
        code.SetStatusClass(3);
        ADD_FAILURE() << "class 3 accepted";
    } catch (const EIdSMTPReplyInvalidClass& error) {
        EXPECT_STREQ(error.what(), "Invalid Reply Class.");
    }
    code.SetReplyAsStr("5.7.1");
    code.SetAvailable(false);
    // Switching availability off and on again does not bring 5.7.1 back but gives the default
    // 2.0.0.
    code.SetAvailable(true);
    EXPECT_EQ(code.ReplyAsStr(), "2.0.0");
}

// The status word is stored in upper case, whereas a bracket word keeps its spelling. Without a
// status word the reply becomes "-ERR", and the text is what follows the first space: "hello
// there" leaves "there". Borrowing works across lines, so "junk" takes "+OK" from the second line
// and still adds an empty text line.
TEST(ReplyPOP3, ParsesStatusLines) {
    struct Case {
        Lines lines;
        std::string code;
        std::string enhanced;
        Lines text;
    };
    const Case cases[] = {
        {{"+OK 3 1200"}, "+OK", "", {"3 1200"}},
        {{"+ok fine"}, "+OK", "", {"fine"}},
        {{"-ERR"}, "-ERR", "", {""}},
        {{"-err no such message"}, "-ERR", "", {"no such message"}},
        {{"+ xyz"}, "+", "", {"xyz"}},
        {{"-ERR [AUTH] invalid password"}, "-ERR", "[AUTH]", {"invalid password"}},
        {{"-ERR [SYS/TEMP] try later"}, "-ERR", "[SYS/TEMP]", {"try later"}},
        {{"-ERR [sys/temp/disk] full"}, "-ERR", "[sys/temp/disk]", {"full"}},
        {{"-ERR [NOPE] x"}, "-ERR", "", {"[NOPE] x"}},
        // Only "-ERR" replies give up a bracket word.
        {{"+OK [SYS/TEMP] x"}, "+OK", "", {"[SYS/TEMP] x"}},
        // A garbled line is a failure.
        {{"hello"}, "-ERR", "", {""}},
        {{"hello there"}, "-ERR", "", {"there"}},
        // The first line without a code borrows the code of a later one.
        {{"junk", "+OK-x", "+OK y"}, "+OK", "", {"", "x", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        TIdReplyPOP3 reply;
        reply.ParseReply(c.lines);
        EXPECT_EQ(reply.Code(), c.code);
        EXPECT_EQ(reply.EnhancedCode(), c.enhanced);
        EXPECT_EQ(reply.Text(), c.text);
        // POP3 status words have no numeric form, so the number stays 0 even for a failure.
        EXPECT_EQ(reply.CodeNumber(), 0);
    }
}

// Garbled and empty lines end the reply too. The reader can then report them at once instead of
// waiting for more.
TEST(ReplyPOP3, StatusLineEndsTheReplyUnlessItsSeparatorIsADash) {
    TIdReplyPOP3 reply;
    for (const char* line : {"+OK 2 320", "-ERR no such message", "+OK", "-ERR", "hello", ""})
        EXPECT_TRUE(reply.IsLastLine(line)) << line;
    EXPECT_FALSE(reply.IsLastLine("+OK-more"));
    EXPECT_FALSE(reply.IsLastLine("-ERR-more"));
}

TEST(ReplyPOP3, NewReplyIsOKAndClearingKeepsTheEnhancedCode) {
    TIdReplyPOP3 reply;
    EXPECT_EQ(reply.Code(), "+OK");
    reply.ParseReply({"-ERR [IN-USE] locked"});
    // After clearing, the code is empty and not "+OK" again, so a cleared reply differs from a new
    // one.
    reply.ClearReply();
    EXPECT_EQ(reply.Code(), "");
    EXPECT_TRUE(reply.Text().empty());
    EXPECT_EQ(reply.EnhancedCode(), "[IN-USE]");
}

// The setter takes the word with either bracket missing, adds what is lacking and stores it in
// upper case. It is stricter than parsing, which accepts a third part such as "[sys/temp/disk]";
// here "[SYS/TEMP/x]" raises.
TEST(ReplyPOP3, SettingTheEnhancedCodeIsStrict) {
    TIdReplyPOP3 reply;
    const std::pair<std::string, std::string> accepted[] = {
        {"sys/temp", "[SYS/TEMP]"},
        {"[login-delay]", "[LOGIN-DELAY]"},
        {"AUTH]", "[AUTH]"},
        {"", ""},
    };
    for (const auto& [value, stored] : accepted) {
        reply.SetEnhancedCode(value);
        EXPECT_EQ(reply.EnhancedCode(), stored) << value;
    }
    for (const std::string value : {"[SYS/TEMP/x]", "nope"}) {
        try {
            reply.SetEnhancedCode(value);
            ADD_FAILURE() << value << " accepted";
        } catch (const EIdPOP3ReplyInvalidEnhancedCode& error) {
            EXPECT_EQ(error.what(), "Invalid Enhanced Code: " + value);
        }
    }
    EXPECT_THROW(reply.SetCode("OK"), EIdException);
}

// The status and the bracket word go back into the rebuilt line but not into the error message,
// which holds only the text with CR LF.
TEST(ReplyPOP3, RebuildsLinesAndRaisesWithTheTextOnly) {
    TIdReplyPOP3 reply;
    reply.ParseReply({"-ERR [AUTH] invalid password"});
    EXPECT_THAT(reply.ReplyLines(), ElementsAre("-ERR [AUTH] invalid password"));
    try {
        reply.ThrowReplyError();
        ADD_FAILURE() << "no EIdReplyPOP3Error";
    } catch (const EIdReplyPOP3Error& error) {
        EXPECT_EQ(error.ErrorCode(), "-ERR");
        EXPECT_STREQ(error.what(), "invalid password\r\n");
    }
    reply.ParseReply({"+OK-first", "+OK second"});
    EXPECT_THAT(reply.ReplyLines(), ElementsAreArray(Lines{"+OK-first", "+OK second"}));
    reply.Text().clear();
    EXPECT_THAT(reply.ReplyLines(), ElementsAre("+OK"));
}

TEST(Reply, CloneKeepsClassAndContent) {
    TIdReplySMTP smtp;
    smtp.ParseReply({"550 5.1.1 unknown"});
    std::unique_ptr<TIdReply> copy = smtp.Clone();
    // Reusing the original after cloning shows that the copy shares no state with it.
    smtp.ParseReply({"250 2.0.0 OK"});
    // Clone returns a base pointer. The cast proves that the class survived, and with it the SMTP
    // error type expected from ThrowReplyError below.
    auto* copied = dynamic_cast<TIdReplySMTP*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Code(), "550");
    EXPECT_EQ(copied->EnhancedCode().ReplyAsStr(), "5.1.1");
    EXPECT_THROW(copy->ThrowReplyError(), EIdSMTPReplyError);
}

} // namespace
} // namespace velmorant
