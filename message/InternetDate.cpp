/*
 * Converts between Date header text, day-number doubles and calendar fields, and reads the system
 * clock and time zone. Reading runs from InternetToLocalDate through ParseInternetDate, which
 * builds the value with EncodeDate and EncodeTime and leaves the unread tail for ZoneOffset.
 * Writing runs from InternetDate through DecodeDateTime and OffsetText. Zero doubles as the
 * failure result when reading, so InternetToLocalDate tests for it before doing arithmetic. The
 * process time zone setting is outside state, refreshed by tzset before each local time lookup.
 */
#include "message/InternetDate.h"

#include "message/ByteStrings.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace velmorant {

namespace {

// Indexed by DateTimeParts::dayOfWeek, so Sunday has to stay first.
constexpr std::array<std::string_view, 7> dayNames = {"Sun", "Mon", "Tue", "Wed",
                                                      "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> monthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days from 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
    // Counts years from March, which puts the leap day at the very end of a year; January and
    // February belong to the year before.
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // March becomes month 0 and February month 11; adding -3 wraps in unsigned arithmetic and
    // still gives the right sum. The 153 / 5 formula yields the days before the month: 0 for
    // March, 306 for January, 337 for February.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 era is 4 and dayOfEra 135080, so 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

void CivilFromDays(long long days, int& year, int& month, int& day) {
    days += 719468;
    // Division truncates toward zero, so negative day counts are shifted first to keep dayOfEra
    // between 0 and 146096.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days before dividing by 365. Day 1460, the leap day closing the fourth
    // year, gives 1459 / 365 = 3, where a plain division would give 4.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February get back the year that counting from March took from them, so month has
    // to be assigned first.
    year = static_cast<int>(static_cast<long long>(yearOfEra) + era * 400 + (month <= 2));
}

constexpr long long epochShift = 25569; // 1970-01-01 as a day number from 1899-12-30

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// A whole decimal number with an optional sign; false for anything else or on overflow.
bool ParseNumber(std::string_view text, int& value) {
    if (text.empty())
        return false;
    bool negative = false;
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    // A lone sign is refused, and the limit of nine digits, leading zeros included, keeps result
    // within a 32-bit int.
    if (i == text.size() || text.size() - i > 9)
        return false;
    int result = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        result = result * 10 + (text[i] - '0');
    }
    value = negative ? -result : result;
    return true;
}

int NumberOr(std::string_view text, int fallback) {
    int value = fallback;
    return ParseNumber(text, value) ? value : fallback;
}

// Takes the text before the next separator (all of it when there is none) and removes it with
// the separator from the front of rest.
std::string_view TakeToken(std::string_view& rest, char separator) {
    // The token is a view into the same buffer as rest. Two separators in a row yield an empty
    // token, which is why ParseInternetDate trims blanks between date fields.
    std::size_t at = rest.find(separator);
    std::string_view token = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    return token;
}

// Gives 1 to 12, or 0 for text that is no month; EncodeDate later refuses the 0.
int MonthNumber(std::string_view text) {
    for (std::size_t i = 0; i < monthNames.size(); ++i) {
        if (SameText(text, monthNames[i]))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

bool IsDayName(std::string_view text) {
    for (std::string_view name : dayNames) {
        if (SameText(text, name))
            return true;
    }
    return false;
}

} // namespace

// Refused fields leave result untouched. The month check has to come before monthDays is indexed.
// 29 February passes for 2000 and fails for 1900.
bool EncodeDate(int year, int month, int day, TDateTime& result) {
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    int last = monthDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    if (day > last)
        return false;
    result = static_cast<TDateTime>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + epochShift);
    return true;
}

bool EncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        return false;
    // 14:03:09 is 50589 seconds, about 0.58552 of a day.
    result = ((hour * 60.0 + minute) * 60.0 + second + millisecond / 1000.0) / 86400.0;
    return true;
}

