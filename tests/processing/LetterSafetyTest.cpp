// What the run does with letters and workbooks it cannot keep whole, against Dovecot and a real
// LibreOffice: a letter that lost an attachment while it was read, a letter from which nothing
// was read, a value longer than a cell, an .xls sheet with no row left, an attachment folder that
// is a symbolic link, a server that cannot be reached. Each fault: what the user sees, what
// becomes of the workbook, which letters stay on the server; then the same letters through the
// headers command and the letter view, and the modes of the files a run makes.

#include "mailbox/AttachmentStore.h"
#include "mailbox/ListCommands.h"
#include "mailbox/ViewLetter.h"
#include "platform/workbook/SpreadsheetApplication.h"
#include "processing/RowLedger.h"
#include "tests/processing/FaultProxy.h"
#include "tests/processing/RunFixture.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFiles.h"
#include "text/HtmlText.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorant {
namespace {

using test::FileMode;
using test::Letter;
using test::ReadBytes;
using test::Rows;
using test::RowSenders;
using test::SendersOnServer;
using test::WriteBytes;
using test::WriteRules;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Senders = std::multiset<std::string>;

// A multipart letter whose second part is a BinHex attachment the reader cannot decode.
std::string DamagedAttachmentLetter(const std::string& from, const std::string& to) {
    return "From: <" + from + ">\r\nTo: <" + to + ">\r\nSubject: =?koi8-r?B?" +
           test::Base64(test::PublishedKoi8r("Заявка")) +
           "?=\r\nDate: Tue, 15 Dec 2026 10:20:30 +0300\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"; charset=koi8-r\r\n\r\n"
           "--b\r\nContent-Type: text/plain; charset=koi8-r\r\n\r\n" +
           test::PublishedKoi8r("Город: Псков") +
           "\r\n--b\r\nContent-Type: application/mac-binhex40; name=\"price.hqx\"\r\n\r\n"
           "not binhex at all\r\n"
           "--b--\r\n";
}

class LetterSafety : public test::RunFixture {
public:
    // For the settings of the fault table's rows.
    using RunFixture::Deliver;
    using RunFixture::folder;
    using RunFixture::kBox;
    using RunFixture::office;
    using RunFixture::view;

protected:
    void SetUp() override {
        WriteRules(folder.Path(), "Заявка", "", {"Город"});
        Deliver({"a@example.org", "Заявка", {"Город: Москва"}, {{"a.txt", "attached"}}});
        Deliver({"n@example.org", "Привет", {"Город: Тверь"}});
    }

public:
    std::string WorkbookFile() const { return folder / workbookName; }

    std::string workbookName = "orders.xlsx";
    test::ScriptedServer scripted;
};

struct Fault {
    const char* name;
    // Sets the fault up before the run.
    std::function<void(LetterSafety&)> setUp;
    // What the user sees: the start of the error that ended the run, or the text of the
    // end-of-run message naming the letter left ("" for none).
    std::string error;
    std::string leftMessage;
    bool workbookChanged;
    Senders onServer; // every letter still on the server afterwards
};

void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.name;
}

class SafetyFaults : public LetterSafety, public ::testing::WithParamInterface<Fault> {};

