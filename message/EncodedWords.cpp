/*
 * Turns encoded words in header text into plain bytes and header text back into encoded words. For
 * decoding, Run finds a word's start, its two inner question marks and its end, has DecodeWord
 * produce the bytes, and writes them back into the buffer it is searching, with Written keeping
 * the remembered search results true. For encoding, EncodeWords gathers neighbouring words that
 * need it into stretches, and Stretch writes each one as one or more folded words. EncodeWords
 * also runs the decoder on its input, to notice plain text that would be read as encoded words.
 */
#include "message/EncodedWords.h"

#include "message/ByteStrings.h"
#include "message/IdCoderMIME.h"
#include "message/JapaneseText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace velmorant {

namespace {

bool IsWordSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Decoding replaces each word in place by its (shorter) decoded bytes and goes on searching
// from inside those bytes, so the text keeps changing near the front while it is searched.
// Each kind of search remembers its last answer and the stretch it knows to be free of
// matches; a write forgets only what it overlaps. That keeps the whole decoding linear even
// for headers with thousands of words or with words that never close.
class EncodedWordDecoder {
public:
    explicit EncodedWordDecoder(const std::string& text) : buffer(text) {}

    std::string Run();

private:
    // The order matches patterns, which is indexed by these values. The pattern for space only
    // supplies the length 1 to Written; matching it goes through IsWordSpace, so tabs and line
    // ends count too.
    enum Kind { iso, windows, koi8, question, closing, space, kindCount };

    struct Cache {
        bool valid = false;
        std::size_t low = 0;  // starts in [low, high) hold no match
        std::size_t high = 0; // the match, or npos for none up to the end
    };

    static constexpr std::string_view patterns[kindCount] = {"=?ISO", "=?WINDOWS", "=?KOI8",
                                                             "?",     "?=",        " "};

    bool MatchesAt(Kind kind, std::size_t position) const;
    std::size_t Scan(Kind kind, std::size_t from, std::size_t to) const;
    std::size_t Find(Kind kind, std::size_t from);
    void Written(std::size_t from, std::size_t to);
    std::size_t FindWordStart(std::size_t from);
    bool DecodeWord(std::size_t start, std::size_t q1, std::size_t q2, std::size_t end,
                    std::string& decoded) const;

    std::string buffer;
    std::array<Cache, kindCount> caches{};
};

bool EncodedWordDecoder::MatchesAt(Kind kind, std::size_t position) const {
    if (kind == space)
        return IsWordSpace(buffer[position]);
    std::string_view pattern = patterns[kind];
    // The patterns are in upper case and the buffer's bytes are raised to match, so a word start
    // is found in any letter case.
    if (position + pattern.size() > buffer.size())
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (UpperChar(buffer[position + i]) != pattern[i])
            return false;
    }
    return true;
}

// Looks for a match that starts in [from, to); its remaining characters may lie beyond to. Find
// relies on this when it scans only the gap before a known stretch.
std::size_t EncodedWordDecoder::Scan(Kind kind, std::size_t from, std::size_t to) const {
    if (kind == space) {
        for (std::size_t i = from; i < to; ++i) {
            if (IsWordSpace(buffer[i]))
                return i;
        }
        return std::string::npos;
    }
    // Apart from space, each pattern begins with "=" or "?", which have no letter case, so memchr
    // can skip ahead to candidates.
    const char first = patterns[kind][0];
    std::size_t i = from;
    while (i < to) {
        const void* hit = std::memchr(buffer.data() + i, first, to - i);
        if (hit == nullptr)
            return std::string::npos;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - buffer.data());
        if (MatchesAt(kind, i))
            return i;
        ++i;
    }
    return std::string::npos;
}

// Suppose the cache holds low 40 and high 90. A search from 60 answers 90 without scanning; one
// from 20 scans only 20 to 39, takes a match found there or else keeps 90, and lowers low to 20. A
// search from 95 lies past the match and scans to the end of the buffer.
std::size_t EncodedWordDecoder::Find(Kind kind, std::size_t from) {
    if (from >= buffer.size())
        return std::string::npos;
    Cache& cache = caches[kind];
    if (cache.valid) {
        if (from >= cache.low && (cache.high == std::string::npos || from <= cache.high))
            return cache.high;
        if (from < cache.low) {
            std::size_t found = Scan(kind, from, cache.low);
            if (found != std::string::npos) {
                cache.high = found;
            }
            cache.low = from;
            return cache.high;
        }
    }
    std::size_t found = Scan(kind, from, buffer.size());
    cache = Cache{true, from, found};
    return found;
}

