// The processing run end to end: letters in Dovecot, the workbook in LibreOffice, checked with
// readers independent of both.

#include "mailbox/AttachmentStore.h"
#include "processing/RulesWorkbook.h"
#include "tests/processing/RunFixture.h"
#include "tests/support/CodePageText.h"
#include "tests/support/TestFiles.h"

#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>

namespace velmorant {
namespace {

using test::Cp1251;
using test::Inspect;
using test::Letter;
using test::ReadBytes;
using test::Rows;
using test::SendersOnServer;
using test::TestFolder;
using test::WriteBytes;
using test::WriteRules;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Senders = std::multiset<std::string>;
using Table = std::vector<std::vector<std::string>>;

// Only "Имя:" includes the colon. From "Город: Москва" the value is therefore ": Москва", from
// "Имя: Иван" it is " Иван", and from "Имя:Пётр" just "Пётр".
const std::vector<std::string> kFields = {"Город", "Имя:", "Телефон"};

// Sends the letter through Postfix (STARTTLS and AUTH), which delivers it into Dovecot.
void SendThroughPostfix(int box, const std::string& bytes) {
    const test::MailServers& servers = test::MailServers::Get();
    test::TestFolder scratch;
    WriteBytes(scratch / "letter.eml", bytes);
    // The default context checks the certificate and the host name, so the script connects to
    // "localhost" by name. STARTTLS comes before the login, which keeps the password off the plain
    // connection. The box's address serves as both envelope sender and recipient, so the sender
    // seen by the run can come only from the letter's own headers. Reading the file as bytes makes
    // smtplib send it unchanged.
    const std::string script = "import smtplib, ssl, sys\n"
                               "port, ca, user, password, to, path = sys.argv[1:]\n"
                               "s = smtplib.SMTP('localhost', int(port))\n"
                               "s.starttls(context=ssl.create_default_context(cafile=ca))\n"
                               "s.login(user, password)\n"
                               "s.sendmail(to, [to], open(path, 'rb').read())\n"
                               "s.quit()\n";
    WriteBytes(scratch / "send.py", script);
    // The arguments must stay in the order in which the script unpacks sys.argv.
    const std::string command = "/usr/bin/python3 " + scratch / "send.py" + " " +
                                std::to_string(servers.SmtpPort()) + " " + servers.CaFile() + " " +
                                test::MailServers::User(box) + " " + servers.Password() + " " +
                                servers.Address(box) + " " + scratch / "letter.eml";
    // An uncaught Python exception, such as a refused login or recipient, ends the script with a
    // nonzero status. std::system waits for that end, so the scratch folder outlives the script.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class ProcessingRun : public test::RunFixture {};

TEST_F(ProcessingRun, PickedLettersBecomeRowsLeaveTheServerAndASecondRunAppends) {
    // An empty sender filter lets any sender through; the subject alone decides here.
    WriteRules(folder.Path(), "Заявка", "", kFields);
    const std::vector<Letter> letters = {
        {"first@example.org",
         "Заявка на товар",
         {"Добрый день!", "Город: Москва", "Имя: Иван Петров", "Телефон +7 999 123-45-67"},
         {{"price.txt", "first price"}}},
        {"other@example.org", "Привет", {"Город: Тверь"}},
        {"second@example.org",
         "RE: Заявка на услугу",
         {"Город: Тула", "Имя:Пётр", "Город: Казань"},
         {{"price.txt", "second price"}}},
        {"third@example.org", "заявка без заглавной", {"Город: Омск"}},
    };
    for (const Letter& letter : letters) {
        SendThroughPostfix(kBox, test::Compose(letter, test::MailServers::Get().Address(kBox)));
        // The script ends when Postfix has accepted the letter, which may be before Dovecot has
        // it. Waiting for each letter before sending the next keeps the order of arrival. The
        // expected count comes from the element's place in the vector: for the second letter 1 + 1
        // = 2, which works because the loop variable is a reference.
        ASSERT_TRUE(test::MailServers::Get().WaitForLetters(
            kBox, static_cast<std::size_t>(&letter - letters.data() + 1)));
    }

    EXPECT_EQ(Run(), "");
    EXPECT_THAT(view.messages, ElementsAre());
    // "RE: Заявка на услугу" is picked, so the filter may match anywhere in the subject. "заявка
    // без заглавной" stays, because letter case counts.
    EXPECT_EQ(SendersOnServer(kBox), (Senders{"other@example.org", "third@example.org"}));
    EXPECT_EQ(Inspect(Workbook()).sheets, std::vector<std::string>{"Заявка"});
    // The second letter names "Город" twice, and the later "Казань" replaces "Тула". It has no
    // telephone, and its row ends after three cells because the reader gives no empty cells at a
    // row's end.
    const Table firstRun = {
        {"EMAIL", "Город", "Имя:", "Телефон"},
        {"first@example.org", ": Москва", " Иван Петров", " +7 999 123-45-67"},
        {"second@example.org", ": Казань", "Пётр"},
    };
    EXPECT_EQ(Rows(Workbook()), firstRun);

    // Both attachments named alike are kept, each listed once.
    const std::string attach = folder.Path() + kAttachmentFolderName + "/";
    EXPECT_EQ(session.Shown().attachments,
              (std::vector<std::string>{attach + "price.txt", attach + "price (2).txt"}));
    EXPECT_EQ(ReadBytes(attach + "price.txt"), "first price");
    EXPECT_EQ(ReadBytes(attach + "price (2).txt"), "second price");

    // The grid as the message list fills it, the picked rows marked.
    EXPECT_EQ(session.LetterCount(), 4);
    EXPECT_EQ(view.TotalText(), "(всего: 4)");
    EXPECT_EQ(view.DeletedMarks(), (std::vector<std::string>{"Да", "", "Да", ""}));
    std::multiset<std::string> gridSenders;
    for (int row = 1; row <= 4; ++row) {
        gridSenders.insert(view.Cell(1, row));
        EXPECT_EQ(view.Cell(0, row), std::to_string(row));
    }
    EXPECT_EQ(gridSenders, (Senders{"first@example.org", "other@example.org", "second@example.org",
                                    "third@example.org"}));
    // The last processed letter stays shown; progress and status are cleared.
    const int lastPicked = view.Cell(5, 4) == "Да" ? 4 : 3;
    EXPECT_EQ(std::to_string(session.Shown().number), std::to_string(lastPicked));
    EXPECT_EQ(session.Shown().sender, view.Cell(1, lastPicked));
    // The last line of the text tells the two picked letters apart, which shows that the text
    // belongs to the same letter as the number and sender.
    EXPECT_EQ(session.Shown().lines.back(), view.Cell(1, lastPicked) == "first@example.org"
                                                ? "Телефон +7 999 123-45-67"
                                                : "Город: Казань");
    EXPECT_FALSE(view.progressShown);
    EXPECT_EQ(view.status, "");
    EXPECT_FALSE(view.busy);

    // A second run appends below the first and keeps the attachment list growing.
    Deliver({"fourth@example.org", "Заявка повторная", {"Телефон: 8 800"}});
    EXPECT_EQ(Run(), "");
    Table secondRun = firstRun;
    // The empty cells before the telephone are kept, so the value stays under its own heading.
    secondRun.push_back({"fourth@example.org", "", "", ": 8 800"});
    EXPECT_EQ(Rows(Workbook()), secondRun);
    EXPECT_EQ(SendersOnServer(kBox), (Senders{"other@example.org", "third@example.org"}));
    // The fourth letter has no attachment, so both entries come from the first run: a new run does
    // not clear the list.
    EXPECT_EQ(session.Shown().attachments.size(), 2u);
    // The grid is filled afresh with the two letters left behind and the new one, and the marks of
    // the first run are gone.
    EXPECT_EQ(view.DeletedMarks(), (std::vector<std::string>{"", "", "Да"}));
}

TEST_F(ProcessingRun, WorkbookMadeByTheRulesFormIsSetUpOnItsFirstRun) {
    WriteRules(folder.Path(), "Заявка", "boss@example.org", kFields);
    // The name comes back with its extension added, and that full name is what the run below is
    // given.
    ASSERT_EQ(EnsureRulesWorkbook(office, folder.Path(), "orders"), "orders.xls");
    Deliver({"boss@example.org", "Заявка", {"Имя: Анна", "Город: Псков"}});
    // The subject fits but the sender does not. When both filters are set, a letter has to pass
    // both.
    Deliver({"someone@example.org", "Заявка", {"Имя: Олег"}});

    EXPECT_EQ(Run("orders.xls"), "");
    const std::string path = folder / "orders.xls";
    // The run fills the workbook in its existing format and does not turn it into xlsx.
    EXPECT_EQ(Inspect(path).format, "xls-biff8");
    EXPECT_EQ(Inspect(path).sheets, std::vector<std::string>{"Заявка"});
    // Columns follow the order of the rules, not of the letter, which gives "Имя" before "Город".
    EXPECT_EQ(Rows(path), (Table{{"EMAIL", "Город", "Имя:", "Телефон"},
                                 {"boss@example.org", ": Псков", " Анна"}}));
    EXPECT_EQ(SendersOnServer(kBox), Senders{"someone@example.org"});
}

// A run with nothing to write leaves the workbook alone (and needs no office); the first letter
// to write makes it, its sheet named by a filter with a colon.
TEST_F(ProcessingRun, EmptyMailboxLeavesTheWorkbookUnmadeAndTheFirstLetterMakesIt) {
    WriteRules(folder.Path(), "Заявка: сайт", "boss@example.org", kFields);
    EXPECT_EQ(Run(), "");
    EXPECT_THAT(view.messages, ElementsAre());
    EXPECT_EQ(view.TotalText(), "(всего: 0)");
    // One row remains with no letters: the header.
    EXPECT_EQ(view.GridRows(), 1);
    EXPECT_FALSE(std::filesystem::exists(Workbook()));

    Deliver({"boss@example.org", "Заявка: сайт", {"Город: Псков"}});
    EXPECT_EQ(Run(), "");
    // The colon becomes an underscore in the sheet name only; the subject is still compared with
    // the filter as written, or this letter would not have been picked.
    EXPECT_EQ(Inspect(Workbook()).sheets, std::vector<std::string>{"Заявка_ сайт"});
    EXPECT_EQ(Rows(Workbook()),
              (Table{{"EMAIL", "Город", "Имя:", "Телефон"}, {"boss@example.org", ": Псков"}}));
}

TEST_F(ProcessingRun, LettersThatDoNotPassThePickTestStayOnTheServer) {
    // In the rules text "#" starts the subject filter, "@" the sender filter, "*" a field and "&"
    // the workbook name. The first case has no "#" line at all, and that picks nothing rather than
    // everything.
    struct Case {
        const char* what;
        std::string rules; // the rules file, UTF-8
    } const cases[] = {
        {"no subject line", "& orders.xlsx\r\n@ \r\n* Город\r\n"},
        {"subject in other letter case", "# ЗАЯВКА\r\n* Город\r\n"},
        {"sender in other letter case", "# Заявка\r\n@ Boss@example.org\r\n* Город\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::MailServers::Get().Clear(kBox);
        // A workbook left by an earlier case would make the check at the end of this one fail for
        // the wrong reason.
        std::filesystem::remove(Workbook());
        // The rules file is Windows-1251 on disk, while the cases are written in UTF-8.
        WriteBytes(folder / kRulesFileName, Cp1251(c.rules));
        Deliver({"boss@example.org", "Заявка", {"Город: Псков"}});

        EXPECT_EQ(Run(), "");
        EXPECT_EQ(SendersOnServer(kBox), Senders{"boss@example.org"});
        EXPECT_EQ(view.DeletedMarks(), std::vector<std::string>{""});
        EXPECT_FALSE(std::filesystem::exists(Workbook())) << "nothing to write";
    }
}

// An HTML letter is read as text (it used to give only the address); a single-part letter of
// another media type shows no text, and a row of the address alone and the deletion would lose
// its content, so it stays on the server, named.
TEST_F(ProcessingRun, SinglePartLetterGivesItsPlainOrHtmlTextOrStaysOnTheServer) {
    WriteRules(folder.Path(), "Заявка", "", kFields);
    // Each paragraph has to become a line of its own. On a single line the value of "Город" would
    // run on into the name that follows it. The tags around "Ия" must not reach the cell either.
    Letter html{"html@example.org", "Заявка", {"<p>Город: Москва</p><p>Имя: <b>Ия</b></p>"}};
    html.contentType = "text/html";
    Deliver(html);
    // The subject passes the filter and the body even holds a "Город" line, so the media type
    // alone keeps this letter out of the workbook.
    Letter card{"card@example.org", "Заявка", {"Город: Омск"}};
    card.contentType = "text/x-vcard";
    Deliver(card);
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Rows(Workbook()), (Table{{"EMAIL", "Город", "Имя:", "Телефон"},
                                       {"html@example.org", ": Москва", " Ия"}}));
    EXPECT_EQ(SendersOnServer(kBox), Senders{"card@example.org"});
    // The letter's number stands between the two matched parts and is left unchecked.
    EXPECT_THAT(view.messages,
                ElementsAre(AllOf(StartsWith("Писем оставлено на сервере: 1.\nПисьмо "),
                                  EndsWith(" от card@example.org: из письма не прочитано ни "
                                           "строки текста, ни одного вложения (текст вида "
                                           "«text/x-vcard» не читается)"))));
}

TEST_F(ProcessingRun, WorkbookHeldOpenElsewhereStopsTheRunBeforeAnyLetterIsRead) {
    WriteRules(folder.Path(), "Заявка", "", kFields);
    // These bytes are no workbook, so if the run saved over the file, the comparison below would
    // show it.
    WriteBytes(Workbook(), "not read");
    // LibreOffice marks an open document with a lock file of this name beside it. The file alone
    // is enough for the run to take the workbook as open; no office has to hold it.
    WriteBytes(folder / ".~lock.orders.xlsx#", "someone,host,/home/someone;");
    Deliver({"first@example.org", "Заявка", {"Город: Псков"}});

    // The refusal reaches the user through the view's messages; the returned text stays empty.
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(view.messages, std::vector<std::string>{"Файл " + Workbook() +
                                                      " открыт! Закройте его и запустите "
                                                      "обработку снова."});
    EXPECT_EQ(ReadBytes(Workbook()), "not read");
    EXPECT_EQ(SendersOnServer(kBox), Senders{"first@example.org"});
    // Zero shows that the run stopped before the letter list was filled, not merely before
    // writing.
    EXPECT_EQ(session.LetterCount(), 0);
    EXPECT_FALSE(view.busy);
}

TEST_F(ProcessingRun, MissingRulesFileStopsTheRunAndTouchesNothing) {
    // The letter would suit the usual filter, so its staying on the server is due to the absent
    // rules.
    Deliver({"first@example.org", "Заявка", {"Город: Псков"}});
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(view.messages, std::vector<std::string>{
                                 "Файл StructField.txt не найден! Определите правила обработки!"});
    EXPECT_FALSE(std::filesystem::exists(Workbook()));
    EXPECT_EQ(SendersOnServer(kBox), Senders{"first@example.org"});
    EXPECT_FALSE(view.busy);
}

} // namespace
} // namespace velmorant
