#pragma once

// Base64 (RFC 2045 alphabet, fill character "=").

#include "message/IdCoder3to4.h"

namespace velmorant {

inline constexpr std::string_view base64CodingTable =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

class TIdDecoderMIME : public TIdDecoder4to3 {
public:
    TIdDecoderMIME();
};

class TIdEncoderMIME : public TIdEncoder3to4 {
public:
    TIdEncoderMIME() : TIdEncoder3to4(base64CodingTable, '=') {}
};

} // namespace velmorant
