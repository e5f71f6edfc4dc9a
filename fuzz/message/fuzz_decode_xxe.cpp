/*
 * Feeds arbitrary bytes line by line to the XXE decoder, which only has to survive them, then
 * encodes the first 45 bytes and checks that a fresh decoder gives them back.
 */
#include "tests/support/FuzzCheck.h"
#include "message/IdCoderUUE.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmorant;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string decoded;
    TIdStringSink sink(decoded);
    TIdDecoderXXE decoder;
    decoder.StartDecoding(sink);
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        decoder.DecodeText(std::string_view(text).substr(from, end - from));
        // Stepping past the end stops the loop; "a\n" still hands over a last empty line.
        from = end + 1;
    }
    TIdEncoderXXE encoder;
    std::string_view chunk = std::string_view(text).substr(0, 45);
    std::string back;
    TIdStringSink backSink(back);
    TIdDecoderXXE lineDecoder;
    lineDecoder.StartDecoding(backSink);
    lineDecoder.DecodeText(EncodeToString(encoder, chunk));
    FUZZ_CHECK(back == chunk);
    return 0;
}
