#pragma once

// SIMD decoding of the standard base64 alphabet (A-Z a-z 0-9 + /), 16 characters at a time.

#include <cstddef>

namespace velmorant {

// Decodes whole blocks of 16 characters from source into target (12 bytes a block) until fewer
// than 16 characters remain or a block holds a character outside the alphabet (the fill
// character included). Returns the number of characters decoded, a multiple of 16; 0 where the
// processor lacks the instructions. Each decoded group gives the same 3 bytes as a table lookup.
std::size_t DecodeBase64Blocks(const unsigned char* source, std::size_t length,
                               unsigned char* target);

} // namespace velmorant
