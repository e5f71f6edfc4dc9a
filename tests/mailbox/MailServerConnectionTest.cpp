#include "mailbox/MailServerConnection.h"

#include "clients/IdPOP3.h"
#include "clients/IdSMTP.h"
#include "tests/support/FakeMailboxView.h"
#include "tests/support/ScriptedServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::FakeMailboxView;
using ::testing::Contains;

TEST(MailServerConnection, ProbeReplacesTheSystemsAnswerUntilRemoved) {
    const bool system = SystemReportsInternetConnection();
    MailServerConnection connection;
    for (const bool answer : {true, false}) {
        const InternetProbe previous = connection.SetInternetProbe([answer] { return answer; });
        EXPECT_FALSE(previous);
        EXPECT_EQ(connection.IsConnectedToInternet(), answer);
        connection.SetInternetProbe(previous);
    }
    EXPECT_EQ(connection.IsConnectedToInternet(), system);
}

// The saved password could not be decrypted: the command says it must be entered again, opens
// the settings, and when it is still not there connects to neither server (their ports are
// closed: an attempt would fail with a connection error instead).
TEST(MailServerConnection, UnreadablePasswordIsAskedForAndNothingIsSent) {
    for (const auto& [check, connect] :
         {std::pair{ConnectStep::CheckSettings, ConnectStep::Connect},
          std::pair{ConnectStep::CheckIncomingSettings, ConnectStep::ConnectIncoming}}) {
        FakeMailboxView view;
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

} // namespace
} // namespace velmorant
