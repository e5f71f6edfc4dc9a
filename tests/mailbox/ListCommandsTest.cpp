/*
 * Runs the commands that list, count, view and delete letters against the test mail servers. A
 * test that needs letters first calls UseBox with a box number of its own, then delivers letters
 * and runs commands through the fake view. It then compares the grid, the shown letter, the
 * recorded messages and events, and what the server still holds. Rows are looked up by subject, so
 * no test depends on the order in which the server lists letters.
 */
#include "mailbox/ListCommands.h"

#include "clients/IdPOP3.h"
#include "clients/IdSMTP.h"
#include "mailbox/AttachmentStore.h"
#include "mailbox/LetterList.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/ViewLetter.h"
#include "message/IdMessage.h"
#include "tests/mailbox/ConnectionFaults.h"
#include "tests/mailbox/MailboxServerSupport.h"
#include "tests/support/CodePageText.h"
#include "tests/support/FakeMailboxView.h"
#include "tests/support/OnlineAnswer.h"
#include "tests/support/TestFiles.h"
#include "text/CyrillicCodePages.h"
#include "text/ErrorText.h"
#include "text/Windows1251Utf8.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::BoxSettings;
using test::Cp1251;
using test::FakeMailboxView;
using test::Koi8r;
using test::ListedSize;
using test::MailServers;
using test::MakeLetter;
using test::OnlineAnswer;
using test::ReadBytes;
using test::RowWithSubject;
using test::TestFolder;

// Holds one session with its view and an Internet check that answers yes. The members are built in
// the order they are declared: the session needs the folder, and the references, the view and the
// online answer need the session.
class MailboxCommands : public ::testing::Test {
protected:
    // Must run before Deliver and ReadAll, which use the box and the settings chosen here. The
    // servers are shared by all tests, so the box is emptied of whatever an earlier run left in
    // it.
    void UseBox(int box) {
        this->box = box;
        servers().Clear(box);
        view.settings = BoxSettings(box);
    }
    static const MailServers& servers() { return MailServers::Get(); }
    void Deliver(const std::string& letter) { servers().Deliver(box, letter); }

    // A failure that the command throws passes out of here to the caller; the test of the
    // connection faults relies on that.
    void ReadAll() {
        view.Run([&] { ReadHeaders(view, session).Run(); });
    }

    // The letters left in the box, by their subject lines.
    std::vector<std::string> SubjectsOnServer() const {
        // Asks the server itself and not the session, so it shows what a command really did to the
        // mailbox.
        std::vector<std::string> subjects;
        for (const std::string& letter : servers().Letters(box)) {
            // "Subject: " is 9 characters long. For "Subject: one" the line feed stands 12 after
            // the start, and 12 - 9 leaves the 3 characters of "one". Each letter needs such a
            // line, since the result of the search is used unchecked.
            const std::size_t start = letter.find("Subject: ");
            subjects.push_back(letter.substr(start + 9, letter.find('\n', start) - start - 9));
        }
        // Sorted, so expected lists are written alphabetically, whatever order the server returns.
        std::sort(subjects.begin(), subjects.end());
        return subjects;
    }

    int box = 0;
    test::TestFolder sessionFolder;
    MailboxSession session{sessionFolder.Path()};
    // References into the session, not copies: the tests see the same connection and message that
    // the commands work with.
    MailServerConnection& connection = session.Connection();
    TIdMessage& message = session.Message();
    FakeMailboxView view{session};
    OnlineAnswer online{connection, true};
};

