#pragma once

// Date header values and local time. A date-time is a day number counted from 30 December 1899
// with the time of day as its fraction; 0 means "no date". An offset is a signed fraction of a
// day, positive east of Greenwich.

#include "base/IdException.h"

#include <string>

namespace velmorant {

class EIdFailedToRetrieveTimeZoneInfo : public EIdException {
public:
    EIdFailedToRetrieveTimeZoneInfo()
        : EIdException("Failed attempting to retrieve time zone information.") {}
};

using TDateTime = double;

// The Date header value as a local date-time, converted with the current local offset; 0 when
// the value holds no readable date.
TDateTime InternetToLocalDate(const std::string& value);

// Reads the date and time from the left of text (as written, no zone applied) and leaves in
// rest what follows for the zone. Returns 0 when text holds no valid date or time.
TDateTime ParseInternetDate(const std::string& text, std::string& rest);

// "+hhmm" / "-hhmm" at the start of the trimmed text as a day fraction; 0 for zone names and
// anything else.
TDateTime ZoneOffset(const std::string& text);

// 'Tue, 5 Mar 2024 14:03:09 +0300' for a local date-time, with the current local offset.
std::string InternetDate(TDateTime value);

// '+hhmm' or '-hhmm'.
std::string OffsetText(TDateTime offset);

// The current offset of local time (TZ honoured) from UTC. Throws
// EIdFailedToRetrieveTimeZoneInfo when the system cannot tell.
TDateTime LocalOffset();

// The current local date-time.
TDateTime LocalNow();

// Calendar conversions; EncodeDate and EncodeTime return false for impossible fields.
bool EncodeDate(int year, int month, int day, TDateTime& result);
bool EncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);
struct DateTimeParts {
    int year, month, day, hour, minute, second, millisecond;
    int dayOfWeek; // 0 = Sunday
};
DateTimeParts DecodeDateTime(TDateTime value);

} // namespace velmorant