DateTimeParts DecodeDateTime(TDateTime value) {
    // Round to the millisecond first so that 14:03:09 stored as 14:03:08.99999 reads back right.
    const long long totalMs = std::llround(value * 86400000.0);
    long long days = totalMs / 86400000;
    long long ms = totalMs % 86400000;
    // The remainder takes the sign of the dividend, so times before day 0 are moved to the
    // previous day: -0.25 becomes day -1 at 18:00.
    if (ms < 0) {
        ms += 86400000;
        --days;
    }
    DateTimeParts parts{};
    CivilFromDays(days - epochShift, parts.year, parts.month, parts.day);
    parts.hour = static_cast<int>(ms / 3600000);
    parts.minute = static_cast<int>(ms / 60000 % 60);
    parts.second = static_cast<int>(ms / 1000 % 60);
    parts.millisecond = static_cast<int>(ms % 1000);
    // Day 0 (30 December 1899) was a Saturday.
    parts.dayOfWeek = static_cast<int>(((days + 6) % 7 + 7) % 7);
    return parts;
}

TDateTime ParseInternetDate(const std::string& text, std::string& rest) {
    std::string work = Trim(text);
    rest = work;
    if (work.empty())
        return 0;
    if (work.size() >= 3 && IsDayName(std::string_view(work).substr(0, 3))) {
        // Without the added blank, 'Tue,5 Mar 2024' would lose its day number, because the cut
        // below goes up to the first blank. Cutting there also removes a full name such as
        // 'Tuesday,'.
        if (work.size() > 4 && work[3] == ',' && work[4] != ' ')
            work.insert(4, 1, ' ');
        std::size_t blank = work.find(' ');
        work = blank == std::string::npos ? std::string() : TrimLeft(work.substr(blank + 1));
    }
    // This is a view into work, so work must not change from here on.
    std::string_view remaining = work;
    std::size_t firstBlank = remaining.find(' ');
    // A dash counts as the separator when it comes before the first blank, as in '5-Mar-2024
    // 14:03'. The dash of a zone such as -0300 comes later and is ignored.
    std::size_t dash = remaining.find('-', 1);
    char separator = (dash != std::string_view::npos && dash < firstBlank) ? '-' : ' ';

    int day = 1;
    int month = 0;
    std::size_t firstSeparator = remaining.find(separator);
    // Looks at the first token without consuming it, to tell 'Mar 5' from '5 Mar'.
    if (MonthNumber(remaining.substr(0, firstSeparator)) != 0) {
        month = MonthNumber(TakeToken(remaining, separator));
        remaining = TrimLeftView(remaining);
        day = NumberOr(TakeToken(remaining, separator), 1);
        remaining = TrimLeftView(remaining);
    } else {
        day = NumberOr(TakeToken(remaining, separator), 1);
        remaining = TrimLeftView(remaining);
        month = MonthNumber(TakeToken(remaining, separator));
        remaining = TrimLeftView(remaining);
    }

    std::string_view yearToken = TakeToken(remaining, ' ');
    remaining = TrimLeftView(remaining);
    int year = NumberOr(yearToken, 1900);
    // In that form yearToken is '08:49:37', which is no number and falls back to 1900; the year is
    // then read from the remaining '1994' and the time put back into remaining.
    if (year == 1900) {
        // asctime form: 'Nov 6 08:49:37 1994' has the time where the year would be.
        year = NumberOr(remaining, 1900);
        remaining = yearToken;
    }
    // Two-digit years split at 80: 79 becomes 2079 and 80 becomes 1980. This has to precede
    // EncodeDate, which would accept 24 as the year 24.
    if (year < 80)
        year += 2000;
    else if (year < 100)
        year += 1900;

    TDateTime result = 0;
    if (!EncodeDate(year, month, day, result)) {
        rest = std::string(remaining);
        return 0;
    }

    bool morning = false;
    bool afternoon = false;
    if (std::size_t at = remaining.find("AM"); at != std::string_view::npos) {
        remaining = remaining.substr(0, at);
        morning = true;
    }
    if (std::size_t at = remaining.find("PM"); at != std::string_view::npos) {
        remaining = remaining.substr(0, at);
        afternoon = true;
    }
    // Without a colon there is no time: '5 Mar 2024 +0300' stays at midnight and '+0300' goes to
    // rest.
    if (remaining.find(':') != std::string_view::npos) {
        std::string_view timeToken = TakeToken(remaining, ' ');
        remaining = TrimLeftView(remaining);
        int hour = NumberOr(TakeToken(timeToken, ':'), 0);
        int minute = NumberOr(TakeToken(timeToken, ':'), 0);
        int second = NumberOr(TakeToken(timeToken, ':'), 0);
        // 12 AM is hour 0 and 12 PM stays 12, while 2 PM becomes 14.
        if (morning && hour == 12)
            hour = 0;
        if (afternoon && hour < 12)
            hour += 12;
        TDateTime time = 0;
        // An impossible time voids the date too, rather than passing it off as midnight.
        if (!EncodeTime(hour, minute, second, 0, time)) {
            rest = std::string(remaining);
            return 0;
        }
        result += time;
    }
    rest = std::string(TrimLeftView(remaining));
    return result;
}

