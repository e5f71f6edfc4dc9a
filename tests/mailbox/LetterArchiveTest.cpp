#include "mailbox/LetterArchive.h"

#include "mailbox/CodePageCommands.h"
#include "mailbox/LetterIds.h"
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
        view.letterCount = 3;
        view.labels[MailboxLabel::LetterNumber] = "2";
        view.labels[MailboxLabel::Received] = "05 мар. 2024 11:03:09";
        view.labels[MailboxLabel::Sender] = "ivan@example.ru";
        view.labels[MailboxLabel::Subject] = "Отчёт";
        view.text = {"Строка 1", "", "line 3"};
    }
    std::string Archive() const { return folder / "LettersFrom.txt"; }

    TestFolder folder;
    FakeMailboxView view;
};

// The record of the shown letter as the archive holds it: its frame around body.
std::string FramedRecord(const std::string& body) {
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
    const Case cases[] = {
        {"text", {"Строка 1", "", "line 3"}, Cp1251("Строка 1") + "\r\n\r\nline 3\r\n"},
        {"no text", {}, ""},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        std::filesystem::remove(Archive());
        view.messages.clear();
        view.text = item.text;
        SaveLetterFrom(view, folder.Path());
        SaveLetterFrom(view, folder.Path());
        EXPECT_EQ(ReadBytes(Archive()), FramedRecord(item.body) + FramedRecord(item.body));
        EXPECT_EQ(view.messages,
                  (std::vector<std::string>{"Письмо сохранено!", "Письмо сохранено!"}));
    }
}

// The archive is Windows-1251: a character the code page has not got is kept as its numeric
// character reference, never dropped.
TEST_F(ShownLetter, CharactersOutsideTheCodePageBecomeReferences) {
    view.labels[MailboxLabel::Subject] = "Заявка 🚚";
    view.text = {"Имя: Қанат", "Бюджет: 1 200 €", "ok &#1; ё"};
    SaveLetterFrom(view, folder.Path());
    const std::string record = ReadBytes(Archive());
    EXPECT_NE(record.find(Cp1251("Тема: Заявка &#128666;\r\n\r\nИмя: &#1178;анат\r\n") +
                          Cp1251("Бюджет: 1 200 €\r\nok &#1; ё\r\n")),
              std::string::npos);
}

TEST_F(ShownLetter, RefusesWithoutListedOrShownLettersAndWritesNothing) {
    struct Case {
        int letterCount;
        std::string number;
        std::string message;
    };
    const Case cases[] = {
        {0, "2", kNotListedMessage},
        {1, " \t", "Нет прочитанного письма!"},
        {1, "", "Нет прочитанного письма!"},
    };
    for (const Case& item : cases) {
        view.messages.clear();
        view.letterCount = item.letterCount;
        view.labels[MailboxLabel::LetterNumber] = item.number;
        SaveLetterFrom(view, folder.Path());
        EXPECT_EQ(view.messages, std::vector<std::string>{item.message});
    }
    EXPECT_FALSE(std::filesystem::exists(Archive()));
}

TEST_F(ShownLetter, AFullArchiveIsKeptAndANewOneStarted) {
    const std::string full(kRecordLogBound, 'x');
    WriteBytes(Archive(), full);
    SaveLetterFrom(view, folder.Path());
    EXPECT_EQ(ReadBytes(folder / "LettersFrom.1.txt"), full);
    EXPECT_EQ(ReadBytes(Archive()), LetterFromRecord(view));
}

TEST_F(ShownLetter, ARecordThatCannotBeWrittenIsNeverReportedSaved) {
    std::filesystem::create_directory(Archive());
    EXPECT_THROW(SaveLetterFrom(view, folder.Path()), std::runtime_error);
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(ShownLetter, TheReplyQuotesTheShownLetter) {
    const ReplyDraft reply = MakeReply(view);
    EXPECT_EQ(reply.lines,
              (std::vector<std::string>{"-----Исходное письмо-----", "От: ivan@example.ru",
                                        "Получено: 05 мар. 2024 11:03:09", "Тема: Отчёт", "",
                                        "Строка 1", "", "line 3"}));
    EXPECT_EQ(reply.address, "ivan@example.ru");
    EXPECT_EQ(reply.subject, "RE: Отчёт");
}

TEST(CodePageCommands, ConvertTheCurrentSubjectOrTheWholeTextEachTime) {
    FakeMailboxView view;
    // A KOI8-R text shown as if it were Windows-1251, as a user finds it.
    const std::string koi = Windows1251ToUtf8(Win_KoiConvert(Cp1251("Привет")));
    view.currentRow = 2;
    view.SetGridCell(kSubjectColumn, 1, koi);
    view.SetGridCell(kSubjectColumn, 2, koi);
    view.labels[MailboxLabel::Subject] = koi;

    ConvertSubjectCell(view, CodePageDirection::Koi8rToWindows1251);
    EXPECT_EQ(view.GridCell(kSubjectColumn, 2), "Привет");
    EXPECT_EQ(view.GridCell(kSubjectColumn, 1), koi);
    EXPECT_EQ(view.labels[MailboxLabel::Subject], koi);
    // A second time converts the converted text again.
    ConvertSubjectCell(view, CodePageDirection::Koi8rToWindows1251);
    EXPECT_EQ(view.GridCell(kSubjectColumn, 2),
              Windows1251ToUtf8(Koi_WinConvert(Cp1251("Привет"))));
    ConvertSubjectCell(view, CodePageDirection::Windows1251ToKoi8r);
    EXPECT_EQ(view.GridCell(kSubjectColumn, 2), "Привет");

    view.text = {koi, "", "ascii"};
    ConvertLetterText(view, CodePageDirection::Koi8rToWindows1251);
    EXPECT_EQ(view.text, (std::vector<std::string>{"Привет", "", "ascii"}));
    ConvertLetterText(view, CodePageDirection::Windows1251ToKoi8r);
    EXPECT_EQ(view.text, (std::vector<std::string>{koi, "", "ascii"}));

    // Empty cells and texts stay empty.
    view.currentRow = 3;
    view.text.clear();
    ConvertSubjectCell(view, CodePageDirection::Koi8rToWindows1251);
    ConvertLetterText(view, CodePageDirection::Windows1251ToKoi8r);
    EXPECT_EQ(view.GridCell(kSubjectColumn, 3), "");
    EXPECT_TRUE(view.text.empty());
}

TEST(CodePageCommands, CharactersOutsideWindows1251AreLeftAsTheyAre) {
    FakeMailboxView view;
    view.text = {"Қанат: Привет 🚚 €"};
    ConvertLetterText(view, CodePageDirection::Windows1251ToKoi8r);
    // Every character Windows-1251 holds is converted, Қ and the emoji stay.
    const auto koi = [](const char* text) {
        return Windows1251ToUtf8(Win_KoiConvert(Cp1251(text)));
    };
    EXPECT_EQ(view.text, (std::vector<std::string>{"Қ" + koi("анат: Привет") + " 🚚 " + koi("€")}));
    ConvertLetterText(view, CodePageDirection::Koi8rToWindows1251);
    EXPECT_EQ(view.text, (std::vector<std::string>{"Қанат: Привет 🚚 €"}));
}

} // namespace
} // namespace velmorant
