#include "mailbox/MailServerConnection.h"

#include <gtest/gtest.h>

namespace velmorant {
namespace {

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

} // namespace
} // namespace velmorant
