#include "clients/DotFraming.h"

#include "base/IdConnectionErrors.h"
#include "base/IdDataErrors.h"

#include <string>

namespace velmorant {

namespace {

// Pieces of the lines dropped by Drain: a long line never sits whole in memory.
constexpr int kDrainPiece = 65536;

bool BeginsWithDot(std::string_view text) {
    return !text.empty() && text.front() == '.';
}

} // namespace

std::optional<std::string_view> TIdDotTerminatedSource::ReadLinePiece(std::string_view terminator,
                                                                      int maxPiece, bool& split) {
    split = false;
    if (place_ == Place::Ended)
        return std::nullopt;
    const bool lineStart = place_ != Place::MidLine;
    // Until the read comes back, a failure inside it leaves the place in the answer unknown.
    place_ = Place::Unknown;
    std::optional<std::string_view> piece = connection_.ReadLinePiece(terminator, maxPiece, split);
    if (!piece)
        throw EIdConnClosedGracefully();
    if (lineStart && BeginsWithDot(*piece)) {
        if (piece->size() == 1 && !split) {
            place_ = Place::Ended;
            return std::nullopt;
        }
        piece->remove_prefix(1);
    }
    place_ = split ? Place::MidLine : Place::LineStart;
    return piece;
}

bool TIdDotTerminatedSource::Drain(std::size_t maxBytes) {
    if (place_ == Place::Unknown)
        return false;
    std::size_t dropped = 0;
    for (;;) {
        bool split = false;
        const std::optional<std::string_view> piece = ReadLinePiece("\n", kDrainPiece, split);
        if (!piece)
            return true;
        dropped += piece->size() + 2;
        if (dropped > maxBytes)
            throw EIdReplyTooLong("The server sent more than " + std::to_string(maxBytes >> 20) +
                                  " MiB after a letter that could not be read; the connection "
                                  "was closed.");
    }
}

void TIdDotStuffingSink::WriteText(std::string_view text) {
    while (!text.empty()) {
        if (lineStart_ && BeginsWithDot(text))
            connection_.WriteText(".");
        // Up to and with the line break before the next line that begins with ".".
        const std::size_t next = text.find("\n.");
        const std::string_view run =
            next == std::string_view::npos ? text : text.substr(0, next + 1);
        connection_.WriteText(run);
        lineStart_ = run.back() == '\n';
        text.remove_prefix(run.size());
    }
}

void TIdDotStuffingSink::WriteLine(std::string_view line) {
    if (lineStart_ && BeginsWithDot(line)) {
        std::string stuffed;
        stuffed.reserve(line.size() + 1);
        stuffed += '.';
        stuffed += line;
        connection_.WriteLine(stuffed);
    } else {
        connection_.WriteLine(line);
    }
    lineStart_ = true;
}

void TIdDotStuffingSink::WriteLines(const std::vector<std::string>& lines) {
    if (lines.empty())
        return;
    bool anyDot = false;
    for (const std::string& line : lines)
        anyDot = anyDot || BeginsWithDot(line);
    if (!anyDot) {
        connection_.WriteLines(lines);
    } else {
        std::vector<std::string> stuffed = lines;
        for (std::size_t i = 0; i < stuffed.size(); ++i) {
            // The first line goes on a line already begun when the last write had no break.
            if (BeginsWithDot(stuffed[i]) && (i > 0 || lineStart_))
                stuffed[i].insert(stuffed[i].begin(), '.');
        }
        connection_.WriteLines(stuffed);
    }
    lineStart_ = true;
}

} // namespace velmorant
