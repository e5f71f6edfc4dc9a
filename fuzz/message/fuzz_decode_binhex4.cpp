/*
 * Decodes arbitrary bytes as BinHex4, where only the damage exception may come out, then checks
 * that the same bytes survive encoding and decoding.
 */
#include "tests/support/FuzzCheck.h"
#include "message/IdCoderBinHex4.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmorant;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string decoded;
    TIdStringSink sink(decoded);
    {
        TIdDecoderBinHex4 decoder;
        decoder.StartDecoding(sink);
        decoder.DecodeText(text);
        try {
            decoder.FinishDecoding();
        } catch (const EIdBinHex4Damaged&) {
        }
    }
    // Any bytes survive encoding and decoding.
    TIdEncoderBinHex4 encoder;
    // Up to ten bytes of the input serve as the name, so odd and empty names are tried too.
    encoder.FileName = text.substr(0, 10);
    std::string encoded;
    encoder.Encode(text, encoded);
    std::string back;
    TIdStringSink backSink(back);
    TIdDecoderBinHex4 decoder;
    decoder.StartDecoding(backSink);
    decoder.DecodeText(encoded);
    // No try block here: the encoder's own output must not be found damaged.
    decoder.FinishDecoding();
    FUZZ_CHECK(back == text);
    return 0;
}
