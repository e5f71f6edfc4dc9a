#include "mailbox/MailServerConnection.h"

#include "clients/IdPOP3.h"
#include "clients/IdSMTP.h"
#include "mailbox/MailboxSession.h"
#include "tests/support/FakeMailboxView.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFiles.h"
#include "text/ErrorText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::FakeMailboxView;
using test::ScriptedServer;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Each question goes to the probe, none is answered from an earlier one; a removed probe is
// asked no more.
TEST(MailServerConnection, ProbeAnswersEveryQuestionUntilRemoved) {
    MailServerConnection connection;
    const bool answers[] = {true, false, false, true};
    int asked = 0;
    EXPECT_FALSE(connection.SetInternetProbe([&] { return answers[asked++ % 4]; }));
    for (const bool expected : answers) {
        EXPECT_EQ(connection.IsConnectedToInternet(), expected);
    }
    EXPECT_EQ(asked, 4);

    EXPECT_TRUE(connection.SetInternetProbe(nullptr));
    connection.IsConnectedToInternet();
    EXPECT_EQ(asked, 4);
}

// The saved password could not be decrypted: the command says it must be entered again, opens
// the settings, and when it is still not there connects to neither server (their ports are
// closed: an attempt would fail with a connection error instead).
TEST(MailServerConnection, UnreadablePasswordIsAskedForAndNothingIsSent) {
    for (const auto& [check, connect] :
         {std::pair{ConnectStep::CheckSettings, ConnectStep::Connect},
          std::pair{ConnectStep::CheckIncomingSettings, ConnectStep::ConnectIncoming}}) {
        test::TestFolder folder;
        MailboxSession session(folder.Path());
        FakeMailboxView view(session);
        const std::string closed = std::to_string(test::UnusedPort());
        view.settings = {"127.0.0.1", closed, "127.0.0.1", closed, "box", "", ""};
        view.settings.passwordUnreadable = true;
        MailServerConnection connection;
        connection.SetInternetProbe([] { return true; });
        EXPECT_THAT(
            [&] {
                connection.Open(view, {check, connect});
            },
            ::testing::ThrowsMessage<std::runtime_error>(kPasswordUnreadableMessage));
        EXPECT_EQ(view.messages, std::vector<std::string>{kPasswordUnreadableMessage});
        EXPECT_THAT(view.events, Contains("settings dialog"));
        EXPECT_FALSE(connection.Pop3().IsConnected());
        EXPECT_FALSE(connection.Smtp().IsConnected());
    }
}

// Each server's own choice is carried out; the scripted server on 127.0.0.1 is taken for one
// elsewhere, so that "Автоматически" requires STLS of it.
TEST(MailServerConnection, EachServerGetsItsChosenSecurity) {
    struct Case {
        ConnectionSecurity security;
        bool signsIn;
    };
    for (const Case item :
         {Case{ConnectionSecurity::Automatic, false}, Case{ConnectionSecurity::StartTLS, false},
          Case{ConnectionSecurity::None, true}}) {
        SCOPED_TRACE(static_cast<int>(item.security));
        ScriptedServer server;
        if (item.signsIn) {
            test::SignedInAsBox(server, "+OK\r\nUSER\r\n.\r\n").Expect("QUIT").SendLine("+OK");
        } else {
            server.SendLine("+OK ready")
                .Expect("CAPA")
                .Send("+OK\r\nUSER\r\n.\r\n")
                .Expect("QUIT")
                .SendLine("+OK");
        }
        server.ExpectClose();
        server.Start();
        test::TestFolder folder;
        MailboxSession session(folder.Path());
        FakeMailboxView view(session);
        view.settings = {"127.0.0.1", std::to_string(server.Port()), "", "", "box", "secret", ""};
        view.settings.incomingSecurity = item.security;
        // The outgoing server's choice is its own.
        view.settings.outgoingSecurity = ConnectionSecurity::None;
        MailServerConnection connection;
        connection.SetInternetProbe([] { return true; });
        connection.SetPrivatePeerTest([](const TIdTCPConnection&) { return false; });
        std::string shown;
        try {
            connection.ConnectToHost(view, ServersNeeded::Incoming);
            EXPECT_TRUE(connection.Pop3().IsConnected());
            connection.Disconnect();
        } catch (const std::exception& failure) {
            shown = ErrorText(failure);
        }
        if (item.signsIn) {
            EXPECT_EQ(shown, "");
        } else {
            EXPECT_THAT(shown, AllOf(HasSubstr("Сервер входящей почты 127.0.0.1 (порт " +
                                               std::to_string(server.Port()) + ")"),
                                     HasSubstr("пароль не отправлен"), HasSubstr("«SSL/TLS»")));
        }
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
}

} // namespace
} // namespace velmorant