TEST_F(MailboxCommands, HeadersFillOneRowPerLetterAndAnEmptyMailboxRefusesDeletes) {
    // The test runs with TZ=UTC and LANG=ru_RU.UTF-8.
    UseBox(9);
    const std::string koi = MakeLetter("From: =?koi8-r?B?8M/My8E=?= <polka@example.ru>\n"
                                       "Subject: " +
                                           Koi8r("  Отчёт за март ") +
                                           "\nDate: Tue, 05 Mar 2024 14:03:09 +0300\n"
                                           "Content-Type: text/plain; charset=koi8-r",
                                       Koi8r("Текст") + "\n");
    // The time is one second before the year ends and its zone is -0000, so any shift by a zone
    // would show as another day and year.
    const std::string windows =
        MakeLetter("From: Ivan <ivan@example.com>\nSubject: =?windows-1251?B?z/Do4uXy?=\n"
                   "Date: Wed, 31 Dec 2025 23:59:59 -0000",
                   "body\n");
    // This letter has no Date header, so its date cell must stay empty. The tab and the blanks
    // around its subject must be trimmed.
    const std::string undated = MakeLetter("From: nodate@example.com\nSubject: \tNo date  ", "x\n");
    Deliver(koi);
    Deliver(windows);
    Deliver(undated);

    // Reading the headers must empty the shown text but leave the other fields of the shown
    // letter, so both are filled beforehand.
    session.Shown().lines = {"old text"};
    session.Shown().sender = "kept";
    ReadAll();

    EXPECT_EQ(session.LetterCount(), 3);
    // Three letters and the heading row.
    EXPECT_EQ(view.GridRows(), 4);
    EXPECT_EQ(view.TotalText(), "(всего: 3)");
    EXPECT_TRUE(session.Shown().lines.empty());
    EXPECT_EQ(session.Shown().sender, "kept");
    // The progress bar is set to the number of letters, moves one step for each, and is hidden
    // again at the end.
    EXPECT_EQ(view.progressMaximum, 3);
    EXPECT_EQ(view.progressSteps, 3);
    EXPECT_FALSE(view.progressShown);
    EXPECT_FALSE(view.busy);
    EXPECT_EQ(view.events.back(), "status:");
    EXPECT_TRUE(view.messages.empty());
    // The command must close its connection; a POP3 session left open could keep the mailbox
    // locked.
    EXPECT_FALSE(connection.Pop3().IsConnected());

    struct Expected {
        std::string subject;
        std::string sender;
        std::string date;
        int size;
    };
    // Dates are shown in local time, here UTC: 14:03:09 +0300 becomes 11:03:09.
    const Expected expected[] = {
        {"Отчёт за март", "polka@example.ru", "05 03 2024 11:03:09", ListedSize(koi)},
        // A Windows-1251 word is read by its charset (it used to go through the KOI8-R table).
        {"Привет", "ivan@example.com", "31 12 2025 23:59:59", ListedSize(windows)},
        {"No date", "nodate@example.com", "", ListedSize(undated)},
    };
    for (const Expected& letter : expected) {
        const int row = RowWithSubject(view, letter.subject);
        // Row 0 is the heading, so 0 stands for a subject that was not found, and the test stops
        // before comparing the heading.
        ASSERT_NE(row, 0) << letter.subject;
        // The columns are row number, sender, subject, date, size and deletion mark; the mark is
        // empty for a letter just listed.
        EXPECT_EQ(view.Row(row),
                  (std::vector<std::string>{std::to_string(row), letter.sender, letter.subject,
                                            letter.date, std::to_string(letter.size), ""}));
    }

    // Reading again gives the same rows, the deletion marks emptied.
    const auto first = session.Letters().Rows();
    // Set only in the grid, with nothing deleted on the server, so the second reading has a mark
    // to clear and still finds three letters.
    session.Letters().Row(2).deleted = true;
    ReadAll();
    EXPECT_EQ(session.Letters().Rows(), first);

    // The count tells the number and leaves the grid alone.
    view.Run([&] { CountLetters(view, session).Run(); });
    EXPECT_EQ(view.messages.back(), "Число писем на вашем почтовом сервере - 3");
    EXPECT_EQ(session.Letters().Rows(), first);

    // An empty mailbox: only the heading row, a total of 0, and nothing to delete.
    servers().Clear(box);
    ReadAll();
    EXPECT_EQ(view.GridRows(), 1);
    EXPECT_EQ(view.TotalText(), "(всего: 0)");
    EXPECT_EQ(session.LetterCount(), 0);
    view.messages.clear();
    // Each command must refuse by itself, hence the same message twice.
    view.Run([&] { DeleteLetter(view, session).Run(); });
    view.Run([&] { DeleteAllLetters(view, session).Run(); });
    EXPECT_EQ(view.messages, (std::vector<std::string>{kNotListedMessage, kNotListedMessage}));
}

