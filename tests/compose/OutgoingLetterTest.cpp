/*
 * Checks the steps between the compose form's data and a finished message by comparing exact
 * bytes. The fixture sets an English locale and builds one fixed letter, with or without an
 * attachment. The tests pass it through FillMessage, then SetRecipient, and either inspect the
 * message or have Written turn it into text; the order matters because FillMessage leaves the
 * recipient list empty. Two further tests need no fixture: one derives sender addresses from a
 * login and a host, the other formats a record of the sent letters.
 */
#include "compose/OutgoingLetter.h"

#include "compose/SentLettersLog.h"
#include "message/TempFile.h"
#include "tests/message/LetterSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace velmorant {
namespace {

using test::Written;

// KOI8-R bytes of "Тема" and "Привет".
const std::string kTema = "\xF4\xC5\xCD\xC1";
const std::string kPrivet = "\xF0\xD2\xC9\xD7\xC5\xD4";
// 5 March 2024 14:03:09.
const TDateTime kDate = 45356 + (14 * 3600 + 3 * 60 + 9) / 86400.0;

// An English-speaking user: the header charset of the locale would be ISO-8859-1.
class EnglishUser : public ::testing::Test {
protected:
    void TearDown() override {
        if (!attachment.empty())
            ::unlink(attachment.c_str());
    }
    OutgoingLetter Letter(bool withAttachment) {
        OutgoingLetter letter;
        letter.sender = "box17@velmorant.test";
        letter.subject = kTema;
        letter.body = {kPrivet, ".", ""};
        letter.date = kDate;
        if (withAttachment) {
            // The path is the same on each call, so a second call just rewrites the same six
            // bytes. Their count is passed explicitly because the content begins with a zero byte,
            // where a plain string literal would end.
            attachment = TempFolder() + "velmorant-compose-attachment.bin";
            test::WriteBytes(attachment, std::string("\x00\x01\xFF\r\n.", 6));
            letter.attachmentPath = attachment;
        }
        return letter;
    }

