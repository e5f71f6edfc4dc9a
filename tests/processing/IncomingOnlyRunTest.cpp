// The processing run reads the mailbox alone: with the outgoing server's port closed, or with no
// outgoing server in the settings at all, the window's run and velmorant --process both write
// their rows and delete their letters.

#include "tests/processing/RunFixture.h"
#include "tests/support/ScriptedServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::Rows;
using test::SendersOnServer;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

class IncomingOnlyRun : public test::RunFixture {
protected:
    void SetUp() override { test::WriteRules(folder.Path(), "Заявка", "", {"Город"}); }
};

struct OutgoingServer {
    const char* what;
    std::string host;
    std::string port;
};

std::vector<OutgoingServer> OutgoingServers() {
    return {{"port closed", test::MailServers::Get().Host(), std::to_string(test::UnusedPort())},
            {"not set", "", ""}};
}

TEST_F(IncomingOnlyRun, WindowRunNeedsNoOutgoingServer) {
    std::size_t rows = 1;
    for (const OutgoingServer& outgoing : OutgoingServers()) {
        SCOPED_TRACE(outgoing.what);
        view.settings.outgoingHost = outgoing.host;
        view.settings.outgoingPort = outgoing.port;
        Deliver({"a@example.org", "Заявка", {"Город: Тула"}});
        EXPECT_EQ(Run(), "");
        EXPECT_THAT(view.events, Not(Contains("settings dialog")));
        EXPECT_THAT(view.messages, Not(Contains(HasSubstr("исходящ"))));
        EXPECT_EQ(Rows(Workbook()).size(), ++rows);
        EXPECT_TRUE(SendersOnServer(kBox).empty());
    }
}

TEST_F(IncomingOnlyRun, CommandNeedsNoOutgoingServer) {
    std::size_t rows = 1;
    for (const OutgoingServer& outgoing : OutgoingServers()) {
        SCOPED_TRACE(outgoing.what);
        view.settings.outgoingHost = outgoing.host;
        view.settings.outgoingPort = outgoing.port;
        Deliver({"a@example.org", "Заявка", {"Город: Тула"}});
        const test::CommandOutcome outcome = RunCommand();
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_EQ(Rows(Workbook()).size(), ++rows);
        EXPECT_TRUE(SendersOnServer(kBox).empty());
    }
}

} // namespace
} // namespace velmorant
