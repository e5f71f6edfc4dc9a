#pragma once

// Quoted-printable (RFC 2045).

#include "message/IdCoder.h"

#include <string>

namespace velmorant {

class TIdDecoderQuotedPrintable : public TIdDecoder {
public:
    // Decodes text (a line with its CR LF, as the reader passes it); start and count are
    // ignored. Blanks and tabs at the end are dropped, "=" at the end or before CR LF is a soft
    // break, "=XX" gives a byte and an "=" followed by no hexadecimal digit is dropped.
    void DecodeText(std::string_view text, std::size_t start = 1, long long count = -1) override;

    // Content mode, for the lines of a letter's content: an "=" that neither ends the line nor
    // starts two hexadecimal digits is kept as it stands ("ref=od" stays "ref=od").
    void SetContentMode(bool on) { contentMode = on; }

private:
    bool contentMode = false;
    std::string line;
    std::string scratch;
};

class TIdEncoderQuotedPrintable : public TIdEncoder {
public:
    // Every line of bytes (ended by CR, LF or CR LF) as output lines of at most 73 characters,
    // soft breaks ("=") after at most 70, each output line followed by CR LF.
    void Encode(std::string_view bytes, std::string& out) override;
};

} // namespace velmorant