TEST_F(MailboxCommands, RowsKeepTheirLettersAfterADeletionBecameFinal) {
    UseBox(10);
    for (const char* subject : {"one", "two", "three", "four"}) {
        Deliver(MakeLetter(std::string("From: a@example.com\nSubject: ") + subject,
                           std::string("text of ") + subject + "\n"));
    }
    ReadAll();
    ASSERT_EQ(view.GridRows(), 5);
    // The rows are noted once and stay valid for the whole test, because a deletion marks its row
    // and does not remove it, and the headers are not read again.
    const int two = RowWithSubject(view, "two");
    const int three = RowWithSubject(view, "three");
    const int four = RowWithSubject(view, "four");

    session.SetCurrentRow(two);
    view.Run([&] { DeleteLetter(view, session).Run(); });
    EXPECT_EQ(view.Cell(kDeletedColumn, two), "Да");
    // The letter is already gone from the server when the command returns; the deletion does not
    // wait for the program to end.
    EXPECT_EQ(SubjectsOnServer(), (std::vector<std::string>{"four", "one", "three"}));

    // The rows below the deleted one still reach their own letters.
    session.SetCurrentRow(three);
    view.Run([&] { ViewLetter(view, session).Run(); });
    EXPECT_EQ(session.Shown().lines, (std::vector<std::string>{"text of three"}));
    // The shown number is the letter's row, not its number on the server. If "three" was listed in
    // row 3, the server counts it as 2 once "two" is gone, yet 3 is shown.
    EXPECT_EQ(std::to_string(session.Shown().number), std::to_string(three));
    EXPECT_EQ(session.Shown().subject, "three");

    session.SetCurrentRow(four);
    // Three letters are left by now, so a row number of 4 sent as it is would match none of them.
    // The letter has to be found by its id.
    view.Run([&] { DeleteLetter(view, session).Run(); });
    EXPECT_EQ(SubjectsOnServer(), (std::vector<std::string>{"one", "three"}));

    // A row whose letter is gone says so and does nothing.
    view.messages.clear();
    session.SetCurrentRow(two);
    // Text from an earlier view must survive a refused one, so the command may clear it only after
    // it has found the letter.
    session.Shown().lines = {"shown before"};
    view.Run([&] { ViewLetter(view, session).Run(); });
    view.Run([&] { DeleteLetter(view, session).Run(); });
    EXPECT_EQ(view.messages, (std::vector<std::string>{kLetterGoneMessage, kLetterGoneMessage}));
    EXPECT_EQ(session.Shown().lines, (std::vector<std::string>{"shown before"}));
    EXPECT_EQ(SubjectsOnServer(), (std::vector<std::string>{"one", "three"}));
    EXPECT_FALSE(view.busy);

    // Deleting all deletes what is left and marks every row.
    view.Run([&] { DeleteAllLetters(view, session).Run(); });
    EXPECT_TRUE(SubjectsOnServer().empty());
    for (int row = 1; row < view.GridRows(); ++row) {
        EXPECT_EQ(view.Cell(kDeletedColumn, row), "Да") << row;
    }
    // The test last chose the row of "two"; after deleting everything the current row is the last
    // of the four.
    EXPECT_EQ(session.CurrentRow(), 4);
}

