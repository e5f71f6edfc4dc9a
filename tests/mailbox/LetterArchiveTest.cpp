/*
 * Saves the shown letter to an archive file, quotes it in a reply and converts subjects and texts
 * between code pages, checking the results. The fixture lists three letters and shows letter 2; a
 * test alters that session, runs a command on it with the fake view, then compares the messages
 * the view collected and the bytes on disk. Session text is UTF-8 while the archive is
 * Windows-1251, so expected file content goes through Cp1251 first. The code page tests need no
 * shown letter and build a session of their own.
 */
#include "mailbox/LetterArchive.h"

#include "mailbox/CodePageCommands.h"
#include "mailbox/LetterList.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/MessageList.h"
#include "mailbox/RecordLog.h"
#include "tests/support/CodePageText.h"
#include "tests/support/FakeMailboxView.h"
#include "tests/support/TestFiles.h"
#include "text/CyrillicCodePages.h"
#include "text/Windows1251Utf8.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::Cp1251;
using test::FakeMailboxView;
using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;

// A window that has listed letters and shows letter 2.
class ShownLetter : public ::testing::Test {
protected:
    ShownLetter() {
        // The window writes dates with the user's month names.
        MonthNames months = kNumberedMonths;
        // The table counts from 0, so index 2 is March. The other months keep their numbers, and
        // "мар." in a record or reply proves that the session's names were used.
        months[2] = "мар.";
        session.SetMonthNames(months);
        session.SetLetterCount(3);
        session.Shown().number = 2;
        TDateTime day = 0;
        TDateTime time = 0;
        EncodeDate(2024, 3, 5, day);
        EncodeTime(11, 3, 9, 0, time);
        // A TDateTime counts days, with the time of day as the fraction, so adding the two halves
        // gives 05.03.2024 11:03:09.
        session.Shown().received = day + time;
        session.Shown().sender = "ivan@example.ru";
        session.Shown().subject = "Отчёт";
        session.Shown().lines = {"Строка 1", "", "line 3"};
    }
    std::string Archive() const { return folder / "LettersFrom.txt"; }

    TestFolder folder;
    MailboxSession session{folder.Path()};
    FakeMailboxView view{session};
};

// The record of the shown letter as the archive holds it: its frame around body.
std::string FramedRecord(const std::string& body) {
    // No line break follows the opening rule: "Получено:" stands on the same line as the dashes.
    // Only the closing rule ends with CR LF, so the next record starts on a fresh line.
    const std::string rule(58, '-');
    return rule + Cp1251("Получено: 05 мар. 2024 11:03:09") + "\r\n" + Cp1251("От: ") +
           "ivan@example.ru\r\n" + Cp1251("Тема: Отчёт") + "\r\n\r\n" + body + rule + "\r\n";
}

// Each save adds one record; a letter without text keeps the frame.
TEST_F(ShownLetter, TheRecordIsWrittenByteForByte) {
    struct Case {
        const char* name;
        std::vector<std::string> text;
        std::string body;
    };
    // Without text the empty line after the subject is followed directly by the closing rule.
    const Case cases[] = {
        {"text", {"Строка 1", "", "line 3"}, Cp1251("Строка 1") + "\r\n\r\nline 3\r\n"},
        {"no text", {}, ""},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // Each case starts without an archive; otherwise the records of the case before would
        // precede its own two.
        std::filesystem::remove(Archive());
        view.messages.clear();
        session.Shown().lines = item.text;
        view.Run([&] { SaveLetterFrom(view, session, folder.Path()); });
        // The second save must append, so the file holds the same record twice and the message
        // comes twice.
        view.Run([&] { SaveLetterFrom(view, session, folder.Path()); });
        EXPECT_EQ(ReadBytes(Archive()), FramedRecord(item.body) + FramedRecord(item.body));
        EXPECT_EQ(view.messages,
                  (std::vector<std::string>{"Письмо сохранено!", "Письмо сохранено!"}));
    }
}

// The archive is Windows-1251: a character the code page has not got is kept as its numeric
// character reference, never dropped.
TEST_F(ShownLetter, CharactersOutsideTheCodePageBecomeReferences) {
    session.Shown().subject = "Заявка 🚚";
    session.Shown().lines = {"Имя: Қанат", "Бюджет: 1 200 €", "ok &#1; ё"};
    view.Run([&] { SaveLetterFrom(view, session, folder.Path()); });
    const std::string record = ReadBytes(Archive());
    // The truck is U+1F69A, decimal 128666, and Қ is U+049A, decimal 1178. The euro sign and ё
    // exist in Windows-1251 and stay single characters. A reference the sender typed, such as
    // &#1;, is written as it stands, without escaping its ampersand.
    EXPECT_NE(record.find(Cp1251("Тема: Заявка &#128666;\r\n\r\nИмя: &#1178;анат\r\n") +
                          Cp1251("Бюджет: 1 200 €\r\nok &#1; ё\r\n")),
              std::string::npos);
}

TEST_F(ShownLetter, RefusesWithoutListedOrShownLettersAndWritesNothing) {
    struct Case {
        int letterCount;
        int number;
        std::string message;
    };
    // The first case still has letter 2 shown, so the count alone must refuse it. The second has a
    // listed letter but number 0, which stands for no letter shown.
    const Case cases[] = {
        {0, 2, kNotListedMessage},
        {1, 0, "Нет прочитанного письма!"},
    };
    for (const Case& item : cases) {
        view.messages.clear();
        session.SetLetterCount(item.letterCount);
        session.Shown().number = item.number;
        view.Run([&] { SaveLetterFrom(view, session, folder.Path()); });
        EXPECT_EQ(view.messages, std::vector<std::string>{item.message});
    }
    EXPECT_FALSE(std::filesystem::exists(Archive()));
}

