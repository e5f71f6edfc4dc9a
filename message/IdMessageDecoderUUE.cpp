/*
 * Recognises the "begin" line of an encoded block and decodes the block's lines into a byte sink.
 * The caller checks a line with CheckForStart, then lets ReadBody pull the lines after it through
 * its callback. The first of these picks the decoder, which then serves the whole block.
 */
#include "message/IdMessageDecoderUUE.h"

#include "base/IdDataErrors.h"
#include "message/ByteStrings.h"
#include "message/IdCoderUUE.h"

#include <memory>

namespace velmorant {

// "begin 644 a.txt" gives "a.txt". A line of just ten characters still counts as a start and gives
// an empty name, which callers must tell from nullopt.
std::optional<std::string> TIdMessageDecoderInfoUUE::CheckForStart(const std::string& line) {
    if (line.size() < 10 || !SameText(std::string_view(line).substr(0, 6), "begin ") ||
        line[9] != ' ')
        return std::nullopt;
    int permission = 0;
    for (std::size_t i = 6; i < 9; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return std::nullopt;
        permission = permission * 10 + (line[i] - '0');
    }
    if (permission <= 0)
        return std::nullopt;
    return line.substr(10);
}

bool TIdMessageDecoderUUE::ReadBody(const LineSource& nextLine, TIdByteSink& destination) {
    std::optional<std::string> next = nextLine();
    if (!next)
        return true;
    std::string line = std::move(*next);
    // An empty first line ends the block at once, with nothing written and ContentTransfer still
    // unset.
    if (line.empty())
        return false;
    std::unique_ptr<TIdDecoder00E> decoder;
    const char first = line[0];
    if (first >= ' ' && first <= 'U') {
        decoder = std::make_unique<TIdDecoderUUE>();
        ContentTransfer = "UUE";
    } else if (first == 'h') {
        decoder = std::make_unique<TIdDecoderXXE>();
        ContentTransfer = "XXE";
    } else {
        throw EIdMessageUnreadable("Unrecognized UUE encoding scheme.");
    }
    decoder->StartDecoding(destination);
    // A line holding the fill character alone carries no data and is skipped, as are blank lines.
    const std::string fillLine(1, decoder->FillChar());
    for (;;) {
        std::string_view trimmed = TrimView(line);
        if (SameText(trimmed, "end"))
            return false;
        if (!trimmed.empty() && line != fillLine)
            decoder->DecodeText(line);
        next = nextLine();
        if (!next)
            return true;
        line = std::move(*next);
    }
}

} // namespace velmorant
