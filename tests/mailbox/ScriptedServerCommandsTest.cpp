#include "clients/IdPOP3.h"
#include "mailbox/AttachmentStore.h"
#include "mailbox/LetterList.h"
#include "mailbox/ListCommands.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/ViewLetter.h"
#include "message/IdMessage.h"
#include "tests/mailbox/MailboxServerSupport.h"
#include "tests/support/FakeMailboxView.h"
#include "tests/support/OnlineAnswer.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::FakeMailboxView;
using test::OnlineAnswer;
using test::ScriptedServer;
using test::TestFolder;

// The POP3 side of a session up to the sign-in, on a server without capabilities.
ScriptedServer& SignIn(ScriptedServer& server) {
    return test::SignedInAsBox(server, "-ERR unknown command\r\n");
}

// A POP3 server of our script with the test servers' SMTP beside it.
class ScriptedMailbox : public ::testing::Test {
protected:
    void Start() {
        server.Start();
        view.settings = test::BoxSettings(13);
        view.settings.incomingPort = std::to_string(server.Port());
        view.settings.incomingHost = "127.0.0.1";
        view.settings.login = "box";
        view.settings.password = "secret";
    }

    ScriptedServer server;
    test::TestFolder sessionFolder;
    MailboxSession session{sessionFolder.Path()};
    MailServerConnection& connection = session.Connection();
    TIdMessage& message = session.Message();
    FakeMailboxView view{session};
    OnlineAnswer online{connection, true};
    test::TestFolder folder;
    AttachmentStore attachments{folder.Path()};
};

TEST_F(ScriptedMailbox, WithoutUidlRowsRefuseAfterADeletionAndALeftConnectionSaysGoodbye) {
    SignIn(server);
    // The view without listed headers leaves this connection open; the next command's connect
    // says goodbye to it first.
    server.Expect("QUIT").SendLine("+OK bye").Accept();
    SignIn(server)
        .Expect("STAT")
        .SendLine("+OK 2 320")
        .Expect("UIDL")
        .SendLine("-ERR no unique ids here")
        .Expect("TOP 1 0")
        .Send("+OK\r\nSubject: first\r\nFrom: a@example.com\r\n\r\n.\r\n")
        .Expect("LIST 1")
        .SendLine("+OK 1")
        .Expect("TOP 2 0")
        .Send("+OK\r\nSubject: second\r\nFrom: b@example.com\r\n\r\n.\r\n")
        .Expect("LIST 2")
        .SendLine("+OK 2 170")
        .Expect("QUIT")
        .SendLine("+OK bye")
        .Accept();
    // Delete row 1: without ids the row number is the letter number.
    SignIn(server)
        .Expect("UIDL")
        .SendLine("-ERR no unique ids here")
        .Expect("DELE 1")
        .SendLine("+OK marked")
        .Expect("QUIT")
        .SendLine("+OK bye")
        .Accept();
    // The server has renumbered: row 2 can no longer be reached by its number.
    SignIn(server)
        .Expect("UIDL")
        .SendLine("-ERR no unique ids here")
        .Expect("QUIT")
        .SendLine("+OK bye")
        .ExpectClose();
    Start();

    // No headers read: the view connects, then refuses.
    session.SetLetterCount(0);
    view.Run([&] { ViewLetter(view, session).Run(); });
    EXPECT_EQ(view.messages, std::vector<std::string>{kNotListedMessage});
    EXPECT_TRUE(connection.Pop3().IsConnected());

    view.Run([&] { ReadHeaders(view, session).Run(); });
    EXPECT_EQ(view.Row(1), (std::vector<std::string>{"1", "a@example.com", "first", "", "-1", ""}));
    EXPECT_EQ(view.Row(2),
              (std::vector<std::string>{"2", "b@example.com", "second", "", "170", ""}));

    session.SetCurrentRow(1);
    view.Run([&] { DeleteLetter(view, session).Run(); });
    EXPECT_FALSE(view.Cell(kDeletedColumn, 1).empty());

    view.messages.clear();
    session.SetCurrentRow(2);
    view.Run([&] { DeleteAllLetters(view, session).Run(); });
    EXPECT_EQ(view.messages, std::vector<std::string>{kRowsOutdatedMessage});
    EXPECT_EQ(view.Cell(kDeletedColumn, 2), "");
    EXPECT_TRUE(server.Finish().empty());
}

