/*
 * Takes at most one unit of bytes from a stream or a string and hands it to the encoder's Encode;
 * empty input gives an empty string without calling Encode.
 */
#include "message/IdCoder.h"

#include <algorithm>
#include <stdexcept>

namespace velmorant {

TIdByteSink& TIdDecoder::Sink() const {
    if (sink == nullptr)
        throw std::logic_error("DecodeText called before StartDecoding");
    return *sink;
}

std::string TIdEncoder::EncodeBytes(std::istream& source, std::size_t count) {
    count = std::min(count, MaximumUnit());
    std::string bytes;
    char chunk[4096];
    while (bytes.size() < count && source) {
        std::size_t want = std::min(sizeof chunk, count - bytes.size());
        source.read(chunk, static_cast<std::streamsize>(want));
        bytes.append(chunk, static_cast<std::size_t>(source.gcount()));
        if (static_cast<std::size_t>(source.gcount()) < want)
            break;
    }
    // A short read at the end sets eofbit and failbit; clearing both lets the caller go on using
    // the stream, while badbit stays set.
    if (source.eof())
        source.clear(source.rdstate() & ~(std::ios::eofbit | std::ios::failbit));
    std::string out;
    if (!bytes.empty())
        Encode(bytes, out);
    return out;
}

// Text past MaximumUnit is left out, not carried into a second unit.
std::string EncodeToString(TIdEncoder& encoder, std::string_view text) {
    std::string out;
    if (!text.empty())
        encoder.Encode(text.substr(0, std::min(text.size(), encoder.MaximumUnit())), out);
    return out;
}

} // namespace velmorant