TDateTime ZoneOffset(const std::string& text) {
    // Five characters hold the sign and four digits, so a trailing comment as in '+0300 (MSK)' is
    // ignored.
    std::string_view zone = TrimView(text).substr(0, 5);
    if (zone.size() < 5 || (zone[0] != '+' && zone[0] != '-'))
        return 0;
    auto digits = [](std::string_view two, int& value) {
        if (two[0] < '0' || two[0] > '9' || two[1] < '0' || two[1] > '9')
            return false;
        value = (two[0] - '0') * 10 + (two[1] - '0');
        return true;
    };
    int hours = 0;
    int minutes = 0;
    TDateTime offset = 0;
    // EncodeTime doubles as the range check, refusing hours above 23 and minutes above 59. '+0300'
    // gives 0.125.
    if (!digits(zone.substr(1, 2), hours) || !digits(zone.substr(3, 2), minutes) ||
        !EncodeTime(hours, minutes, 0, 0, offset))
        return 0;
    return zone[0] == '-' ? -offset : offset;
}

TDateTime InternetToLocalDate(const std::string& value) {
    if (value.empty())
        return 0;
    std::string rest;
    TDateTime date = ParseInternetDate(value, rest);
    // An unreadable date is "no date", not the local offset counted from day 0.
    if (date == 0)
        return 0;
    // ZoneOffset needs five characters, so a shorter rest such as 'GMT' counts as UTC.
    TDateTime zone = rest.size() > 4 ? ZoneOffset(rest) : 0;
    return date - zone + LocalOffset();
}

std::string OffsetText(TDateTime offset) {
    // Rounds because a fraction such as 5:30 has no exact binary form, and truncating could print
    // a minute less. The sign is written separately, so minutes stays non-negative.
    long long minutes = std::llround(std::fabs(offset) * 1440.0);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%c%02lld%02lld", offset >= 0 ? '+' : '-',
                  minutes / 60 % 100, minutes % 60);
    return buffer;
}

std::string InternetDate(TDateTime value) {
    DateTimeParts parts = DecodeDateTime(value);
    char buffer[64];
    // The string copies supply the terminating null that a string_view does not promise, and they
    // live until snprintf returns. Milliseconds are dropped, not rounded.
    std::snprintf(
        buffer, sizeof buffer, "%s, %d %s %d %02d:%02d:%02d %s",
        std::string(dayNames[static_cast<std::size_t>(parts.dayOfWeek)]).c_str(), parts.day,
        std::string(monthNames[static_cast<std::size_t>(parts.month - 1)]).c_str(), parts.year,
        parts.hour, parts.minute, parts.second, OffsetText(LocalOffset()).c_str());
    return buffer;
}

TDateTime LocalOffset() {
    // tzset makes a TZ changed since the last call count, as localtime_r alone need not.
    tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr)
        throw EIdFailedToRetrieveTimeZoneInfo();
    // tm_gmtoff is in seconds east of UTC with daylight saving included; 10800 gives 0.125.
    return static_cast<TDateTime>(local.tm_gmtoff) / 86400.0;
}

TDateTime LocalNow() {
    tzset();
    // One clock reading supplies both the calendar fields and the milliseconds.
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        throw EIdFailedToRetrieveTimeZoneInfo();
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    TDateTime date = 0;
    TDateTime time = 0;
    EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
    // A leap second arrives as 60, which EncodeTime refuses; without the clamp time would stay 0
    // and the result would fall back to midnight.
    EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, ms < 0 ? 0 : ms,
               time);
    return date + time;
}

} // namespace velmorant