// A server that offers PIPELINING gets the sizes in one LIST and the headers' TOP commands in
// one write; a TOP it refuses in the middle leaves that row with its number and size, and the
// answers after it are read in step.
TEST_F(ScriptedMailbox, PipelinedHeadersKeepInStepPastARefusedTop) {
    test::SignedInAsBox(server, "+OK\r\nUIDL\r\nPIPELINING\r\n.\r\n")
        .Expect("STAT")
        .SendLine("+OK 3 600")
        .Expect("UIDL")
        .Send("+OK\r\n1 a\r\n2 b\r\n3 c\r\n.\r\n")
        .Expect("LIST")
        .Send("+OK\r\n1 100\r\n2 200\r\n3 300\r\n.\r\n")
        .ExpectInOneWrite("TOP 1 0\r\nTOP 2 0\r\nTOP 3 0\r\n")
        .Send("+OK\r\nSubject: first\r\nFrom: a@example.com\r\n\r\n.\r\n"
              "-ERR letter 2 is gone\r\n"
              "+OK\r\nSubject: third\r\nFrom: c@example.com\r\n\r\n.\r\n")
        .Expect("QUIT")
        .SendLine("+OK bye")
        .ExpectClose();
    Start();

    view.Run([&] { ReadHeaders(view, session).Run(); });
    EXPECT_EQ(view.messages, std::vector<std::string>{});
    EXPECT_EQ(view.Row(1),
              (std::vector<std::string>{"1", "a@example.com", "first", "", "100", ""}));
    EXPECT_EQ(view.Row(2), (std::vector<std::string>{"2", "", "", "", "200", ""}));
    EXPECT_EQ(view.Row(3),
              (std::vector<std::string>{"3", "c@example.com", "third", "", "300", ""}));
    EXPECT_TRUE(server.Finish().empty());
}

// Seventy letters: their TOP commands go in batches of kListingBatch (32), each batch in one
// write once the answers to the one before are read; every row gets its own letter's header.
TEST_F(ScriptedMailbox, LongListingsSendTheirHeadersInFullBatches) {
    constexpr int kLetters = 70;
    std::string ids = "+OK\r\n";
    std::string sizes = "+OK\r\n";
    for (int n = 1; n <= kLetters; ++n) {
        ids += std::to_string(n) + " id" + std::to_string(n) + "\r\n";
        sizes += std::to_string(n) + " " + std::to_string(1000 + n) + "\r\n";
    }
    test::SignedInAsBox(server, "+OK\r\nUIDL\r\nPIPELINING\r\n.\r\n")
        .Expect("STAT")
        .SendLine("+OK " + std::to_string(kLetters) + " 70000")
        .Expect("UIDL")
        .Send(ids + ".\r\n")
        .Expect("LIST")
        .Send(sizes + ".\r\n");
    for (const auto& [first, last] : {std::pair{1, 32}, std::pair{33, 64}, std::pair{65, 70}}) {
        std::string commands;
        std::string answers;
        for (int n = first; n <= last; ++n) {
            commands += "TOP " + std::to_string(n) + " 0\r\n";
            answers += "+OK\r\nSubject: letter " + std::to_string(n) + "\r\nFrom: s" +
                       std::to_string(n) + "@example.com\r\n\r\n.\r\n";
        }
        server.ExpectInOneWrite(commands).Send(answers);
    }
    server.Expect("QUIT").SendLine("+OK bye").ExpectClose();
    Start();

    view.Run([&] { ReadHeaders(view, session).Run(); });
    EXPECT_EQ(view.messages, std::vector<std::string>{});
    for (int n = 1; n <= kLetters; ++n) {
        EXPECT_EQ(view.Row(n), (std::vector<std::string>{std::to_string(n),
                                                         "s" + std::to_string(n) + "@example.com",
                                                         "letter " + std::to_string(n), "",
                                                         std::to_string(1000 + n), ""}));
    }
    EXPECT_TRUE(server.Finish().empty());
}

TEST_F(ScriptedMailbox, ADeletionTheServerRefusesEndsTheCommandAndLeavesTheRowUnmarked) {
    SignIn(server)
        .Expect("STAT")
        .SendLine("+OK 1 100")
        .Expect("UIDL")
        .Send("+OK\r\n1 id-one\r\n.\r\n")
        .Expect("TOP 1 0")
        .Send("+OK\r\nSubject: only\r\n\r\n.\r\n")
        .Expect("LIST 1")
        .SendLine("+OK 1 100")
        .Expect("QUIT")
        .SendLine("+OK bye")
        .Accept();
    SignIn(server)
        .Expect("UIDL")
        .Send("+OK\r\n1 id-one\r\n.\r\n")
        .Expect("DELE 1")
        .SendLine("-ERR mailbox is locked")
        .Expect("QUIT")
        .SendLine("+OK")
        .ExpectClose();
    Start();

    view.Run([&] { ReadHeaders(view, session).Run(); });
    EXPECT_THROW(DeleteLetter(view, session).Run(), std::exception);
    EXPECT_EQ(view.Cell(kDeletedColumn, 1), "");
    // The connection stays open until the next command closes it with its goodbye.
    EXPECT_TRUE(connection.Pop3().IsConnected());
    connection.Disconnect();
    EXPECT_TRUE(server.Finish().empty());
}

} // namespace
} // namespace velmorant
