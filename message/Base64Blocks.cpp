#include "message/Base64Blocks.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMORANT_BASE64_SSSE3 1
#endif

namespace velmorant {

#ifdef VELMORANT_BASE64_SSSE3

namespace {

// The nibble-lookup method: the low and high nibble of each character index two 16-entry
// tables whose entries share a bit only for characters outside the alphabet; a third table,
// indexed by the high nibble (and by whether the character is '/'), gives the offset that turns
// the character into its 6-bit value. The 16 values are then packed into 12 bytes.
__attribute__((target("ssse3"))) std::size_t
DecodeBlocksSsse3(const unsigned char* source, std::size_t length, unsigned char* target) {
    const __m128i lowNibbleClass = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                                 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i highNibbleClass = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                                  0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m128i offsets = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i slash = _mm_set1_epi8(0x2F);
    const __m128i pairWeights = _mm_set1_epi32(0x01400140);
    const __m128i quadWeights = _mm_set1_epi32(0x00011000);
    const __m128i byteOrder = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);

    std::size_t done = 0;
    while (done + 16 <= length) {
        const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + done));
        // Masking with 0x2F keeps the nibble and clears bit 7, so every lookup stays in range;
        // bit 5 does not take part in the lookup.
        const __m128i high = _mm_and_si128(_mm_srli_epi32(text, 4), slash);
        const __m128i low = _mm_and_si128(text, slash);
        const __m128i lowClass = _mm_shuffle_epi8(lowNibbleClass, low);
        const __m128i highClass = _mm_shuffle_epi8(highNibbleClass, high);
        if (_mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_and_si128(lowClass, highClass), _mm_setzero_si128())) != 0xFFFF)
            break;
        const __m128i isSlash = _mm_cmpeq_epi8(text, slash);
        const __m128i offset = _mm_shuffle_epi8(offsets, _mm_add_epi8(isSlash, high));
        const __m128i values = _mm_add_epi8(text, offset);
        // a b c d (6 bits each) -> a<<6|b, c<<6|d -> a<<18|b<<12|c<<6|d in each 32-bit lane.
        const __m128i pairs = _mm_maddubs_epi16(values, pairWeights);
        const __m128i groups = _mm_madd_epi16(pairs, quadWeights);
        const __m128i bytes = _mm_shuffle_epi8(groups, byteOrder);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target), bytes);
        const std::uint32_t last =
            static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
        std::memcpy(target + 8, &last, 4);
        target += 12;
        done += 16;
    }
    return done;
}

const bool haveSsse3 = __builtin_cpu_supports("ssse3");

} // namespace

std::size_t DecodeBase64Blocks(const unsigned char* source, std::size_t length,
                               unsigned char* target) {
    return haveSsse3 ? DecodeBlocksSsse3(source, length, target) : 0;
}

#else

std::size_t DecodeBase64Blocks(const unsigned char*, std::size_t, unsigned char*) {
    return 0;
}

#endif

} // namespace velmorant
