/*
 * Checks that a probe, once set, decides IsConnectedToInternet() in place of the system, and that
 * putting back the empty previous probe restores the system's answer.
 */
#include "platform/system/InternetConnection.h"

#include <gtest/gtest.h>

namespace velmorant {
namespace {

TEST(InternetConnection, ProbeReplacesTheSystemsAnswerUntilRemoved) {
    const bool system = SystemReportsInternetConnection();
    for (const bool answer : {true, false}) {
        const InternetProbe previous = SetInternetProbe([answer] { return answer; });
        EXPECT_FALSE(previous);
        EXPECT_EQ(IsConnectedToInternet(), answer);
        SetInternetProbe(previous);
    }
    EXPECT_EQ(IsConnectedToInternet(), system);
}

} // namespace
} // namespace velmorant