TEST_P(SafetyFaults, WhatTheUserSeesTheWorkbookAndTheLettersOnTheServer) {
    const Fault& fault = GetParam();
    const std::string name = fault.name;
    fault.setUp(*this);
    // "" while there is no workbook yet.
    const auto bytes = [&] {
        return std::filesystem::exists(WorkbookFile()) ? ReadBytes(WorkbookFile()) : "";
    };
    const std::string before = bytes();

    const std::string error = Run(workbookName);
    const bool changed = bytes() != before;
    const std::string left = view.messages.empty() ? "" : view.messages.back();
    std::cout << "[ fault ] " << name << " | error: " << error << " | message: " << left
              << " | workbook: " << (changed ? "new" : "old") << " | on the server:";
    for (const std::string& sender : SendersOnServer(kBox)) {
        std::cout << " " << sender;
    }
    std::cout << "\n";

    if (fault.error.empty()) {
        EXPECT_EQ(error, "");
    } else {
        EXPECT_THAT(error, StartsWith(std::string(kRunStoppedMessage) + fault.error));
    }
    if (fault.leftMessage.empty()) {
        EXPECT_TRUE(view.messages.empty()) << left;
    } else {
        EXPECT_THAT(left, StartsWith(fault.leftMessage));
    }
    EXPECT_EQ(changed, fault.workbookChanged);
    EXPECT_EQ(SendersOnServer(kBox), fault.onServer);
    // A letter on the server has no row; a letter gone has one.
    if (changed) {
        for (const std::string& sender : RowSenders(WorkbookFile())) {
            EXPECT_EQ(fault.onServer.count(sender), 0u) << sender;
        }
    }
}

const std::string kLeftOne = "Писем оставлено на сервере: 1.\nПисьмо 3 от ";

INSTANTIATE_TEST_SUITE_P(
    Table, SafetyFaults,
    ::testing::Values(
        Fault{"damaged attachment",
              [](LetterSafety&) {
                  test::MailServers::Get().Deliver(
                      LetterSafety::kBox,
                      DamagedAttachmentLetter(
                          "d@example.org", test::MailServers::Get().Address(LetterSafety::kBox)));
              },
              "",
              kLeftOne + "d@example.org: не удалось прочитать вложение «price.hqx» (Вложение "
                         "письма в кодировке BinHex повреждено, его не удалось прочитать.\nThe "
                         "BinHex 4.0 data is damaged.)",
              true, Senders{"n@example.org", "d@example.org"}},
        Fault{"empty letter",
              [](LetterSafety& fixture) {
                  fixture.Deliver({"e@example.org", "Заявка", {}});
              },
              "",
              kLeftOne + "e@example.org: из письма не прочитано ни строки текста, ни одного "
                         "вложения",
              true, Senders{"n@example.org", "e@example.org"}},
        Fault{"only a part the rules pass over",
              [](LetterSafety& fixture) {
                  Letter invite{"h@example.org", "Заявка", {"BEGIN:VCALENDAR", "END:VCALENDAR"}};
                  invite.contentType = "text/calendar";
                  fixture.Deliver(invite);
              },
              "",
              kLeftOne + "h@example.org: из письма не прочитано ни строки текста, ни одного "
                         "вложения (текст вида «text/calendar» не читается)",
              true, Senders{"n@example.org", "h@example.org"}},
        // The HTML converter stops reading: a row of the fields found so far would lose the rest.
        Fault{"HTML the converter stops reading",
              [](LetterSafety& fixture) {
                  std::string html;
                  for (int level = 0; level < kMaxHtmlDepth + 10; ++level) {
                      html += "<div>";
                  }
                  Letter deep{"w@example.org", "Заявка", {"<p>Город: Тверь</p>" + html + "Имя"}};
                  deep.contentType = "text/html";
                  fixture.Deliver(deep);
              },
              "", kLeftOne + "w@example.org: " + kTextNotReadReason, true,
              Senders{"n@example.org", "w@example.org"}},
        Fault{"more parts than one letter may bring",
              [](LetterSafety& fixture) {
                  Letter many{"p@example.org", "Заявка", {"Город: Омск"}};
                  for (int part = 0; part < kMaxLetterParts; ++part) {
                      many.attachments.push_back({"p.txt", "p"});
                  }
                  fixture.Deliver(many);
              },
              "",
              kLeftOne + "p@example.org: в письме 10001 частей, а обрабатывается не больше 10000",
              true, Senders{"n@example.org", "p@example.org"}},
        Fault{
            "value longer than a cell (.xls)",
            [](LetterSafety& fixture) {
                fixture.workbookName = "orders.xls";
                fixture.Deliver({"v@example.org", "Заявка", {"Город: " + std::string(40000, 'x')}});
            },
            "",
            kLeftOne + "v@example.org: значение поля «Город» длиной 40 002 знаков не "
                       "помещается в ячейку рабочей книги (в ячейке не больше 32 767 знаков)",
            true, Senders{"n@example.org", "v@example.org"}},
        Fault{"Attach is a symbolic link",
              [](LetterSafety& fixture) {
                  std::filesystem::create_directory(fixture.folder / "elsewhere");
                  std::filesystem::create_directory_symlink(fixture.folder / "elsewhere",
                                                            fixture.folder / kAttachmentFolderName);
              },
              "", "Писем оставлено на сервере: 1.\nПисьмо 1 от a@example.org: Папка вложений ",
              true, Senders{"n@example.org", "a@example.org"}},
        Fault{".xls sheet full",
              [](LetterSafety& fixture) {
                  fixture.workbookName = "orders.xls";
                  SpreadsheetApplication excel(fixture.office);
                  excel.Workbooks().Add();
                  std::vector<std::vector<std::string>> rows(65536, {"x@x"});
                  rows.front() = {"EMAIL"};
                  excel.ActiveSheet().PutRows(1, 1, rows);
                  excel.save(fixture.WorkbookFile());
                  excel.Quit();
              },
              "Рабочая книга ", "", false, Senders{"n@example.org", "a@example.org"}},
        Fault{"server refuses the connection",
              [](LetterSafety& fixture) {
                  fixture.view.settings.incomingPort = std::to_string(test::ClosedPort());
              },
              "Сервер отказал в соединении.", "", false, Senders{"n@example.org", "a@example.org"}},
        Fault{"server hangs up after its greeting (scripted)",
              [](LetterSafety& fixture) {
                  // It hangs up once the client has spoken, having read what it said, so the
                  // client finds the connection closed, never reset.
                  fixture.scripted.SendLine("+OK ready").Expect("CAPA").Close();
                  fixture.scripted.Start();
                  fixture.view.settings.incomingHost = "127.0.0.1";
                  fixture.view.settings.incomingPort = std::to_string(fixture.scripted.Port());
              },
              "Сервер закрыл соединение.", "", false, Senders{"n@example.org", "a@example.org"}}),
    [](const ::testing::TestParamInfo<Fault>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
                c = '_';
            }
        }
        return name;
    });

