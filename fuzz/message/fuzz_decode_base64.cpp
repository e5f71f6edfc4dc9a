#include "tests/support/FuzzCheck.h"
#include "message/IdCoderMIME.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmorant;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string decoded = DecodeToString<TIdDecoderMIME>(text);
    FUZZ_CHECK(decoded.size() <= text.size() / 4 * 3);
    // Line by line, as the reader feeds it, with a count as the line codecs use it.
    std::string lines;
    TIdStringSink sink(lines);
    TIdDecoderMIME decoder;
    decoder.StartDecoding(sink);
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        decoder.DecodeText(std::string_view(text).substr(from, end - from));
        decoder.DecodeText(std::string_view(text).substr(from, end - from), 2,
                           static_cast<long long>((end - from) % 70));
        from = end + 1;
    }
    // Encoding the input and decoding it gives the bytes back.
    TIdEncoderMIME encoder;
    FUZZ_CHECK(DecodeToString<TIdDecoderMIME>(EncodeToString(encoder, text)) == text);
    return 0;
}