// Must follow each change to buffer[from, to), or Find would answer from old bytes. A pattern that
// starts before from can still reach into the change: for "=?ISO" and from 50 the earliest such
// start is 46. A match lying wholly before the change stays valid, as does a stretch that begins
// at or after to. A match beyond the change is kept, with the known stretch shortened to start at
// to.
void EncodedWordDecoder::Written(std::size_t from, std::size_t to) {
    for (int kind = 0; kind < kindCount; ++kind) {
        Cache& cache = caches[static_cast<std::size_t>(kind)];
        if (!cache.valid)
            continue;
        const std::size_t length = patterns[kind].size();
        const std::size_t affectedLow = from + 1 > length ? from + 1 - length : 0;
        const std::size_t coveredHigh =
            cache.high == std::string::npos ? buffer.size() : cache.high;
        if (coveredHigh < affectedLow || cache.low >= to)
            continue;
        if (cache.high != std::string::npos && cache.high < to)
            cache.valid = false;
        else
            cache.low = to;
    }
}

// The next word start at or after from: an ISO word anywhere wins over a WINDOWS word, which
// wins over a KOI8 word, whatever their order in the text.
std::size_t EncodedWordDecoder::FindWordStart(std::size_t from) {
    std::size_t found = Find(iso, from);
    if (found == std::string::npos)
        found = Find(windows, from);
    if (found == std::string::npos)
        found = Find(koi8, from);
    return found;
}

bool EncodedWordDecoder::DecodeWord(std::size_t start, std::size_t q1, std::size_t q2,
                                    std::size_t end, std::string& decoded) const {
    const char encoding = buffer[q1 + 1];
    if (encoding == 'Q' || encoding == 'q') {
        for (std::size_t i = q2 + 1; i < end; ++i) {
            const char c = buffer[i];
            if (c == '_') {
                decoded += ' ';
            } else if (c == '=' && i + 2 < end) {
                // "=4A" gives 4 * 16 + 10 = 74, the letter J. An "=" with fewer than two
                // characters left before the end is copied as it is.
                int high = HexValue(buffer[i + 1]);
                int low = HexValue(buffer[i + 2]);
                if (high < 0 || low < 0)
                    return false; // left in the text like any other malformed word
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
            } else {
                decoded += c;
            }
        }
    } else {
        // The data ends at its padding or at the closing "?="; a last group of two or three
        // characters gives one or two bytes whatever its unused low bits hold.
        decoded = DecodeBase64Content(std::string_view(buffer).substr(q2 + 1, end - (q2 + 1)));
    }
    // The name runs from after "=?" to the first inner question mark. Only ISO-2022-JP is
    // converted, to Shift-JIS; the bytes of other charsets pass through.
    std::string_view charset = std::string_view(buffer).substr(start + 2, q1 - start - 2);
    if (SameText(charset, "ISO-2022-JP"))
        decoded = JisToShiftJis(decoded);
    return true;
}

