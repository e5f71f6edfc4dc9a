// One letter never stops the run: senders the address rules cannot read are processed like any
// other letter with the address that can be read, and a letter whose header cannot be read at
// all is listed with its number and size, left on the server and named at the end.

#include "processing/RulesWorkbook.h"
#include "tests/processing/RunFixture.h"
#include "tests/processing/TestLetters.h"
#include "tests/support/CodePageText.h"
#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>

namespace velmorant {
namespace {

using test::Cp1251;
using test::PublishedKoi8r;
using test::Rows;
using test::WriteRules;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class UnreadableHeaderRun : public test::RunFixture {};

std::string LetterFrom(const std::string& from, const std::string& extraHeader,
                       const std::string& city) {
    return "From: " + from + "\r\nTo: <box25@velmorant.test>\r\n" + extraHeader +
           "Subject: =?koi8-r?B?" + test::Base64(PublishedKoi8r("Заявка")) +
           "?=\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=koi8-r\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\n" +
           PublishedKoi8r("Город: " + city) + "\r\n";
}

TEST_F(UnreadableHeaderRun, OddSendersAreProcessedAndAnUnreadableHeaderStaysNamed) {
    WriteRules(folder.Path(), "Заявка", "", {"Город"});
    const test::MailServers& servers = test::MailServers::Get();
    servers.Deliver(kBox, LetterFrom("<x@example.ru> y@example.ru", "", "Москва"));
    servers.Deliver(kBox, LetterFrom("Bob <bob@example.ru> Bobby <bobby@example.ru>", "", "Тула"));
    servers.Deliver(kBox, LetterFrom("<long@example.ru>",
                                     "X-Long: " + std::string(1100000, 'l') + "\r\n", "Омск"));
    ASSERT_TRUE(servers.WaitForLetters(kBox, 3));

    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Rows(Workbook()), (std::vector<std::vector<std::string>>{
                                    {"EMAIL", "Город"},
                                    {"x@example.ru", ": Москва"},
                                    {"bob@example.ru", ": Тула"},
                                }));
    const std::vector<std::string> left = servers.List(kBox);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_THAT(test::ReadBytes(left[0]), HasSubstr("<long@example.ru>"));

    // The unreadable letter's row holds what is known: its number and size.
    int unreadableRow = 0;
    for (int row = 1; row <= 3; ++row) {
        if (view.Cell(1, row).empty())
            unreadableRow = row;
    }
    ASSERT_NE(unreadableRow, 0);
    EXPECT_EQ(view.Cell(0, unreadableRow), std::to_string(unreadableRow));
    EXPECT_GT(std::stoi(view.Cell(4, unreadableRow)), 1100000);
    EXPECT_EQ(view.Cell(5, unreadableRow), "");
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_THAT(view.messages[0], StartsWith("Писем оставлено на сервере: 1.\nПисьмо " +
                                             std::to_string(unreadableRow) +
                                             ": заголовок письма не прочитан: Письмо не удалось "
                                             "прочитать: в нём есть строка или заголовок "
                                             "длиннее, чем читает программа, или его текст "
                                             "слишком велик.\nA header line of the letter is "
                                             "longer than 1 MiB."));

    // The next run leaves it again.
    view.messages.clear();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(servers.List(kBox).size(), 1u);
    EXPECT_EQ(view.messages.size(), 1u);
}

} // namespace
} // namespace velmorant
