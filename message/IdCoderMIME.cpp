#include "message/IdCoderMIME.h"

namespace velmorant {

namespace {
const TIdDecodeTable base64DecodeTable = MakeDecodeTable(base64CodingTable);
}

TIdDecoderMIME::TIdDecoderMIME() : TIdDecoder4to3(base64DecodeTable, '=', true) {}

} // namespace velmorant
