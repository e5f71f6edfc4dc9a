// HtmlToText on any bytes: it returns (no crash, no hang, no stack overflow), and its text keeps
// the promised shape: valid UTF-8, lines without blanks at their end, no empty line at either
// end, never two empty lines in a row, no control characters but tabs.
#include "tests/support/FuzzCheck.h"
#include "text/HtmlText.h"
#include "text/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmorant;
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const HtmlText result = HtmlToText(html);
    const std::string& text = result.text;
    FUZZ_CHECK(IsValidUtf8(text));
    FUZZ_CHECK(text.empty() || (text.front() != '\n' && text.back() != '\n'));
    FUZZ_CHECK(text.find("\n\n\n") == std::string::npos);
    FUZZ_CHECK(text.find(" \n") == std::string::npos);
    FUZZ_CHECK(text.empty() || text.back() != ' ');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(byte >= 0x20 || c == '\n' || c == '\t');
    }
    // Text without markup comes back as it is, its blanks collapsed.
    if (html.find_first_of("<&") == std::string_view::npos && IsValidUtf8(html))
        FUZZ_CHECK(text.size() <= html.size());
    return 0;
}