    // LC_ALL and LC_MESSAGES outrank LANG in the usual locale lookup, so they get no value and
    // LANG decides.
    const test::ScopedEnvironment environment{
        {{"LANG", "en_US.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}}};
    std::string attachment;
};

// The header line of the written letter that starts with name (with its colon).
std::string HeaderLine(const std::string& letter, const std::string& name) {
    // Searching for the line break together with the name avoids matches in the middle of a line.
    // The very first line has no break before it and is tested separately; an absent header gives
    // an empty string.
    const std::size_t start = letter.find("\r\n" + name);
    if (start == std::string::npos)
        return letter.rfind(name, 0) == 0 ? letter.substr(0, letter.find("\r\n")) : "";
    // In "A: 1\r\nSubject: x\r\n" the break is at 4, the name at 6 and the next break at 16, so 16
    // - 4 - 2 = 10 characters are returned.
    return letter.substr(start + 2, letter.find("\r\n", start + 2) - start - 2);
}

TEST_F(EnglishUser, SubjectIsLabelledKoi8rWhateverTheLocale) {
    for (const bool withAttachment : {false, true}) {
        TIdMessage message;
        FillMessage(message, Letter(withAttachment));
        SetRecipient(message, "ivan@example.ru");
        // The base64 text is the four bytes F4 C5 CD C1 of kTema, so the subject must go out
        // unconverted.
        EXPECT_EQ(HeaderLine(Written(message), "Subject:"), "Subject: =?KOI8-R?B?9MXNwQ==?=")
            << "with attachment: " << withAttachment;
    }
}

TEST_F(EnglishUser, MessageCarriesWhatTheSendTableSays) {
    struct Case {
        bool withAttachment;
        const char* contentType;
        const char* charSet;
        int parts;
    };
    // A plain letter names its charset inside the content type and leaves CharSet empty; a
    // multipart letter does the reverse.
    const Case cases[] = {
        {false, "text/plain; charset=koi8-r", "", 0},
        {true, "multipart/related; type=\"multipart/alternative\"", "koi8-r", 1},
    };
    for (const Case& item : cases) {
        TIdMessage message;
        // A leftover recipient and text part show that FillMessage replaces the message's contents
        // instead of adding to them.
        message.Recipients.Add().Address = "left@over.ru";
        message.Parts().Add<TIdText>().Lines = {"left over"};
        FillMessage(message, Letter(item.withAttachment));
        EXPECT_EQ(message.ContentType, item.contentType);
        EXPECT_EQ(message.CharSet, item.charSet);
        ASSERT_EQ(message.Parts().Count(), item.parts);
        if (item.parts == 1) {
            auto& part = dynamic_cast<TIdAttachmentFile&>(message.Parts()[0]);
            EXPECT_EQ(part.ContentPath, attachment);
            // The part refers to the user's own file, so it must not own it; the access check
            // below confirms that removing the part leaves the file on disk.
            EXPECT_FALSE(part.OwnsFile);
        }
        EXPECT_EQ(message.From().Address, "box17@velmorant.test");
        EXPECT_EQ(message.Subject, kTema);
        EXPECT_EQ(message.Body, (std::vector<std::string>{kPrivet, ".", ""}));
        EXPECT_EQ(message.Recipients.Count(), 0u);

        RemoveAttachments(message);
        EXPECT_EQ(message.Parts().Count(), 0);
        if (item.withAttachment) {
            EXPECT_EQ(::access(attachment.c_str(), R_OK), 0) << "the user's file must stay";
        }
    }
}

// Writing a letter turns the body into a text part; a letter filled again afterwards must be
// written exactly as the first was, or later recipients get the body twice.
TEST_F(EnglishUser, RefilledLetterIsWrittenAsTheFirstButForTo) {
    for (const bool withAttachment : {false, true}) {
        const OutgoingLetter letter = Letter(withAttachment);
        TIdMessage message;
        FillMessage(message, letter);
        SetRecipient(message, "first@example.ru");
        std::string first = Written(message);
        FillMessage(message, letter);
        SetRecipient(message, "second@example.ru");
        std::string second = Written(message);

        ASSERT_NE(first.find("To: first@example.ru\r\n"), std::string::npos);
        // Only five characters are replaced, so the "@" stays and the To lines become equal.
        // Anything else that changed between two writings would make the comparison fail.
        first.replace(first.find("first@"), 5, "second");
        EXPECT_EQ(first, second) << "with attachment: " << withAttachment;
    }
}

TEST(SenderAddress, LoginAtTheIncomingDomainAfterItsFirstDot) {
    struct Case {
        const char* login;
        const char* host;
        const char* expected;
    };
    const Case cases[] = {
        {"ivan", "pop.mail.example.ru", "ivan@mail.example.ru"},
        {"ivan", "localhost", "ivan@localhost"},
        {"ivan", "127.0.0.1", "ivan@0.0.1"},
        {"ivan", "mail.", "ivan@"},
        {"", "pop.example.ru", "@example.ru"},
        {" ivan", "pop.example.ru\t", "ivan@example.ru"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(SenderAddressText(item.login, item.host), item.expected) << item.host;
}

TEST(SentLettersLog, RecordByteForByte) {
    SentLetterRecord record;
    record.sentAt = "15.12.2026 9:05:01";
    record.from = "box17@velmorant.test";
    record.to = "ivan@example.ru";
    record.subject = "\xD2\xE5\xEC\xE0 "; // "Тема " in Windows-1251, as typed
    record.attachment = "/home/u/a.pdf";
    record.lines = {"\xCF\xF0\xE8\xE2\xE5\xF2", "", "-- "};
    const std::string rule(58, '-');
    // The opening rule runs straight into the first label, while the closing one ends with a line
    // break. Trailing blanks of the subject and of "-- " are kept.
    EXPECT_EQ(FormatSentLetterRecord(record),
              rule +
                  "\xCE\xF2\xEF\xF0\xE0\xE2\xEB\xE5\xED\xEE: 15.12.2026 9:05:01\r\n"
                  "\xCE\xF2: box17@velmorant.test\r\n"
                  "\xCA\xEE\xEC\xF3: ivan@example.ru\r\n"
                  "\xD2\xE5\xEC\xE0: \xD2\xE5\xEC\xE0 \r\n"
                  "\xC2\xEB\xEE\xE6\xE5\xED\xE8\xE5: /home/u/a.pdf\r\n"
                  "\r\n"
                  "\xCF\xF0\xE8\xE2\xE5\xF2\r\n"
                  "\r\n"
                  "-- \r\n" +
                  rule + "\r\n");
}

} // namespace
} // namespace velmorant