std::string EncodedWordDecoder::Run() {
    std::string result;
    result.reserve(buffer.size());
    std::size_t pending = 0; // buffer[pending..] is not yet in result
    std::size_t previousEnd = std::string::npos;
    std::string decoded;
    std::size_t start = FindWordStart(0);
    while (start != std::string::npos) {
        // A start that proves malformed is passed by one byte only, so a proper word beginning
        // inside it can still be found.
        std::size_t next = start + 1;
        // The shortest start pattern is 5 characters long, so this skips the "?" of the opening
        // "=?".
        std::size_t q1 = Find(question, start + 5);
        std::size_t q2 = q1 == std::string::npos ? q1 : Find(question, q1 + 1);
        // Starting after q2 matters: in "?Q?=41?=" the second "?" and the "=" of the escape would
        // otherwise pass for the closing mark.
        std::size_t end = q2 == std::string::npos ? q2 : Find(closing, q2 + 1);
        bool ok = end != std::string::npos;
        if (ok) {
            // White space anywhere between the start and the closing mark means this is not an
            // encoded word.
            std::size_t blank = Find(space, start);
            ok = blank == std::string::npos || blank >= end;
        }
        // A Q word that fails halfway leaves its first bytes here, so the string is emptied for
        // each attempt.
        decoded.clear();
        if (ok)
            ok = DecodeWord(start, q1, q2, end, decoded);
        if (ok) {
            // Text up to copyEnd goes to the result, including the previous word's decoded bytes,
            // which still wait in the buffer. Stopping at previousEnd leaves out the white space
            // between two words. A start inside those decoded bytes lies before previousEnd and is
            // copied up to as usual.
            std::size_t copyEnd = start;
            if (previousEnd != std::string::npos && previousEnd < start) {
                bool onlySpace = true;
                for (std::size_t i = previousEnd; i < start && onlySpace; ++i)
                    onlySpace = IsWordSpace(buffer[i]);
                if (onlySpace)
                    copyEnd = previousEnd;
            }
            result.append(buffer, pending, copyEnd - pending);
            // The decoded bytes are placed at the end of the word's room: "=?ISO-8859-1?Q?a_b?="
            // at 0 fills 20 bytes and gives 3, so they go to 17 to 19 and pending becomes 17.
            const std::size_t wordEnd = end + 2;
            // The decoded bytes are never longer than the word, so they fit in its place.
            pending = wordEnd - decoded.size();
            buffer.replace(pending, decoded.size(), decoded);
            Written(pending, wordEnd);
            previousEnd = wordEnd;
            next = pending + 1;
        } else {
            // The next word keeps the white space before it, since it does not directly follow a
            // decoded one.
            previousEnd = std::string::npos;
        }
        start = FindWordStart(next);
    }
    result.append(buffer, pending, std::string::npos);
    // This drops NUL bytes that stood in the text as well as decoded ones, so text holding a NUL
    // comes back changed even without encoded words.
    std::erase(result, '\0');
    return result;
}

// Writes one stretch as encoded words. running is the length of the current word, with the 2
// characters of its closing "?=" counted from the start, so there is always room to close it. For
// "=?ISO-8859-1?B?" it starts at 17; 14 groups of 4 bring it to 73, and the next one folds.
struct Stretch {
    std::string& out;
    const std::string& begin;
    char letter;
    const std::array<bool, 256>& quoteInQ;
    std::size_t running = 0;

    void Fold() {
        // The line break and blank stand between two encoded words, so a reader drops them and the
        // stretch joins up again.
        out += "?=\r\n ";
        out += begin;
        running = begin.size() + 2;
    }

    void Emit(std::string_view bytes) {
        out += begin;
        running = begin.size() + 2;
        if (letter == 'Q') {
            for (char c : bytes) {
                // The piece is measured whole before it is written, so a fold never splits an
                // escape such as "=E4".
                char piece[3];
                std::size_t length = 1;
                if (c == ' ') {
                    piece[0] = '_';
                } else if (quoteInQ[static_cast<unsigned char>(c)]) {
                    piece[0] = '=';
                    piece[1] = kHexDigits[static_cast<unsigned char>(c) >> 4];
                    piece[2] = kHexDigits[static_cast<unsigned char>(c) & 15];
                    length = 3;
                } else {
                    piece[0] = c;
                }
                if (running + length > 75)
                    Fold();
                out.append(piece, length);
                running += length;
            }
        } else {
            TIdEncoderMIME base64;
            // Three bytes make one complete group of four characters, so each folded word can be
            // decoded by itself.
            for (std::size_t i = 0; i < bytes.size(); i += 3) {
                if (running + 4 > 75)
                    Fold();
                base64.Encode(std::string_view(bytes).substr(i, 3), out);
                running += 4;
            }
        }
        out += "?=";
    }
};

} // namespace

std::string DecodeEncodedWords(const std::string& text) {
    return EncodedWordDecoder(text).Run();
}

