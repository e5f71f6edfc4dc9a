#include "tests/support/FuzzCheck.h"
#include "message/InternetDate.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmorant;
    std::string value(reinterpret_cast<const char*>(data), size);
    TDateTime local = InternetToLocalDate(value);
    FUZZ_CHECK(std::isfinite(local));
    std::string rest;
    TDateTime parsed = ParseInternetDate(value, rest);
    FUZZ_CHECK(parsed == 0 || (parsed > -700000 && parsed < 3000000));
    FUZZ_CHECK(rest.size() <= value.size() + 1);
    TDateTime zone = ZoneOffset(value);
    FUZZ_CHECK(zone > -1 && zone < 1);
    const int year = DecodeDateTime(local).year;
    if (local != 0 && year >= 1901 && year <= 9998) {
        // A date that was read (with a four-digit year, not 1900, which reads as "no year") writes
        // back as a Date header that reads to the same minute.
        std::string written = InternetDate(local);
        TDateTime again = InternetToLocalDate(written);
        FUZZ_CHECK(std::fabs(again - local) < 1.0 / 1440);
    }
    return 0;
}