// With PIPELINING the DELE commands of a batch go out in one write. One the server refuses in
// the middle ends the run as a refused DELE alone did: no goodbye, so the server keeps every
// letter, no row reaches the workbook and no row is marked.
TEST_F(LetterSafety, DeletionRefusedInTheMiddleOfABatchKeepsEveryLetter) {
    const auto letter = [](const std::string& from, const std::string& city) {
        return "From: <" + from + ">\r\nSubject: =?koi8-r?B?" +
               test::Base64(test::Koi8r("Заявка")) + "?=\r\n\r\n" + test::Koi8r("Город: " + city) +
               "\r\n";
    };
    const std::string first = letter("a@example.org", "Псков");
    const std::string second = letter("b@example.org", "Тула");
    const std::string third = letter("c@example.org", "Омск");
    const auto header = [](const std::string& whole) {
        return "+OK\r\n" + whole.substr(0, whole.find("\r\n\r\n") + 4) + ".\r\n";
    };
    test::SignedInAsBox(scripted, "+OK\r\nUIDL\r\nPIPELINING\r\n.\r\n")
        .Expect("STAT")
        .SendLine("+OK 3 300")
        .Expect("UIDL")
        .Send("+OK\r\n1 a\r\n2 b\r\n3 c\r\n.\r\n")
        .Expect("LIST")
        .Send("+OK\r\n1 100\r\n2 100\r\n3 100\r\n.\r\n")
        .ExpectInOneWrite("TOP 1 0\r\nTOP 2 0\r\nTOP 3 0\r\n")
        .Send(header(first) + header(second) + header(third))
        .Expect("RETR 1")
        .Send("+OK\r\n" + first + ".\r\n")
        .Expect("RETR 2")
        .Send("+OK\r\n" + second + ".\r\n")
        .Expect("RETR 3")
        .Send("+OK\r\n" + third + ".\r\n")
        .ExpectInOneWrite("DELE 1\r\nDELE 2\r\nDELE 3\r\n")
        .Send("+OK\r\n-ERR mailbox locked\r\n+OK\r\n")
        .ExpectClose();
    scripted.Start();
    view.settings.incomingHost = "127.0.0.1";
    view.settings.incomingPort = std::to_string(scripted.Port());
    view.settings.login = "box";
    view.settings.password = "secret";

    const std::string error = Run();
    EXPECT_THAT(error, ::testing::StartsWith(kRunStoppedMessage));
    EXPECT_THAT(error, ::testing::HasSubstr("mailbox locked"));
    // The new workbook was stored blank before any letter was read, and stays so.
    EXPECT_EQ(RowSenders(WorkbookFile()), Senders{});
    EXPECT_EQ(view.DeletedMarks(), std::vector<std::string>(view.GridRows() - 1, ""));
    EXPECT_TRUE(scripted.Finish().empty());
}

