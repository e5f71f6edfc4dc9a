#include "message/IdCoderQuotedPrintable.h"

#include "message/ByteStrings.h"

namespace velmorant {

namespace {

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

void TIdDecoderQuotedPrintable::DecodeText(std::string_view text, std::size_t, long long) {
    TIdByteSink& sink = Sink();
    // Trailing blanks and tabs go; the CR and LF among them stay in their order.
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || IsLineEnd(text[end - 1])))
        --end;
    line.assign(text.substr(0, end));
    for (char c : text.substr(end)) {
        if (IsLineEnd(c))
            line += c;
    }

    scratch.clear();
    const std::size_t length = line.size();
    auto skipLineEnds = [&](std::size_t& i) {
        for (int skipped = 0; skipped < 2 && i < length && IsLineEnd(line[i]); ++skipped)
            ++i;
    };
    std::size_t i = 0;
    while (i < length) {
        std::size_t equals = line.find('=', i);
        if (equals == std::string::npos) {
            scratch.append(line, i, std::string::npos);
            break;
        }
        scratch.append(line, i, equals - i);
        i = equals + 1;
        if (i >= length)
            break; // a final "=" is dropped
        const int high = HexValue(line[i]);
        if (contentMode) {
            // Only "=" before the line end and "=" with two digits are codes; any other "="
            // is text that was never encoded and stays as it was written.
            if (IsLineEnd(line[i])) {
                skipLineEnds(i);
                continue;
            }
            const int low = i + 1 < length ? HexValue(line[i + 1]) : -1;
            if (high < 0 || low < 0) {
                scratch += '=';
                continue;
            }
        }
        if (high < 0) {
            skipLineEnds(i); // soft line break
            continue;
        }
        int value = high;
        ++i;
        if (i < length && HexValue(line[i]) >= 0) {
            value = high * 16 + HexValue(line[i]);
            ++i;
        }
        if (value == ' ' && i < length && IsLineEnd(line[i])) {
            scratch += " \r\n";
            skipLineEnds(i);
            continue;
        }
        scratch += static_cast<char>(value);
    }
    sink.Write(scratch.data(), scratch.size());
}

void TIdEncoderQuotedPrintable::Encode(std::string_view bytes, std::string& out) {
    std::string line;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t lineEnd = i;
        while (lineEnd < bytes.size() && !IsLineEnd(bytes[lineEnd]))
            ++lineEnd;
        std::string_view input = bytes.substr(i, lineEnd - i);
        i = lineEnd;
        if (i < bytes.size() && bytes[i] == '\r')
            ++i;
        if (i < bytes.size() && bytes[i] == '\n' && (i == lineEnd + 1 || i == lineEnd))
            ++i;

        line.clear();
        std::size_t position = 1; // where the next character goes, from 1
        std::size_t lastBreak = 1;
        for (std::size_t k = 0; k < input.size(); ++k) {
            const char c = input[k];
            const unsigned char byte = static_cast<unsigned char>(c);
            if (position < 72)
                lastBreak = position;
            const bool last = k + 1 == input.size();
            if ((byte >= '!' && byte <= '<') || (byte >= '>' && byte <= '~')) {
                if (c == '.' && position == 1)
                    line += "=2E";
                else
                    line += c;
            } else if ((c == ' ' || c == '\t') && !last) {
                line += c;
            } else {
                line += '=';
                line += kHexDigits[byte >> 4];
                line += kHexDigits[byte & 15];
            }
            position = line.size() + 1;
            if (position > 74) {
                out.append(line, 0, lastBreak - 1);
                out += "=\r\n";
                line.erase(0, lastBreak - 1);
                // A period that begins a line is encoded, as RFC 2049 advises (some transports
                // treat such a line specially); the carried piece gets the same "=2E" as a first
                // one.
                if (!line.empty() && line[0] == '.')
                    line.replace(0, 1, "=2E");
                position = line.size() + 1;
                lastBreak = 1;
            }
        }
        out += line;
        out += "\r\n";
    }
}

} // namespace velmorant
