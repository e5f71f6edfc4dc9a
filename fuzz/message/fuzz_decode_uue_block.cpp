/*
 * Feeds arbitrary lines to the UUE body reader, where an EIdException is allowed, then checks that
 * the input survives encoding and decoding in pieces of one line each.
 */
#include "tests/support/FuzzCheck.h"
#include "message/IdCoderUUE.h"
#include "message/IdMessageDecoderUUE.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The input as the lines of a letter after a "begin" line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmorant;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t from = 0;
    auto nextLine = [&]() -> std::optional<std::string> {
        // A line end that closes the text starts no further line: "a\n" gives "a" and then
        // nullopt. After an unended last line, from lies one past the size, which this test covers
        // too.
        if (from >= text.size())
            return std::nullopt;
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        from = end + 1;
        return line;
    };
    (void)TIdMessageDecoderInfoUUE::CheckForStart(text.substr(0, text.find('\n')));
    std::string content;
    TIdStringSink sink(content);
    TIdMessageDecoderUUE decoder("file");
    try {
        decoder.ReadBody(nextLine, sink);
    } catch (const EIdException&) {
    }
    // Every line of 45 bytes or fewer survives encoding and decoding.
    TIdEncoderUUE encoder;
    // 45 bytes is the usual full line of uuencoded text; the last piece may be shorter, and empty
    // input skips the loop.
    for (std::size_t at = 0; at < text.size(); at += 45) {
        std::string_view chunk = std::string_view(text).substr(at, 45);
        std::string line = EncodeToString(encoder, chunk);
        std::string back;
        TIdStringSink backSink(back);
        TIdDecoderUUE lineDecoder;
        lineDecoder.StartDecoding(backSink);
        lineDecoder.DecodeText(line);
        FUZZ_CHECK(back == chunk);
    }
    return 0;
}