// A letter with the subject "Заявка" as a scripted server sends it.
std::string ScriptedLetter(const std::string& from, const std::string& extraHeader,
                           const std::string& city) {
    return "From: <" + from + ">\r\nSubject: =?koi8-r?B?" + test::Base64(test::Koi8r("Заявка")) +
           "?=\r\n" + extraHeader + "\r\n" + test::Koi8r("Город: " + city) + "\r\n";
}

// One session of a server without PIPELINING that holds the letter under the id, answers the
// goodbye or leaves it unanswered (the server having made the deletion final all the same).
void ScriptSession(test::ScriptedServer& server, const std::string& id, const std::string& letter,
                   bool goodbyeAnswered) {
    test::SignedInAsBox(server, "+OK\r\nUIDL\r\n.\r\n")
        .Expect("STAT")
        .SendLine("+OK 1 100")
        .Expect("UIDL")
        .Send("+OK\r\n1 " + id + "\r\n.\r\n")
        .Expect("TOP 1 0")
        .Send("+OK\r\n" + letter.substr(0, letter.find("\r\n\r\n") + 4) + ".\r\n")
        .Expect("LIST 1")
        .SendLine("+OK 1 100")
        .Expect("RETR 1")
        .Send("+OK\r\n" + letter + ".\r\n")
        .Expect("DELE 1")
        .SendLine("+OK marked")
        .Expect("QUIT");
    if (goodbyeAnswered) {
        server.SendLine("+OK bye").ExpectClose();
    } else {
        server.Close();
    }
    server.Start();
}

// A server may give a new letter the id of one deleted before (ids derived from the content, a
// mailbox rebuilt). The new letter, here of the same size, is read and gets its row, whether the
// goodbye that deleted the old one was answered or lost.
TEST_F(LetterSafety, ANewLetterUnderADeletedLettersIdIsReadAndWritten) {
    for (const bool goodbyeAnswered : {true, false}) {
        SCOPED_TRACE(goodbyeAnswered ? "goodbye answered" : "goodbye lost");
        std::filesystem::remove(WorkbookFile());
        std::filesystem::remove(RowLedger::PathFor(WorkbookFile()));
        view.settings.incomingHost = "127.0.0.1";
        view.settings.login = "box";
        view.settings.password = "secret";

        test::ScriptedServer first;
        ScriptSession(first, "X", ScriptedLetter("a@example.org", "", "Псков"), goodbyeAnswered);
        view.settings.incomingPort = std::to_string(first.Port());
        const std::string error = Run();
        if (goodbyeAnswered) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_THAT(error, StartsWith(kDeletionsUnconfirmedMessage));
        }
        EXPECT_TRUE(first.Finish().empty());
        EXPECT_EQ(
            RowLedger::Read(WorkbookFile(), RowLedger::MailboxName(view.settings)).Written().size(),
            goodbyeAnswered ? 0u : 1u)
            << "an answered goodbye made the deletion final";

        test::ScriptedServer second;
        ScriptSession(second, "X",
                      ScriptedLetter("b@example.org", "Message-ID: <2@example.org>\r\n", "Тула"),
                      true);
        view.settings.incomingPort = std::to_string(second.Port());
        EXPECT_EQ(Run(), "");
        EXPECT_TRUE(second.Finish().empty()) << "RETR before DELE";
        EXPECT_EQ(Rows(WorkbookFile()), (std::vector<std::vector<std::string>>{
                                            {"EMAIL", "Город"},
                                            {"a@example.org", ": Псков"},
                                            {"b@example.org", ": Тула"},
                                        }));
        std::cout << "[ fault ] a new letter under a deleted letter's id, "
                  << (goodbyeAnswered ? "goodbye answered" : "goodbye lost")
                  << " | ended early: no | workbook: new, its row once | on the server: none\n";
    }
}