TEST_F(ShownLetter, AFullArchiveIsKeptAndANewOneStarted) {
    // The file is exactly kRecordLogBound bytes long, so reaching the bound is already enough to
    // start a new archive.
    const std::string full(kRecordLogBound, 'x');
    WriteBytes(Archive(), full);
    view.Run([&] { SaveLetterFrom(view, session, folder.Path()); });
    EXPECT_EQ(ReadBytes(folder / "LettersFrom.1.txt"), full);
    // The new archive holds this one record and nothing carried over from the full one.
    EXPECT_EQ(ReadBytes(Archive()), LetterFromRecord(session));
}

TEST_F(ShownLetter, ARecordThatCannotBeWrittenIsNeverReportedSaved) {
    // A folder under the archive's name makes it impossible to open the file for writing. The
    // error must leave SaveLetterFrom as an exception, before the message about success.
    std::filesystem::create_directory(Archive());
    EXPECT_THROW(SaveLetterFrom(view, session, folder.Path()), std::runtime_error);
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(ShownLetter, TheReplyQuotesTheShownLetter) {
    const ReplyDraft reply = MakeReply(session);
    // The reply names the sender before the date, the other way round from the archive record, and
    // keeps the letter's empty lines.
    EXPECT_EQ(reply.lines,
              (std::vector<std::string>{"-----Исходное письмо-----", "От: ivan@example.ru",
                                        "Получено: 05 мар. 2024 11:03:09", "Тема: Отчёт", "",
                                        "Строка 1", "", "line 3"}));
    EXPECT_EQ(reply.address, "ivan@example.ru");
    EXPECT_EQ(reply.subject, "RE: Отчёт");
}

TEST(CodePageCommands, ConvertTheCurrentSubjectOrTheWholeTextEachTime) {
    TestFolder folder;
    MailboxSession session{folder.Path()};
    FakeMailboxView view{session};
    // A KOI8-R text shown as if it were Windows-1251, as a user finds it.
    const std::string koi = Windows1251ToUtf8(Win_KoiConvert(Cp1251("Привет")));
    session.SetCurrentRow(2);
    session.Letters().SetListed(3, std::nullopt);
    session.Letters().Row(1).subject = koi;
    session.Letters().Row(2).subject = koi;
    session.Shown().subject = koi;

    // Rows 1 and 2 and the shown letter all start with the same garbled subject, so a conversion
    // that reached beyond the current row's cell would show.
    ConvertSubjectCell(view, session, CodePageDirection::Koi8rToWindows1251);
    EXPECT_EQ(view.Cell(kSubjectColumn, 2), "Привет");
    EXPECT_EQ(view.Cell(kSubjectColumn, 1), koi);
    EXPECT_EQ(session.Shown().subject, koi);
    // A second time converts the converted text again.
    ConvertSubjectCell(view, session, CodePageDirection::Koi8rToWindows1251);
    EXPECT_EQ(view.Cell(kSubjectColumn, 2), Windows1251ToUtf8(Koi_WinConvert(Cp1251("Привет"))));
    // The opposite direction takes back exactly one conversion, so the cell returns to the
    // readable word and not to the first garbled one.
    ConvertSubjectCell(view, session, CodePageDirection::Windows1251ToKoi8r);
    EXPECT_EQ(view.Cell(kSubjectColumn, 2), "Привет");

    // ASCII has the same bytes in both code pages, so that line must come through unchanged.
    session.Shown().lines = {koi, "", "ascii"};
    ConvertLetterText(view, session, CodePageDirection::Koi8rToWindows1251);
    EXPECT_EQ(session.Shown().lines, (std::vector<std::string>{"Привет", "", "ascii"}));
    ConvertLetterText(view, session, CodePageDirection::Windows1251ToKoi8r);
    EXPECT_EQ(session.Shown().lines, (std::vector<std::string>{koi, "", "ascii"}));

    // Empty cells and texts stay empty.
    session.SetCurrentRow(3);
    session.Shown().lines.clear();
    ConvertSubjectCell(view, session, CodePageDirection::Koi8rToWindows1251);
    ConvertLetterText(view, session, CodePageDirection::Windows1251ToKoi8r);
    EXPECT_EQ(view.Cell(kSubjectColumn, 3), "");
    EXPECT_TRUE(session.Shown().lines.empty());
}

TEST(CodePageCommands, CharactersOutsideWindows1251AreLeftAsTheyAre) {
    TestFolder folder;
    MailboxSession session{folder.Path()};
    FakeMailboxView view{session};
    session.Shown().lines = {"Қанат: Привет 🚚 €"};
    ConvertLetterText(view, session, CodePageDirection::Windows1251ToKoi8r);
    // Every character Windows-1251 holds is converted, Қ and the emoji stay.
    const auto koi = [](const char* text) {
        return Windows1251ToUtf8(Win_KoiConvert(Cp1251(text)));
    };
    // The euro sign goes through the table because Windows-1251 has it. The line is therefore
    // converted in pieces around Қ and the emoji.
    EXPECT_EQ(session.Shown().lines,
              (std::vector<std::string>{"Қ" + koi("анат: Привет") + " 🚚 " + koi("€")}));
    // Converting back restores the whole line, which works only if the skipped characters kept
    // their places.
    ConvertLetterText(view, session, CodePageDirection::Koi8rToWindows1251);
    EXPECT_EQ(session.Shown().lines, (std::vector<std::string>{"Қанат: Привет 🚚 €"}));
}

} // namespace
} // namespace velmorant