std::string EncodeWords(const std::string& text, const std::string& specials, char letter,
                        TTransfer mode, const std::string& charset) {
    std::string s = mode == TTransfer::iso2022jp ? ShiftJisToJis(text) : text;
    if (letter == '8')
        return s;
    // Bytes that make a word need encoding. ISO-2022-JP text is 7-bit, but its escape sequences
    // begin with byte 27 and so are caught by the first range.
    std::array<bool, 256> needEncode{};
    for (int c = 0; c < 32; ++c)
        needEncode[static_cast<std::size_t>(c)] = true;
    for (int c = 127; c < 256; ++c)
        needEncode[static_cast<std::size_t>(c)] = true;
    for (char c : specials)
        needEncode[static_cast<unsigned char>(c)] = true;
    // Bytes escaped inside a Q word. "=", "?" and "_" have a meaning there, but they do not by
    // themselves make a plain word need encoding.
    std::array<bool, 256> quoteInQ = needEncode;
    quoteInQ['='] = quoteInQ['?'] = quoteInQ['_'] = true;
    // Text that already reads as encoded words must not be taken for them after sending.
    if (DecodeEncodedWords(text) != text)
        needEncode['='] = true;

    const std::string begin = "=?" + charset + "?" + letter + "?";
    std::string out;
    out.reserve(s.size() + 32);
    Stretch stretch{out, begin, letter, quoteInQ};
    bool open = false;
    std::size_t stretchStart = 0;
    std::size_t i = 0;
    // Each round takes a run of white space and the word after it. In "Re: né été ici" the words
    // "né été" become one stretch with the blank between them encoded, because a reader would drop
    // a blank between two encoded words; "Re: " and " ici" are copied plain.
    while (i < s.size()) {
        const std::size_t runStart = i;
        while (i < s.size() && IsWordSpace(s[i]))
            ++i;
        const std::size_t wordStart = i;
        bool wordNeedsEncoding = false;
        while (i < s.size() && !IsWordSpace(s[i])) {
            wordNeedsEncoding = wordNeedsEncoding || needEncode[static_cast<unsigned char>(s[i])];
            ++i;
        }
        // White space at the end of the text comes with an empty word, which needs no encoding: it
        // closes an open stretch and is copied plain.
        if (!wordNeedsEncoding) {
            if (open) {
                stretch.Emit(std::string_view(s).substr(stretchStart, runStart - stretchStart));
                open = false;
            }
            out.append(s, runStart, i - runStart);
        } else if (!open) {
            out.append(s, runStart, wordStart - runStart);
            stretchStart = wordStart;
            open = true;
        }
    }
    // Still open only when the last word of the text needed encoding.
    if (open)
        stretch.Emit(std::string_view(s).substr(stretchStart));
    return out;
}

std::string EncodeAddressForHeader(TIdEMailAddressItem& item, char letter, TTransfer mode,
                                   bool useAddressAsName, const std::string& charset) {
    // The name is stored in the caller's item and stays there after the call.
    if (useAddressAsName && item.Name.empty())
        item.Name = item.Address;
    if (item.Name.empty())
        return item.Address;
    bool needsEncoding = false;
    for (char c : item.Name) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte >= 127)
            needsEncoding = true;
    }
    std::string encoded;
    if (needsEncoding) {
        // A name in encoded words has no quotes around it, so characters that would have a meaning
        // in an address list make their words need encoding too.
        encoded = EncodeWords(item.Name, "()<>@,;:\\\".[]", letter, mode, charset);
    } else {
        // Inside the quotes a backslash or quote gets a backslash before it: a"b becomes "a\"b".
        encoded = "\"";
        for (char c : item.Name) {
            if (c == '\\' || c == '"')
                encoded += '\\';
            encoded += c;
        }
        encoded += '"';
    }
    return encoded + " <" + item.Address + ">";
}

std::string EncodeAddressesForHeader(TIdEMailAddressList& list, char letter, TTransfer mode,
                                     bool useAddressAsName, const std::string& charset) {
    std::string result;
    // The items are passed on by reference, so names filled in from addresses remain in the list;
    // an empty list gives an empty string.
    for (std::size_t i = 0; i < list.Count(); ++i) {
        if (i > 0)
            result += ", ";
        result += EncodeAddressForHeader(list[i], letter, mode, useAddressAsName, charset);
    }
    return result;
}

} // namespace velmorant