TEST_F(LetterSafety, ALetterWithTextButNoFieldStillGetsItsRowAnEmptyOneDoesNot) {
    Deliver({"t@example.org", "Заявка", {"Добрый день!", "", "Спасибо."}});
    Deliver({"blank@example.org", "Заявка", {"", "   ", ""}});
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(RowSenders(WorkbookFile()), (Senders{"a@example.org", "t@example.org"}));
    EXPECT_EQ(SendersOnServer(kBox), (Senders{"n@example.org", "blank@example.org"}));
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], "Писем оставлено на сервере: 1.\nПисьмо 4 от blank@example.org: из "
                                "письма не прочитано ни строки текста, ни одного вложения");
}

TEST_F(LetterSafety, DamagedAttachmentLetterIsListedShownWithWhatWasLostAndLeftByTheRun) {
    test::MailServers::Get().Deliver(
        kBox, DamagedAttachmentLetter("d@example.org", test::MailServers::Get().Address(kBox)));
    view.Run([&] { ReadHeaders(view, session).Run(); });
    ASSERT_EQ(view.GridRows(), 4);
    EXPECT_EQ(view.Cell(1, 3), "d@example.org");

    session.SetCurrentRow(3);
    AttachmentStore store(folder.Path());
    view.Run([&] { ViewLetter(view, session).Run(); });
    // The text is shown; the list holds no file for the lost attachment, and the user is told.
    EXPECT_EQ(session.Shown().lines, std::vector<std::string>{"Город: Псков"});
    EXPECT_TRUE(session.Shown().attachments.empty());
    ASSERT_FALSE(view.messages.empty());
    EXPECT_EQ(view.messages.back(),
              "Вложение письма не удалось прочитать, оно не сохранено и не показано в списке "
              "вложений:\n«price.hqx»: Вложение письма в кодировке BinHex повреждено, его не "
              "удалось прочитать.\nThe BinHex 4.0 data is damaged.");
    EXPECT_EQ(SendersOnServer(kBox).count("d@example.org"), 1u);
}

TEST_F(LetterSafety, LogsAttachmentsAndANewWorkbookAreTheUsersAlone) {
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(FileMode(folder / kAttachmentFolderName), 0700u);
    EXPECT_EQ(FileMode(folder / kAttachmentFolderName + "/a.txt"), 0600u);
    EXPECT_EQ(FileMode(WorkbookFile()), 0600u);
    // A workbook the user made keeps the permissions they gave it.
    ASSERT_EQ(::chmod(WorkbookFile().c_str(), 0644), 0);
    Deliver({"b@example.org", "Заявка", {"Город: Тула"}});
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(FileMode(WorkbookFile()), 0644u);
    EXPECT_EQ(RowSenders(WorkbookFile()), (Senders{"a@example.org", "b@example.org"}));
}

} // namespace
} // namespace velmorant
