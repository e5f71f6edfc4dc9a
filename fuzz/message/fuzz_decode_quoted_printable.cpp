/*
 * Decodes arbitrary bytes as quoted-printable, then checks that text with CR LF line ends survives
 * encoding and line by line decoding, and that the encoded lines keep their limits.
 */
#include "tests/support/FuzzCheck.h"
#include "message/IdCoderQuotedPrintable.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmorant;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string decoded;
    TIdStringSink sink(decoded);
    TIdDecoderQuotedPrintable decoder;
    decoder.StartDecoding(sink);
    decoder.DecodeText(text);

    // Text with CR LF line ends, encoded and then decoded line by line as the reader does,
    // gives the bytes back.
    std::string original;
    // Lone CRs are dropped and each LF becomes CR LF: "a\rb\n" turns into "ab\r\n".
    for (char c : text) {
        if (c == '\n')
            original += "\r\n";
        else if (c != '\r')
            original += c;
    }
    // The loop below gives every line a CR LF, so the original must end with one for the
    // comparison to hold; empty input becomes a single CR LF.
    if (original.size() < 2 || original.compare(original.size() - 2, 2, "\r\n") != 0)
        original += "\r\n";
    TIdEncoderQuotedPrintable encoder;
    std::string encoded = EncodeToString(encoder, original);
    std::string back;
    TIdStringSink backSink(back);
    TIdDecoderQuotedPrintable lineDecoder;
    lineDecoder.StartDecoding(backSink);
    std::size_t from = 0;
    while (from < encoded.size()) {
        std::size_t end = encoded.find("\r\n", from);
        FUZZ_CHECK(end != std::string::npos);
        FUZZ_CHECK(end - from <= 73);
        // In SMTP a line with a single dot ends the letter, so no encoded line may begin with one.
        FUZZ_CHECK(encoded[from] != '.');
        lineDecoder.DecodeText(encoded.substr(from, end - from) + "\r\n");
        from = end + 2;
    }
    FUZZ_CHECK(back == original);
    return 0;
}
