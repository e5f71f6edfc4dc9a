#include "mailbox/MailServerConnection.h"

#include <gtest/gtest.h>

namespace velmorant {
namespace {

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

} // namespace
} // namespace velmorant
