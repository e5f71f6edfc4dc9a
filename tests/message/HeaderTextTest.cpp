/*
 * Checks how the raw bytes of mail headers become UTF-8 text to show. The first three tests hand
 * strings straight to DecodeHeaderText: encoded words, raw 8-bit text, unended words and broken
 * bytes. The last two go the whole way, reading a letter into a TIdMessage and then asking the
 * decoding functions for its subject and sender. Decoding is a separate step after reading, so a
 * message must be read before DecodedSubject or DecodedSender has anything to work on.
 */
#include "message/HeaderText.h"

#include "message/IdMessage.h"
#include "message/LetterText.h"
#include "tests/message/LetterSupport.h"
#include "tests/text/LettersTodayReference.h"
#include "text/CyrillicCodePages.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace velmorant {
namespace {

using test::AsRetrieved;
using test::ReadRetrieved;

// One byte per letter, with no encoded word around them. The bytes are not valid UTF-8, which is
// what lets the raw KOI8-R row be told from the raw UTF-8 one.
const std::string kKoiZayavka = "\xFA\xC1\xD1\xD7\xCB\xC1"; // "Заявка" in KOI8-R

TEST(DecodeHeaderText, ReadsEveryCharsetAndJoinsSplitCharacters) {
    struct Case {
        const char* name;
        std::string raw;
        std::string expected;
    };
    // Neighbouring words of one charset must be joined as bytes before conversion: in the split
    // row the first word ends with D0 and the next begins with B0, and only together do they make
    // "а". Blanks between two words vanish, while the two blanks after "RE:" stay. Standard KOI8-R
    // has a no-break space at 0x9A, so the "Ъ" expected there shows whether the program's own
    // table is used.
    const Case cases[] = {
        {"UTF-8 B", "=?UTF-8?B?0JfQsNGP0LLQutCw?=", "Заявка"},
        {"UTF-8 Q in lower case", "=?utf-8?q?=D0=97=D0=B0=D1=8F=D0=B2=D0=BA=D0=B0_1?=", "Заявка 1"},
        {"a character split across two words",
         "=?UTF-8?Q?=D0=97=D0?= =?UTF-8?Q?=B0=D1=8F?=", "Зая"},
        {"blanks between words dropped, around text kept",
         "RE:  =?windows-1251?B?x+D/4urg?=  =?windows-1251?Q?_1?= (new)", "RE:  Заявка 1 (new)"},
        {"words of two charsets", "=?koi8-r?B?+sHR18vB?= =?utf-8?B?8J+agg==?=", "Заявка🚂"},
        {"KOI8-R goes through the program's table, 0x9A included",
         "=?KOI8-R?Q?=FA=C1=D1=D7=CB=C1=9A?=", "ЗаявкаЪ"},
        {"ISO-8859-5", "=?iso-8859-5?Q?=B7=D0=EF=D2=DA=D0?=", "Заявка"},
        {"CP866", "=?cp866?B?h6DvoqqgIK7i?=", "Заявка от"},
        {"KOI8-U", "=?KOI8-U?B?68mk18E=?=", "Києва"},
        {"raw UTF-8", "Заявка с лендинга", "Заявка с лендинга"},
        {"raw KOI8-R", kKoiZayavka + " 7", "Заявка 7"},
        {"a word in an unknown charset reads as raw bytes",
         "=?x-unknown?B?" + std::string("+sHR18vB") + "?=", "Заявка"},
        {"a malformed word stays",
         "=?utf-8?X?abc?= and =?utf-8?B?0JfQsA==", "=?utf-8?X?abc?= and =?utf-8?B?0JfQsA=="},
        {"an unpadded B word", "=?utf-8?B?0JfQsA?=", "За"},
        {"a language after the charset", "=?utf-8*ru?B?0JfQsA==?=", "За"},
        {"an empty word",
         "a=?utf-8?B?"
         "?=b",
         "ab"},
        {"plain ASCII", "Order 17", "Order 17"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(DecodeHeaderText(item.raw), item.expected) << item.name;
    }
}

// How the time grows with many of them is bench/message's UnendedWordStarts.
TEST(DecodeHeaderText, WordStartsWithoutAnEndStayAsTheyAre) {
    // The list holds plain literals, so each is copied into a std::string here. The second one
    // repeats the start, so the search for an end fails several times in one text.
    for (const std::string raw :
         {"=?utf-8?Q?a", "=?utf-8?Q?a =?utf-8?Q?a =?utf-8?Q?a ", "x =?koi8-r?B?", "=?utf-8?"}) {
        EXPECT_EQ(DecodeHeaderText(raw), raw);
    }
}

TEST(DecodeHeaderText, BrokenBytesStillGiveWellFormedText) {
    // The inputs are a lone FF byte in base64, a letter cut after its first byte D0, the same
    // inside an encoded word, and the raw bytes FF FE. Only the validity of the result is
    // required, not which characters replace the broken ones.
    for (const std::string& raw : {std::string("=?utf-8?B?/w==?="), std::string("\xD0\x97\xD0"),
                                   std::string("=?utf-8?Q?=D0?= x"), std::string("\xFF\xFE")}) {
        EXPECT_TRUE(IsValidUtf8(DecodeHeaderText(raw))) << raw;
    }
}

TEST(DecodedHeaders, SubjectAndSenderComeFromTheRawHeaderLines) {
    TIdMessage message;
    ReadRetrieved(message,
                  AsRetrieved("From: \"=?utf-8?B?0J7Qu9C10LM=?=\" <oleg@example.ru>, b@example.ru\n"
                              "Subject: =?UTF-8?B?0JfQsNGP0LLQutCw?=\n =?UTF-8?B?IDE=?=\n\nx\n"));
    // The message object keeps the bytes the reader leaves: UTF-8 words stay encoded there.
    EXPECT_EQ(message.Subject, "=?UTF-8?B?0JfQsNGP0LLQutCw?= =?UTF-8?B?IDE=?=");
    // The blank in "Заявка 1" comes from inside the second word, as IDE= decodes to " 1". The
    // blank left between the words by the folded line is dropped.
    EXPECT_EQ(DecodedSubject(message), "Заявка 1");
    const DecodedMailbox sender = DecodedSender(message);
    // With two mailboxes in From, the first is the sender.
    EXPECT_EQ(sender.address, "oleg@example.ru");
    EXPECT_EQ(sender.name, "Олег");

    TIdMessage nobody;
    ReadRetrieved(nobody, AsRetrieved("Subject: x\n\nx\n"));
    // A letter without a From field gives an empty address instead of an error.
    EXPECT_EQ(DecodedSender(nobody).address, "");
}

// Every letter of tests/letters-today/ through the reader and the decoding steps: the subject,
// the sender and the text shown are what Python's email package reads.
TEST(DecodedHeaders, LettersOfTodayReadAsPythonReadsThem) {
    const auto letters = test::PythonPieces();
    // Without this lower bound, an empty list would let the loop below pass with nothing compared.
    ASSERT_GE(letters.size(), 15u);
    for (const auto& [name, python] : letters) {
        SCOPED_TRACE(name);
        TIdMessage message;
        ReadRetrieved(message, AsRetrieved(test::ReadBytes(test::LettersTodaySourceDir() +
                                                           "/tests/letters-today/" + name)));
        EXPECT_EQ(DecodedSubject(message), python.subject);
        EXPECT_EQ(DecodedSender(message).address, python.address);
        EXPECT_EQ(DecodedSender(message).name, python.name);
        std::string shown;
        for (const std::string& line : LetterText(message)) {
            shown += line + "\n";
        }
        // The loop above ends each line with "\n", so line ends at the tail, including those of
        // empty last lines, are cut before comparing. Empty lines inside the text still count.
        while (!shown.empty() && shown.back() == '\n') {
            shown.pop_back();
        }
        EXPECT_EQ(shown, python.shown);
    }
}

} // namespace
} // namespace velmorant
