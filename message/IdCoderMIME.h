#pragma once

// Base64 (RFC 2045 alphabet, fill character "=").

#include "message/IdCoder3to4.h"

#include <string>

namespace velmorant {

inline constexpr std::string_view base64CodingTable =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each byte in the base64 alphabet, 255 for bytes outside it.
const TIdDecodeTable& Base64DecodeTable();

class TIdDecoderMIME : public TIdDecoder4to3 {
public:
    TIdDecoderMIME();

    // Content mode, for the lines of a letter's base64 content: characters outside the
    // alphabet are skipped, characters left over at the end of one call start the group of the
    // next, the first "=" after two or three characters of a group ends the content (what
    // follows adds nothing), and FinishDecoding gives the one or two bytes of a last group left
    // without padding. Off by default: DecodeText then keeps the rules of whole strings.
    void SetContentMode(bool on) { contentMode = on; }
    bool ContentMode() const { return contentMode; }

    void DecodeText(std::string_view text, std::size_t start = 1, long long count = -1) override;
    void FinishDecoding() override;

private:
    void DecodeContent(std::string_view text);

    bool contentMode = false;
    bool ended = false;
    unsigned char carry[4] = {};
    std::size_t carried = 0;
    std::string scratch;
};

// Decodes base64 the way letter content is decoded (content mode) into a fresh string.
std::string DecodeBase64Content(std::string_view text);

class TIdEncoderMIME : public TIdEncoder3to4 {
public:
    TIdEncoderMIME() : TIdEncoder3to4(base64CodingTable, '=') {}
};

} // namespace velmorant
