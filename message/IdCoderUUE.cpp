/*
 * Reads and writes single uuencoded or xxencoded lines, handling the leading length character here
 * and leaving the groups after it to the 3-to-4 base classes.
 */
#include "message/IdCoderUUE.h"

namespace velmorant {

namespace {

TIdDecodeTable MakeUueTable() {
    TIdDecodeTable table = MakeDecodeTable(uueCodingTable);
    table[' '] = 0; // many encoders write a blank for 0
    return table;
}

const TIdDecodeTable uueDecodeTable = MakeUueTable();
const TIdDecodeTable xxeDecodeTable = MakeDecodeTable(xxeCodingTable);

} // namespace

void TIdDecoder00E::DecodeText(std::string_view text, std::size_t start, long long count) {
    if (count >= 0) {
        TIdDecoder4to3::DecodeText(text, start, count);
        return;
    }
    if (text.empty())
        return;
    // In uuencode "#" has the value 3, so "#0V%T" gives the three bytes "Cat".
    const long long length = DecodeTable()[static_cast<unsigned char>(text[0])];
    TIdDecoder4to3::DecodeText(text, 2, length);
}

TIdDecoderUUE::TIdDecoderUUE() : TIdDecoder00E(uueDecodeTable, '`') {}
TIdDecoderXXE::TIdDecoderXXE() : TIdDecoder00E(xxeDecodeTable, '+') {}

void TIdEncoder00E::Encode(std::string_view bytes, std::string& out) {
    // The cut comes first because the size then indexes the 64-character alphabet, whose last
    // index is 63.
    if (bytes.size() > MaximumUnit())
        bytes = bytes.substr(0, MaximumUnit());
    out += CodingTable()[bytes.size()];
    TIdEncoder3to4::Encode(bytes, out);
}

} // namespace velmorant