TEST_F(MailboxCommands, ViewShowsTheTextByTheLetterRulesAndSavesEveryAttachment) {
    UseBox(11);
    // The letter's own header names no charset here; where one matters, the part declares it.
    const std::string mixed = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"";
    const std::string from = "From: a@example.com\n";
    Deliver(MakeLetter(from + "Subject: v-koi\nContent-Type: text/plain; charset=koi8-r",
                       Koi8r("Привет мир") + "\n"));
    Deliver(MakeLetter(from + "Subject: v-win\nContent-Type: text/plain; charset=windows-1251",
                       Cp1251("Привет") + "\n"));
    Deliver(MakeLetter(from + "Subject: v-part\n" + mixed,
                       "--b\nContent-Type: text/plain; charset=koi8-r\n\n" + Koi8r("Привет") +
                           "\n--b--\n"));
    Deliver(MakeLetter(from + "Subject: v-html\nContent-Type: text/html; charset=koi8-r",
                       "<p>" + Koi8r("Привет") + "</p>\n"));
    // Two attachments share a name but not their content, so the second needs a name of its own.
    // The third carries folders in its name, of which only the last piece may reach the disk.
    Deliver(MakeLetter(from + "Subject: v-two\n" + mixed,
                       "--b\nContent-Type: text/plain\n\nsee attached\n"
                       "--b\nContent-Type: text/plain; name=\"report.txt\"\n"
                       "Content-Disposition: attachment; filename=\"report.txt\"\n"
                       "Content-Transfer-Encoding: base64\n\nZmlyc3Q=\n"
                       "--b\nContent-Type: text/plain; name=\"report.txt\"\n"
                       "Content-Disposition: attachment; filename=\"report.txt\"\n"
                       "Content-Transfer-Encoding: base64\n\nc2Vjb25k\n"
                       "--b\nContent-Type: application/octet-stream\n"
                       "Content-Disposition: attachment; filename=\"..\\..\\Windows\\evil.txt\"\n\n"
                       "path\n--b--\n"));
    // The attachment sits in the body between begin and end, without MIME parts, and its file name
    // is an encoded word that has to be decoded before the file is saved.
    Deliver(MakeLetter(from + "Subject: v-uue", "before\n\nbegin 644 =?koi8-r?B?1MXT1C50eHQ=?=\n"
                                                "2=75E;F-O9&5D(&-O;G1E;G0*\n`\nend\n"));

    const std::string attach = session.Attachments().Folder() + "/";
    ReadAll();
    // Six letters and the heading row.
    ASSERT_EQ(view.GridRows(), 7);

    struct Case {
        std::string subject;
        std::vector<std::string> text;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"v-koi", {"Привет мир"}, {}},
        // Read by the charsets they declare, and the HTML one as text (before: the Windows-1251
        // text garbled through the KOI8-R table, the part's KOI8-R unconverted, no HTML text).
        {"v-win", {"Привет"}, {}},
        {"v-part", {"Привет"}, {}},
        {"v-html", {"Привет"}, {}},
        {"v-two", {"see attached"}, {"report.txt", "report (2).txt", "evil.txt"}},
        // The text around a uuencoded attachment stays in the body, which a letter with parts
        // does not show.
        {"v-uue", {}, {"тест.txt"}},
    };
    for (const Case& item : cases) {
        session.SetCurrentRow(RowWithSubject(view, item.subject));
        ASSERT_NE(session.CurrentRow(), 0) << item.subject;
        // Viewing must replace the list of attachments, not add to it. For letters without files
        // this entry has to disappear as well.
        session.Shown().attachments = {"left from before"};
        view.Run([&] { ViewLetter(view, session).Run(); });
        EXPECT_EQ(session.Shown().lines, item.text) << item.subject;
        std::vector<std::string> paths;
        for (const std::string& file : item.files) {
            // The session lists full paths, in the order of the parts in the letter.
            paths.push_back(attach + file);
        }
        EXPECT_EQ(session.Shown().attachments, paths) << item.subject;
        EXPECT_EQ(session.Shown().subject, item.subject);
        EXPECT_EQ(session.Shown().sender, "a@example.com");
        EXPECT_EQ(std::to_string(session.Shown().number), std::to_string(session.CurrentRow()));
    }
    // The contents show that the first attachment kept the plain name and the second was not
    // written over it.
    EXPECT_EQ(ReadBytes(attach + "report.txt"), "first");
    EXPECT_EQ(ReadBytes(attach + "report (2).txt"), "second");
    EXPECT_EQ(ReadBytes(attach + "тест.txt"), "uuencoded content\n");
    EXPECT_FALSE(std::filesystem::exists(sessionFolder.Path() + "Windows"));

    // Viewing the letter with the two attachments again lists the same two files.
    session.SetCurrentRow(RowWithSubject(view, "v-two"));
    view.Run([&] { ViewLetter(view, session).Run(); });
    EXPECT_EQ(session.Shown().attachments.size(), 3u);
    // Four files in all: three from "v-two" and one from "v-uue". A second view that looked for
    // free names again would leave more copies here.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(attach),
                            std::filesystem::directory_iterator()),
              4);
    // Every letter is still on the server: viewing deletes nothing.
    EXPECT_EQ(servers().List(box).size(), 6u);
}

