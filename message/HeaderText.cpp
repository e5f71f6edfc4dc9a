#include "message/HeaderText.h"

#include "message/IdEMailAddress.h"
#include "message/IdMessage.h"
#include "message/LetterCharset.h"
#include "text/AsciiText.h"

#include <optional>
#include <vector>

namespace velmorant {

namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One stretch of a header value: an encoded word's decoded bytes with its charset, or plain
// text (no charset).
struct Piece {
    std::optional<std::string> charset;
    std::string bytes;
};

// Base64 as mailers write it in words: characters outside the alphabet are skipped, the first
// "=" ends the data, and bits that make no whole byte are dropped.
std::string DecodeBase64Word(std::string_view text) {
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') {
            break;
        }
        const std::size_t value = kBase64Alphabet.find(c);
        if (value == std::string_view::npos) {
            continue;
        }
        bits = ((bits << 6) | static_cast<unsigned>(value)) & 0xFFFF;
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

// "_" is a blank, "=" and two hexadecimal digits a byte, anything else itself.
std::string DecodeQWord(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            bytes.push_back(' ');
        } else if (c == '=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(c);
        }
    }
    return bytes;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The encoded word that starts at at ("=?"), or nothing when none does; end is set past it, or
// to the text's end when no word can follow.
std::optional<Piece> EncodedWordAt(std::string_view text, std::size_t at, std::size_t& end) {
    const std::size_t charsetEnd = text.find('?', at + 2);
    if (charsetEnd == std::string_view::npos || charsetEnd == at + 2 ||
        charsetEnd + 2 >= text.size() || text[charsetEnd + 2] != '?') {
        return std::nullopt;
    }
    const std::string_view charset = text.substr(at + 2, charsetEnd - at - 2);
    for (const char c : charset) {
        if (IsBlank(c)) {
            return std::nullopt;
        }
    }
    const char encoding = UpperChar(text[charsetEnd + 1]);
    if (encoding != 'B' && encoding != 'Q') {
        return std::nullopt;
    }
    const std::size_t textStart = charsetEnd + 3;
    const std::size_t close = text.find("?=", textStart);
    if (close == std::string_view::npos) {
        // No word can end after this one either: the caller stops looking, so a long header of
        // word starts never makes the search quadratic.
        end = text.size();
        return std::nullopt;
    }
    const std::string_view encoded = text.substr(textStart, close - textStart);
    end = close + 2;
    return Piece{LowerCase(charset),
                 encoding == 'B' ? DecodeBase64Word(encoded) : DecodeQWord(encoded)};
}

std::vector<Piece> SplitPieces(std::string_view raw) {
    std::vector<Piece> pieces;
    std::size_t plainStart = 0;
    std::size_t at = raw.find("=?");
    while (at != std::string_view::npos) {
        std::size_t end = 0;
        std::optional<Piece> word = EncodedWordAt(raw, at, end);
        if (!word) {
            at = end == raw.size() ? std::string_view::npos : raw.find("=?", at + 1);
            continue;
        }
        const std::string_view plain = raw.substr(plainStart, at - plainStart);
        const bool afterWord = !pieces.empty() && pieces.back().charset;
        const bool onlyBlanks = plain.find_first_not_of(" \t\r\n") == std::string_view::npos;
        // Blanks between two encoded words are no text of the header.
        if (!plain.empty() && !(afterWord && onlyBlanks)) {
            pieces.push_back({std::nullopt, std::string(plain)});
        }
        if (!pieces.empty() && pieces.back().charset == word->charset) {
            pieces.back().bytes += word->bytes;
        } else {
            pieces.push_back(std::move(*word));
        }
        plainStart = end;
        at = raw.find("=?", end);
    }
    if (plainStart < raw.size()) {
        pieces.push_back({std::nullopt, std::string(raw.substr(plainStart))});
    }
    return pieces;
}

} // namespace

std::string DecodeHeaderText(std::string_view raw) {
    std::string text;
    for (const Piece& piece : SplitPieces(raw)) {
        text += LetterBytesToUtf8(piece.bytes, piece.charset.value_or(""), UndeclaredText::Koi8r);
    }
    return text;
}

std::string DecodedSubject(const TIdMessage& message) {
    return DecodeHeaderText(message.HeaderLines.GetValue("Subject"));
}

DecodedMailbox DecodedSender(const TIdMessage& message) {
    TIdEMailAddressList senders;
    try {
        senders.SetAddressesText(message.HeaderLines.GetValue("From"));
    } catch (const EIdEmailParseError&) {
        // The mailbox gathered up to the fault is still the sender the letter names.
    }
    if (senders.Count() == 0) {
        return {};
    }
    return {DecodeHeaderText(senders[0].Address), DecodeHeaderText(senders[0].Name)};
}

} // namespace velmorant
