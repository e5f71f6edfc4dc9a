/*
 * Checks that ListDate writes the month name the caller passes in and gives no text for date 0.
 */
#include "mailbox/MessageList.h"

#include <gtest/gtest.h>

namespace velmorant {
namespace {

// 5 March 2024 14:03:09.
const TDateTime kDate = 45356 + (14 * 3600 + 3 * 60 + 9) / 86400.0;

TEST(ListDate, MonthNamesAreTheOnesGiven) {
    const MonthNames english = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // March takes the third name, english[2].
    EXPECT_EQ(ListDate(kDate, english), "05 Mar 2024 14:03:09");
    EXPECT_EQ(ListDate(0, english), "");
}

} // namespace
} // namespace velmorant
