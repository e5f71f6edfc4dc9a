#include "tests/support/FuzzCheck.h"
#include "message/ByteStrings.h"
#include "message/IdHeaderList.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The input is a header value; a second list gets a tidy form of it (no line breaks, tabs or
// commas, single blanks), which must read back exactly after folding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmorant;
    std::string value(reinterpret_cast<const char*>(data), size);
    TIdHeaderList raw;
    raw.Add("X-Other: keep");
    raw.SetValue("Subject", value);
    (void)raw.GetValue("Subject");
    raw.SetValue("subject", value + value);
    (void)raw.GetValue("SUBJECT");
    raw.SetValue("Subject", "");
    FUZZ_CHECK(raw.GetValue("X-Other") == "keep");
    for (std::size_t i = 0; i < raw.Count(); ++i)
        (void)raw.NameAt(i);

    std::string tidy;
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\t' || c == ',' || static_cast<unsigned char>(c) < 32)
            c = 'x';
        if (c == ' ' && (tidy.empty() || tidy.back() == ' '))
            continue;
        tidy += c;
    }
    tidy = Trim(tidy);
    if (tidy.empty())
        return 0;
    TIdHeaderList folded;
    folded.SetValue("Subject", tidy);
    FUZZ_CHECK(folded.GetValue("Subject") == tidy);
    for (std::size_t i = 1; i < folded.Count(); ++i)
        FUZZ_CHECK(folded[i][0] == ' ');
    return 0;
}
