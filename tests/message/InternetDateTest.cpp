/*
 * Tests both directions of mail date conversion: header text into a local TDateTime, and a local
 * TDateTime into header text with its offset. A TDateTime counts days, with the time of day as the
 * fraction. Tests whose result depends on the local zone use the TimeZone fixture and must call
 * Use before converting; the others are plain tests because their results do not depend on it. At
 * and Show translate between calendar fields and TDateTime, so expectations can be written as
 * readable dates.
 */
#include "message/InternetDate.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace velmorant {
namespace {

// Runs each test in a fixed time zone given in POSIX form ("UTC-3" is three hours east).
class TimeZone : public ::testing::Test {
protected:
    void SetUp() override {
        // The text is copied into oldZone because the pointer from getenv may no longer hold after
        // setenv changes the variable.
        const char* old = std::getenv("TZ");
        hadZone = old != nullptr;
        if (hadZone)
            oldZone = old;
    }
    // TZ belongs to the whole process, so a zone left behind would reach later tests. hadZone
    // keeps "not set" apart from "set to an empty string", and tzset makes the C library take up
    // the restored value.
    void TearDown() override {
        if (hadZone)
            setenv("TZ", oldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Changing the variable alone is not enough for each time function; tzset makes the library
    // read it again.
    static void Use(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool hadZone = false;
    std::string oldZone;
};

// Adds whole days and the fraction of a day, so noon adds 0.5. EXPECT is used because ASSERT can
// only stand in a function returning void.
TDateTime At(int year, int month, int day, int hour, int minute, int second) {
    TDateTime date = 0;
    TDateTime time = 0;
    EXPECT_TRUE(EncodeDate(year, month, day, date));
    EXPECT_TRUE(EncodeTime(hour, minute, second, 0, time));
    return date + time;
}

// Zero is what the reader returns for an unreadable date, so it is shown as "none"; midnight of
// 1899-12-30, which is also zero, would look the same.
std::string Show(TDateTime value) {
    if (value == 0)
        return "none";
    DateTimeParts p = DecodeDateTime(value);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                  p.hour, p.minute, p.second);
    return buffer;
}

struct ReadCase {
    const char* zone;
    std::string value;
    std::string local; // as Show prints it
};

TEST_F(TimeZone, ReadsDateHeadersIntoLocalTime) {
    // In zone UTC5, 14:03:09 +0300 is 11:03:09 in UTC and then 06:03:09 local. Zones that are not
    // understood, such as MSK or the short "+03", count as UTC. Two-digit years go both ways: 24
    // is read as 2024 and 99 as 1999.
    const ReadCase cases[] = {
        {"UTC-3", "Tue, 05 Mar 2024 14:03:09 +0300", "2024-03-05 14:03:09"},
        {"UTC0", "Tue, 05 Mar 2024 14:03:09 +0300", "2024-03-05 11:03:09"},
        {"UTC5", "Tue, 05 Mar 2024 14:03:09 +0300", "2024-03-05 06:03:09"},
        {"UTC-3", "Tue,05 Mar 2024 14:03:09 +0300", "2024-03-05 14:03:09"},
        {"UTC0", "05 Mar 24 14:03 GMT", "2024-03-05 14:03:00"},
        {"UTC0", "5-Mar-99 14:03:09", "1999-03-05 14:03:09"},
        {"UTC0", "Tue Mar  5 14:03:09 2024", "2024-03-05 14:03:09"},
        {"UTC0", "Mon, 4 Mar 2024 23:30:00 -0500", "2024-03-05 04:30:00"},
        {"UTC0", "Tue, 05 Mar 2024 14:03:09 MSK", "2024-03-05 14:03:09"},
        {"UTC0", "Tue, 05 Mar 2024 14:03:09 +03", "2024-03-05 14:03:09"},
        {"UTC0", "Mar 5 2024 10:00", "2024-03-05 10:00:00"},
        // The afternoon counts, but the zone after "PM" is cut away with it.
        {"UTC0", "Tue, 05 Mar 2024 10:00 PM +0100", "2024-03-05 22:00:00"},
        {"UTC0", "Tue, 05 Mar 2024 12:30 AM", "2024-03-05 00:30:00"},
        {"UTC0", "Tue, 05 Mar 2024 12:30 PM", "2024-03-05 12:30:00"},
        {"UTC0", "Tue, 05 Mar 2024", "2024-03-05 00:00:00"},
        // Impossible or unreadable dates are no date at all, in any zone.
        {"UTC-3", "Tue, 31 Feb 2024 10:00:00 +0000", "none"},
        {"UTC-3", "Tue, 05 Mar 2024 25:00:00 +0000", "none"},
        {"UTC-3", "Tue, 05 Foo 2024 10:00:00 +0000", "none"},
        {"UTC-3", "garbage", "none"},
        {"UTC-3", "", "none"},
    };
    for (const ReadCase& c : cases) {
        Use(c.zone);
        EXPECT_EQ(Show(InternetToLocalDate(c.value)), c.local) << c.value << " in " << c.zone;
    }
}

// Offsets are fractions of a day: "-0130" is -1.5 / 24. Names, too few digits, stray characters
// and the impossible hour 25 give zero, the same result as a real "+0000".
TEST(InternetDate, ZoneOffsets) {
    const std::pair<std::string, TDateTime> cases[] = {
        {"+0300", 3.0 / 24}, {"-0130", -1.5 / 24}, {"  +0000 (UTC)", 0}, {"GMT", 0}, {"EST", 0},
        {"+2500", 0},        {"+03", 0},           {"+03x0", 0},         {"", 0},
    };
    for (const auto& [text, offset] : cases)
        EXPECT_NEAR(ZoneOffset(text), offset, 1e-9) << text;
}

TEST_F(TimeZone, WritesDateHeadersWithTheLocalOffset) {
    // The value is a wall-clock time with no zone in it, so it can be made before Use; each zone
    // below then writes the same clock time with a different offset.
    const TDateTime when = At(2024, 3, 5, 14, 3, 9);
    Use("UTC-3");
    EXPECT_EQ(InternetDate(when), "Tue, 5 Mar 2024 14:03:09 +0300");
    Use("UTC5");
    EXPECT_EQ(InternetDate(when), "Tue, 5 Mar 2024 14:03:09 -0500");
    Use("UTC0");
    EXPECT_EQ(InternetDate(At(1999, 12, 31, 23, 59, 59)), "Fri, 31 Dec 1999 23:59:59 +0000");
    Use("UTC-5:45");
    EXPECT_EQ(InternetDate(At(2024, 1, 7, 0, 0, 0)), "Sun, 7 Jan 2024 00:00:00 +0545");
}

TEST_F(TimeZone, WrittenDatesReadBack) {
    for (const char* zone : {"UTC-3", "UTC5", "UTC0"}) {
        Use(zone);
        // In zone UTC5 this moment is already 1 March, 04:59:58, in UTC, so the way there and back
        // has to cross both a leap day and the end of a month.
        const TDateTime when = At(2024, 2, 29, 23, 59, 58);
        EXPECT_EQ(Show(InternetToLocalDate(InternetDate(when))), Show(when)) << zone;
    }
}

TEST(InternetDate, OffsetText) {
    EXPECT_EQ(OffsetText(0), "+0000");
    EXPECT_EQ(OffsetText(3.0 / 24), "+0300");
    EXPECT_EQ(OffsetText(-5.0 / 24), "-0500");
    // The hours are 00 here, so the minus sign has to come from the whole offset and not from the
    // hour number.
    EXPECT_EQ(OffsetText(-0.5 / 24), "-0030");
    EXPECT_EQ(OffsetText(5.75 / 24), "+0545");
}

TEST_F(TimeZone, LocalOffsetFollowsTZ) {
    // These zone strings name no summer time, so the expected offset is the same on whatever day
    // the test runs.
    Use("UTC-3");
    EXPECT_NEAR(LocalOffset(), 3.0 / 24, 1e-9);
    Use("UTC5");
    EXPECT_NEAR(LocalOffset(), -5.0 / 24, 1e-9);
}

TEST(InternetDate, DayNumbersStartAtTheEndOf1899) {
    // Starts at a value other than the expected 0, so the check below proves that EncodeDate wrote
    // its result.
    TDateTime day = -1;
    ASSERT_TRUE(EncodeDate(1899, 12, 30, day));
    EXPECT_EQ(day, 0);
    ASSERT_TRUE(EncodeDate(2024, 3, 5, day));
    EXPECT_EQ(day, 45356);
    EXPECT_EQ(DecodeDateTime(45356.5).hour, 12);
    EXPECT_EQ(DecodeDateTime(45356).dayOfWeek, 2); // Tuesday
    // 2023 is no leap year; of the century years, 2000 divides by 400 and has a 29 February, while
    // 1900 does not.
    EXPECT_FALSE(EncodeDate(2023, 2, 29, day));
    EXPECT_TRUE(EncodeDate(2000, 2, 29, day));
    EXPECT_FALSE(EncodeDate(1900, 2, 29, day));
}

} // namespace
} // namespace velmorant
