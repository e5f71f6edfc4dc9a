/*
 * Decodes base64 text to bytes, by the base class's rules for whole strings or, in content mode,
 * as a stream cut at arbitrary points. In content mode DecodeText passes each piece to
 * DecodeContent, which writes finished groups to the sink and keeps the values of an unfinished
 * group in carry for the next call. FinishDecoding then writes what an unpadded last group still
 * holds, so it has to follow the last piece.
 */
#include "message/IdCoderMIME.h"

#include "message/Base64Blocks.h"

namespace velmorant {

// The table is built on the first call, so a decoder constructed during the static initialization
// of another source file still finds it filled.
const TIdDecodeTable& Base64DecodeTable() {
    static const TIdDecodeTable table = MakeDecodeTable(base64CodingTable);
    return table;
}

TIdDecoderMIME::TIdDecoderMIME() : TIdDecoder4to3(Base64DecodeTable(), '=', true) {}

void TIdDecoderMIME::DecodeText(std::string_view text, std::size_t start, long long count) {
    if (!contentMode) {
        TIdDecoder4to3::DecodeText(text, start, count);
        return;
    }
    // The start is cut to the text's size because substr throws beyond it; count plays no part in
    // content mode.
    DecodeContent(start > 1 ? text.substr(std::min(start - 1, text.size())) : text);
}

void TIdDecoderMIME::DecodeContent(std::string_view text) {
    if (ended || text.empty())
        return;
    const TIdDecodeTable& table = DecodeTable();
    TIdByteSink& sink = Sink();
    // Carried and new characters together bound the output, and the extra 3 covers a padded
    // group's one or two bytes: 3 carried and 6 new give 9 / 4 * 3 + 3 = 9.
    const std::size_t room = (carried + text.size()) / 4 * 3 + 3;
    char* reserved = sink.Reserve(room);
    const bool inPlace = reserved != nullptr;
    if (!inPlace) {
        if (scratch.size() < room)
            scratch.resize(room);
        reserved = scratch.data();
    }
    unsigned char* out = reinterpret_cast<unsigned char*>(reserved);
    std::size_t produced = 0;
    const unsigned char* source = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t length = text.size();
    std::size_t i = 0;
    for (;;) {
        // Whole groups can be read from the source only at a group boundary; with values carried,
        // the single-character path below must complete the group first.
        if (carried == 0) {
            // Whole groups of alphabet characters, the common case, without the carry.
            const std::size_t done = DecodeBase64Blocks(source + i, length - i, out + produced);
            i += done;
            produced += done / 4 * 3;
            while (i + 4 <= length) {
                const unsigned a = table[source[i]], b = table[source[i + 1]],
                               c = table[source[i + 2]], d = table[source[i + 3]];
                // Alphabet values need only six bits, so one 255 among the four lifts the combined
                // value above 63.
                if ((a | b | c | d) > 63)
                    break;
                const unsigned v = a << 18 | b << 12 | c << 6 | d;
                out[produced] = static_cast<unsigned char>(v >> 16);
                out[produced + 1] = static_cast<unsigned char>(v >> 8);
                out[produced + 2] = static_cast<unsigned char>(v);
                produced += 3;
                i += 4;
            }
        }
        if (i >= length)
            break;
        const unsigned char c = source[i++];
        const unsigned char value = table[c];
        if (value <= 63) {
            carry[carried++] = value;
            if (carried == 4) {
                // "TWFu" has the values 19, 22, 5, 46 and gives 77, 97, 110, which is "Man"; the
                // casts drop the bits that belong to the preceding byte.
                out[produced++] = static_cast<unsigned char>(carry[0] << 2 | carry[1] >> 4);
                out[produced++] = static_cast<unsigned char>(carry[1] << 4 | carry[2] >> 2);
                out[produced++] = static_cast<unsigned char>(carry[2] << 6 | carry[3]);
                carried = 0;
            }
        } else if (c == '=' && carried >= 2) {
            // The padding of the last group: its bytes, and nothing after it.
            out[produced++] = static_cast<unsigned char>(carry[0] << 2 | carry[1] >> 4);
            if (carried == 3)
                out[produced++] = static_cast<unsigned char>(carry[1] << 4 | carry[2] >> 2);
            carried = 0;
            ended = true;
            break;
        }
    }
    if (inPlace)
        sink.Commit(produced);
    else
        sink.Write(scratch.data(), produced);
}

void TIdDecoderMIME::FinishDecoding() {
    // A single leftover character holds only six bits, less than a byte, and is dropped.
    if (!contentMode || ended || carried < 2) {
        carried = 0;
        return;
    }
    // A last group without its padding still carries one or two bytes.
    unsigned char bytes[2];
    bytes[0] = static_cast<unsigned char>(carry[0] << 2 | carry[1] >> 4);
    bytes[1] = static_cast<unsigned char>(carry[1] << 4 | carry[2] >> 2);
    // Two carried values make one byte and three make two, so bytes[1] is written only when
    // carry[2] belongs to this group.
    Sink().Write(reinterpret_cast<const char*>(bytes), carried - 1);
    carried = 0;
    ended = true;
}

std::string DecodeBase64Content(std::string_view text) {
    std::string result;
    TIdStringSink sink(result);
    TIdDecoderMIME decoder;
    decoder.SetContentMode(true);
    decoder.StartDecoding(sink);
    decoder.DecodeText(text);
    decoder.FinishDecoding();
    return result;
}

} // namespace velmorant