TEST_F(MailboxCommands, LetterViewChecksTheInternetFirstAndStopsOffline) {
    // Replaces the fixture's answer while it is in scope. No letters are listed in this test, yet
    // the refusal is about the Internet, so that check comes before the one for listed letters.
    OnlineAnswer offline(connection, false);
    view.Run([&] { ViewLetter(view, session).Run(); });
    // The command ends (the status emptied) and its refusal is shown.
    EXPECT_EQ(view.events,
              (std::vector<std::string>{"status:Проверка соединения с интернетом...",
                                        "status:", std::string("message:") + kNoInternetMessage}));
}

// The faults the window shows the same way (tests/app/MailboxWindowTest.cpp); the failure that
// ends a command is shown as the window's guard shows it.
TEST_F(MailboxCommands, ConnectionFailuresAreReportedInOrderAndChangeNothing) {
    UseBox(12);
    for (const test::ConnectionFault& fault : test::ConnectionFaults()) {
        SCOPED_TRACE(fault.name);
        // Each fault changes the settings in place, so every pass starts from good ones; otherwise
        // the faults would add up.
        view.settings = BoxSettings(box);
        fault.spoil(view.settings);
        view.messages.clear();
        view.events.clear();
        session.SetLetterCount(2);
        session.Letters().SetListed(1, std::nullopt);
        // One listed row with a known subject, to see afterwards that a failed reading left the
        // grid alone.
        session.Letters().Row(1).subject = "kept";
        OnlineAnswer answer(connection, fault.online);
        // A fault can end in messages of the command or in an exception. Both go into one list,
        // the exception's text last, as the user would see them, so one expectation fits either
        // way.
        std::vector<std::string> shown;
        bool raised = false;
        try {
            ReadAll();
            shown = view.messages;
        } catch (const std::exception& error) {
            shown = view.messages;
            shown.push_back(ErrorText(error));
            raised = true;
        }
        test::ExpectShown(shown, fault);
        const auto dialog = std::find(view.events.begin(), view.events.end(), "settings dialog");
        // Checked in both directions: the dialog must open for the faults that call for it and
        // stay closed for the others.
        EXPECT_EQ(dialog != view.events.end(), fault.opensSettings);
        if (dialog != view.events.end()) {
            EXPECT_EQ(*(dialog - 1), "normal") << "the dialog opens with the normal cursor";
        }
        EXPECT_EQ(view.Cell(kSubjectColumn, 1), "kept");
        EXPECT_FALSE(connection.Pop3().IsConnected());
        EXPECT_FALSE(connection.Smtp().IsConnected());
        // A raised failure leaves the cursor to the window's guard that shows it.
        if (!raised) {
            EXPECT_FALSE(view.busy);
        }
    }
    {
        // The count does not test the connection: the client's own error ends it.
        OnlineAnswer offline(connection, false);
        view.settings = BoxSettings(box);
        EXPECT_ANY_THROW(CountLetters(view, session).Run());
    }
    {
        // A value with blanks around it connects with the trimmed value.
        view.settings = BoxSettings(box);
        // Only the host and the login get blanks. The box is empty, so a reading that gets through
        // sets the count to 0, in place of the 2 set in the loop above.
        view.settings.incomingHost = "  localhost\t";
        view.settings.login = " " + view.settings.login + " ";
        ReadAll();
        EXPECT_EQ(session.LetterCount(), 0);
    }
}

} // namespace
} // namespace velmorant
