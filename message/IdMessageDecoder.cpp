/*
 * Recognizes where the parts of a letter begin, reads their header lines and decodes their content
 * into a sink. A decoder comes from RecognizePartStart or from the ReadPartBody of the part before
 * it. ReadPartHeader has to run before ReadPartBody, since it reads ahead and, for MIME parts,
 * settles the kind and the boundary that the body loop goes by. The MIME decoders share the
 * message's boundary stack: a multipart header pushes a level, and a delimiter line pops the
 * levels it ends. Header lines and whole lines have size limits, and exceeding one raises
 * EIdMessageTooLong.
 */
#include "message/IdMessageDecoder.h"

#include "message/ByteStrings.h"
#include "message/HeaderFields.h"
#include "message/IdCoderBinHex4.h"
#include "message/IdCoderMIME.h"
#include "message/IdCoderQuotedPrintable.h"
#include "message/IdCoderUUE.h"
#include "message/IdMessageDecoderUUE.h"

namespace velmorant {

namespace {

// Long lines of attachment content are taken in pieces of this size, so that a base64 or plain
// attachment without line breaks never sits whole in memory.
constexpr int kContentPiece = 65536;

bool IsBase64OrQuotedPrintable(const std::string& transfer) {
    return SameText(transfer, "base64") || SameText(transfer, "quoted-printable");
}

bool IsUuencode(const std::string& transfer) {
    return SameText(transfer, "x-uuencode") || SameText(transfer, "uuencode") ||
           SameText(transfer, "x-uue") || SameText(transfer, "uue");
}

// Holds back a line break that ends a write until more content follows: the break before a
// delimiter line belongs to the delimiter, not to the attachment.
class LineBreakHoldingSink : public TIdByteSink {
public:
    explicit LineBreakHoldingSink(TIdByteSink& target) : target(target) {}

    void Write(const char* data, std::size_t size) override {
        if (size == 0)
            return;
        // More content has come, so the break held back was part of the content after all. Writing
        // "a\r\n" and "b\r\n" and then calling Drop leaves "a\r\nb" in the target.
        if (held) {
            target.Write("\r\n", 2);
            held = false;
        }
        // A break is noticed only when CR and LF end the same write, so callers must not pass them
        // separately if the break is to be held.
        if (size >= 2 && data[size - 2] == '\r' && data[size - 1] == '\n') {
            held = true;
            size -= 2;
        }
        if (size > 0)
            target.Write(data, size);
    }
    // Called when a delimiter or the end of the letter follows; without this call a held break is
    // simply not written.
    void Drop() { held = false; }

private:
    TIdByteSink& target;
    bool held = false;
};

// Decodes the lines of a uuencoded part body: lines before "begin" and after "end" add nothing.
class UuencodedLines {
public:
    explicit UuencodedLines(TIdByteSink& sink) { decoder.StartDecoding(sink); }

    void Take(std::string_view line) {
        // The "begin" line itself only switches the state and is not decoded.
        if (state == State::Before) {
            if (StartsWithText(line, "begin"))
                state = State::Inside;
            return;
        }
        if (state == State::After)
            return;
        const std::string_view trimmed = TrimView(line);
        if (SameText(trimmed, "end")) {
            state = State::After;
            return;
        }
        // A line holding just "`" is the zero-length line that comes before "end". The untrimmed
        // line goes to the decoder because blanks can be data in uuencoded text.
        if (!trimmed.empty() && line != "`")
            decoder.DecodeText(line);
    }

private:
    enum class State { Before, Inside, After };
    State state = State::Before;
    TIdDecoderUUE decoder;
};

// Shifting by 20 bits divides by 1048576 and rounds down, so the limits read exactly only if they
// are whole MiB.
std::string Mebibytes(std::size_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

} // namespace

std::optional<std::string_view> THeaderBudget::ReadLine(TIdLineSource& source) {
    bool split = false;
    const std::optional<std::string_view> line =
        source.ReadLinePiece("\n", static_cast<int>(kMaxHeaderLine), split);
    // A piece that did not reach its line end within the limit means that the line is too long; it
    // is refused, not cut.
    if (split)
        throw EIdMessageTooLong("A header line of the letter is longer than " +
                                Mebibytes(kMaxHeaderLine) + ".");
    if (!line)
        return line;
    // The 2 stands for the line break, so a header made of very many short lines uses up the
    // budget too. The sum runs over all lines read through the same budget object.
    used_ += line->size() + 2;
    if (used_ > kMaxHeader)
        throw EIdMessageTooLong("The letter's header is longer than " + Mebibytes(kMaxHeader) +
                                ".");
    return line;
}

std::optional<std::string_view> ReadWholeLine(TIdLineSource& source, std::string_view terminator) {
    bool split = false;
    const std::optional<std::string_view> line =
        source.ReadLinePiece(terminator, static_cast<int>(kMaxWholeLine), split);
    // The caller gets a complete line or an exception, so it never has to deal with a piece.
    if (split)
        throw EIdMessageTooLong("A line of the letter is longer than " + Mebibytes(kMaxWholeLine) +
                                ".");
    return line;
}

bool IsBoundaryLine(std::string_view line, const std::string& boundary, bool closing) {
    // Blanks and tabs after a delimiter are transport padding.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    // The length must fit exactly: for the boundary "ABC" an opening line has 5 characters
    // ("--ABC") and a closing one 7 ("--ABC--"). A longer boundary that merely begins with "ABC"
    // therefore does not match. The same check keeps the index accesses below within the line.
    const std::size_t size = boundary.size() + (closing ? 4 : 2);
    if (line.size() != size || line[0] != '-' || line[1] != '-')
        return false;
    if (closing && (line[size - 2] != '-' || line[size - 1] != '-'))
        return false;
    // Boundaries from BoundaryOf are upper-cased, so the comparison has to ignore case.
    return SameText(line.substr(2, boundary.size()), boundary);
}

TBoundaryMatch MatchBoundary(std::string_view line, const TIdMIMEBoundary& stack) {
    // Turns away ordinary content lines before the stack is walked. Callers take a result whose
    // level is below 0 as no match.
    if (line.size() < 2 || line[0] != '-' || line[1] != '-')
        return {};
    // The innermost level first: an inner boundary that repeats an outer one belongs to it.
    for (int level = stack.Count() - 1; level >= 0; --level) {
        const std::string& boundary = stack.BoundaryAt(level);
        // With an empty boundary a plain "--" would pass as a delimiter and "----" as a closing
        // one.
        if (boundary.empty())
            continue;
        if (IsBoundaryLine(line, boundary, false))
            return {level, false};
        if (IsBoundaryLine(line, boundary, true))
            return {level, true};
    }
    return {};
}

bool IsHeaderLine(std::string_view line) {
    if (line.empty())
        return false;
    // Continuation lines and the "From " line that mailbox files put before a letter have no name
    // and colon to check, so they are accepted here.
    if (line[0] == ' ' || line[0] == '\t' || line.starts_with("From "))
        return true;
    for (const char c : line) {
        if (c == ':')
            return true;
        const auto byte = static_cast<unsigned char>(c);
        // A field name consists of visible ASCII characters up to its colon. "Hello world" fails
        // at the blank, and a line that runs out without a colon fails as well.
        if (byte < 33 || byte > 126)
            return false;
    }
    return false;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // CR LF, a lone CR and a lone LF each end a line. "a\r\n\r\nb\n" gives "a", "" and "b": an
    // empty line in the middle is kept, but a break at the very end adds no empty line.
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

TIdMessageDecoder::TIdMessageDecoder(TIdMessage& message, TIdLineSource& source)
    : message(message), source(source) {
    // Has to agree with AddHeaderLine, which joins name and value with "=". Continuations are not
    // joined by the list because ReadPartHeader unfolds them itself.
    PartHeaders.NameSeparator = "=";
    PartHeaders.JoinContinuations = false;
    PartHeaders.WrapValues = false;
}

bool TIdMessageDecoder::InDigest() const {
    const int parent = message.BoundaryStack().CurrentParent();
    // No parent part means that the current level belongs to the letter itself, so the letter's
    // own type decides.
    if (parent < 0)
        return StartsWithText(message.ContentType, "multipart/digest");
    // A multipart pushes its level with the index it will get, so until it has been added to the
    // parts there is no header to look at.
    if (parent >= message.Parts().Count())
        return false;
    const std::string type = message.Parts()[parent].HeaderLines.GetValue("Content-Type");
    return FindText(type, "multipart/digest") != std::string::npos;
}

void TIdMessageDecoder::DecideKind(const std::string& contentType,
                                   const std::string& contentDisposition) {
    const std::size_t semicolon = contentDisposition.find(';');
    // Without a semicolon the position is npos and the whole value is the disposition.
    const std::string disposition = contentDisposition.substr(0, semicolon);
    const std::string params =
        semicolon == std::string::npos ? std::string() : contentDisposition.substr(semicolon + 1);
    std::string name = AttachmentNameFrom(contentType, params);
    // A file name outweighs the type: a text/plain part with "inline; filename=a.txt" becomes an
    // attachment. "attachment" alone is enough too, and AttachmentName then stays empty.
    if (SameText(Trim(disposition), "attachment") || !name.empty()) {
        FoundKind = mcptAttachment;
        AttachmentName = std::move(name);
    } else if (StartsWithText(contentType, "text/") || StartsWithText(contentType, "multipart/")) {
        // A multipart counts as text because what its own body holds is just the lines before its
        // first inner delimiter.
        FoundKind = mcptText;
    } else if (Trim(contentType).empty()) {
        // A part without a type is plain text, except in a digest, where it is a letter.
        FoundKind = InDigest() ? mcptAttachment : mcptText;
    } else {
        FoundKind = mcptAttachment;
    }
}

TIdMessageDecoderMIME::TIdMessageDecoderMIME(TIdMessage& message, TIdLineSource& source)
    : TIdMessageDecoder(message, source), Boundary(message.BoundaryStack().CurrentBoundary()) {
    // Boundary is taken from the stack at construction, so the levels that have ended must be
    // popped before a decoder is made. An encoding other than the three plain ones, even an
    // unknown one, marks the body as encoded as a whole.
    const std::string& transfer = message.ContentTransferEncoding;
    WholeBodyEncoded = !transfer.empty() && !SameText(transfer, "7bit") &&
                       !SameText(transfer, "8bit") && !SameText(transfer, "binary");
}

void TIdMessageDecoderMIME::AddHeaderLine(std::string_view line) {
    // The name and its value joined by "="; the value keeps every character it was written
    // with.
    const std::size_t colon = line.find(':');
    // A line without a colon, such as a "From " line, is kept as it is so that nothing is lost.
    if (colon == std::string_view::npos) {
        PartHeaders.Add(std::string(line));
        return;
    }
    // "Content-Type: text/plain" is stored as "Content-Type=text/plain", the form that GetValue
    // looks up with the separator set in the constructor.
    std::string entry(TrimRightView(line.substr(0, colon)));
    entry += '=';
    entry.append(TrimLeftView(line.substr(colon + 1)));
    PartHeaders.Add(std::move(entry));
}

void TIdMessageDecoderMIME::ReadPartHeader() {
    // The body is a single encoded block without part headers, so the letter's own header
    // describes it and no line is consumed here.
    if (WholeBodyEncoded) {
        DecideKind(message.HeaderLines.GetValue("Content-Type"), message.ContentDisposition);
        return;
    }
    THeaderBudget budget;
    for (;;) {
        const std::optional<std::string_view> read = budget.ReadLine(source);
        if (!read) {
            // The letter ended inside the header; the kind tells the caller so, and no boundary
            // has been pushed.
            FoundKind = mcptUnknown;
            return;
        }
        const std::string_view line = *read;
        if (line.empty())
            break;
        // A delimiter, or a line that can be no header line, ends a header that lacks its
        // empty line; the line is the first of the part's content.
        if (MatchBoundary(line, message.BoundaryStack()).level >= 0 || !IsHeaderLine(line)) {
            // The line has already left the source, so it is kept here for NextContentLine to hand
            // out first. This lets ReadPartBody see a delimiter found here and end the part with
            // empty content.
            FirstLine = std::string(line);
            break;
        }
        if (line[0] != ' ' && line[0] != '\t') {
            AddHeaderLine(line);
        } else if (PartHeaders.Count() == 0) {
            // A continuation with no entry before it has nothing to extend, so it becomes an entry
            // of its own without its first blank.
            AddHeaderLine(line.substr(1));
        } else {
            // Unfolds the header: "Content-Type: multipart/mixed;" followed by a tab and
            // "boundary=x" becomes "Content-Type=multipart/mixed; boundary=x". One leading blank
            // or tab is replaced by a single space.
            std::string& last = PartHeaders[PartHeaders.Count() - 1];
            last += ' ';
            last.append(line.substr(1));
        }
    }
    const std::string contentType = PartHeaders.GetValue("Content-Type");
    if (StartsWithText(contentType, "multipart/")) {
        const std::string boundary = BoundaryOf(contentType);
        // The index this part will have once it is added; InDigest later uses it to find the
        // header of the enclosing multipart. The level is pushed here, before the body is read, so
        // that ReadPartBody stops at the first inner delimiter.
        const int parent = message.Parts().Count();
        if (boundary.empty()) {
            // A multipart that names no boundary still gets a level, with the enclosing boundary
            // repeated. MatchBoundary looks at the innermost level first, so the next delimiter
            // counts for this part.
            message.BoundaryStack().PushBoundary(Boundary, parent);
        } else {
            message.BoundaryStack().PushBoundary(boundary, parent);
            Boundary = boundary;
        }
    }
    DecideKind(contentType, PartHeaders.GetValue("Content-Disposition"));
}

std::optional<std::string_view> TIdMessageDecoderMIME::NextContentLine(std::string_view terminator,
                                                                       bool inPieces, bool& split) {
    split = false;
    if (FirstLine) {
        // Moved into a member because the returned view must stay valid after FirstLine is reset.
        // This line comes out once, whole, even when pieces were asked for.
        firstLine = std::move(*FirstLine);
        FirstLine.reset();
        return firstLine;
    }
    if (!inPieces)
        return ReadWholeLine(source, terminator);
    return source.ReadLinePiece(terminator, kContentPiece, split);
}

void TIdMessageDecoderMIME::ReadPartBody(TIdByteSink& destination,
                                         std::unique_ptr<TIdMessageDecoder>& next,
                                         bool& endOfLetter) {
    // The outcome is told by two values: next is set when an opening delimiter starts another
    // part, and endOfLetter is true when the source ran out. If neither is set, a closing
    // delimiter ended the part.
    next.reset();
    endOfLetter = false;
    std::string transfer;
    if (WholeBodyEncoded) {
        transfer = message.ContentTransferEncoding;
    } else {
        transfer = PartHeaders.GetValue("Content-Transfer-Encoding");
        // BinHex content is often marked by its media type alone, so the type stands in when no
        // transfer encoding is given.
        if (transfer.empty() &&
            StartsWithText(PartHeaders.GetValue("Content-Type"), "application/mac-binhex40"))
            transfer = "binhex40";
    }
    enum class Codec { None, Base64, QuotedPrintable, BinHex, Uuencode };
    Codec codec = Codec::None;
    std::unique_ptr<TIdDecoder> decoder;
    if (SameText(transfer, "base64")) {
        codec = Codec::Base64;
        auto base64 = std::make_unique<TIdDecoderMIME>();
        base64->SetContentMode(true);
        decoder = std::move(base64);
    } else if (SameText(transfer, "quoted-printable")) {
        codec = Codec::QuotedPrintable;
        auto quoted = std::make_unique<TIdDecoderQuotedPrintable>();
        quoted->SetContentMode(true);
        decoder = std::move(quoted);
    } else if (SameText(transfer, "binhex40")) {
        codec = Codec::BinHex;
        decoder = std::make_unique<TIdDecoderBinHex4>();
    } else if (IsUuencode(transfer)) {
        codec = Codec::Uuencode;
    }
    const bool raw = SameText(transfer, "binary");
    // Needed just where line breaks are part of the attachment's content. Line breaks in base64,
    // BinHex and uuencoded text carry no data, and the binary case below writes its breaks in
    // front of lines instead.
    const bool holdLineBreak = FoundKind == mcptAttachment && !Boundary.empty() && !raw &&
                               (codec == Codec::None || codec == Codec::QuotedPrintable);
    LineBreakHoldingSink holder(destination);
    TIdByteSink& sink = holdLineBreak ? static_cast<TIdByteSink&>(holder) : destination;
    // Decoding starts on the chosen sink, so a break in the decoder's output passes through the
    // holder too.
    if (decoder)
        decoder->StartDecoding(sink);
    std::optional<UuencodedLines> uuencoded;
    if (codec == Codec::Uuencode)
        uuencoded.emplace(sink);

    // In binary content a lone LF is data, so only CR LF may divide it into lines.
    const std::string_view terminator = raw ? "\r\n" : "\n";
    // Attachment content that is kept or decoded piece by piece may come in pieces.
    const bool inPieces =
        FoundKind == mcptAttachment && (codec == Codec::None || codec == Codec::Base64);
    TIdMIMEBoundary& boundaries = message.BoundaryStack();
    std::string scratch;
    bool collected = false;
    bool firstRawLine = true;
    bool lineStart = true;
    bool heldCarriageReturn = false;
    // Puts back the line break that reading took off. The view points into scratch and is good
    // until the next call.
    auto withLineBreak = [&scratch](std::string_view line) -> std::string_view {
        scratch.assign(line);
        scratch += "\r\n";
        return scratch;
    };
    for (;;) {
        bool split = false;
        const std::optional<std::string_view> read = NextContentLine(terminator, inPieces, split);
        if (!read) {
            // The line break before the end of the letter ends the part as a delimiter would.
            endOfLetter = true;
            holder.Drop();
            break;
        }
        std::string_view line = *read;
        // True for a whole line or the first piece of a long one. Later pieces must not be tested,
        // or "--" and a boundary in the middle of a long line would end the part.
        const bool startsLine = lineStart;
        lineStart = !split;
        if (startsLine) {
            if (!split && !Boundary.empty()) {
                const TBoundaryMatch match = MatchBoundary(line, boundaries);
                if (match.level >= 0) {
                    // A delimiter of this level or of any level around it ends the part; an
                    // outer one also closes every level inside it.
                    holder.Drop();
                    // A closing delimiter removes its own level, an opening one keeps it for the
                    // parts that follow. With "OUT" at level 0 and "IN" at level 1, "--OUT" leaves
                    // one level and "--OUT--" leaves none. The pop comes before the new decoder is
                    // made, because its constructor reads the current boundary.
                    if (match.closing) {
                        boundaries.PopTo(match.level);
                    } else {
                        boundaries.PopTo(match.level + 1);
                        next = std::make_unique<TIdMessageDecoderMIME>(message, source);
                    }
                    break;
                }
            }
        }
        switch (codec) {
        case Codec::QuotedPrintable:
            // The decoder needs the line break to tell a real line end from a soft one, where "="
            // stands last in the line.
            decoder->DecodeText(withLineBreak(line));
            break;
        case Codec::BinHex:
            decoder->DecodeText(line);
            collected = true;
            break;
        case Codec::Base64:
            decoder->DecodeText(line);
            break;
        case Codec::Uuencode:
            uuencoded->Take(line);
            break;
        case Codec::None:
            if (raw) {
                // Writing the break before each line but the first leaves out the one in front of
                // the delimiter. Further pieces of the same line do not start a line and get no
                // break.
                if (!firstRawLine && startsLine)
                    sink.Write("\r\n", 2);
                sink.Write(line.data(), line.size());
                firstRawLine = false;
                break;
            }
            // A piece that ends between CR and LF leaves its CR for the next piece to judge.
            if (heldCarriageReturn) {
                heldCarriageReturn = false;
                // If the rest of the line is empty, the CR belonged to the line break, which is
                // added below. For "abc\r" and then "" the sink gets "abc" and "\r\n"; if "x"
                // follows instead, it gets "abc", "\r" and "x\r\n".
                if (!(line.empty() && !split))
                    sink.Write("\r", 1);
            }
            if (split) {
                if (!line.empty() && line.back() == '\r') {
                    line.remove_suffix(1);
                    heldCarriageReturn = true;
                }
                sink.Write(line.data(), line.size());
            } else {
                const std::string_view bytes = withLineBreak(line);
                sink.Write(bytes.data(), bytes.size());
            }
            break;
        }
    }
    // The other decoders are finished even after an empty part, but the BinHex one is finished
    // only if it was given at least one line.
    if (decoder && (codec != Codec::BinHex || collected))
        decoder->FinishDecoding();
}

TIdMessageDecoderUUEPart::TIdMessageDecoderUUEPart(TIdMessage& message, TIdLineSource& source,
                                                   std::string name)
    : TIdMessageDecoder(message, source) {
    // The "begin" line was read before this decoder was made, so the kind and the name are known
    // without a header.
    FoundKind = mcptAttachment;
    AttachmentName = std::move(name);
}

void TIdMessageDecoderUUEPart::ReadPartHeader() {
    const std::optional<std::string_view> read = ReadWholeLine(source);
    if (!read) {
        // The letter ended right after "begin"; the empty value makes ReadPartBody report the end
        // of input on its first request.
        firstLine.reset();
        return;
    }
    firstLine = std::string(*read);
    if (firstLine->empty())
        return;
    const char first = (*firstLine)[0];
    // The first character of a data line gives its length. A full uuencoded line of 45 bytes
    // starts with "M", which lies within the range; "h" lies outside it and is admitted by itself.
    if (!((first >= ' ' && first <= 'U') || first == 'h'))
        throw EIdMessageUnreadable("Unrecognized UUE encoding scheme.");
}

void TIdMessageDecoderUUEPart::ReadPartBody(TIdByteSink& destination,
                                            std::unique_ptr<TIdMessageDecoder>& next,
                                            bool& endOfLetter) {
    // A uuencoded block is not followed by a part of its own making, so next stays empty and the
    // caller goes on with the lines after it.
    next.reset();
    TIdMessageDecoderUUE block(AttachmentName);
    bool firstTaken = false;
    endOfLetter = block.ReadBody(
        [&]() -> std::optional<std::string> {
            // The line read ahead by ReadPartHeader is handed over first, otherwise the block
            // would lose its first data line.
            if (!firstTaken) {
                firstTaken = true;
                return std::move(firstLine);
            }
            const std::optional<std::string_view> line = ReadWholeLine(source);
            if (!line)
                return std::nullopt;
            return std::string(*line);
        },
        destination);
    contentTransfer = block.ContentTransfer;
}

std::unique_ptr<TIdMessageDecoder> RecognizePartStart(TIdMessage& message, TIdLineSource& source,
                                                      std::string_view line) {
    TIdMIMEBoundary& boundaries = message.BoundaryStack();
    if (boundaries.Count() > 0) {
        const TBoundaryMatch match = MatchBoundary(line, boundaries);
        // A closing delimiter does not start a part, so it falls through to the tests below.
        if (match.level >= 0 && !match.closing) {
            boundaries.PopTo(match.level + 1);
            return std::make_unique<TIdMessageDecoderMIME>(message, source);
        }
        // The letter's base64 or quoted-printable encoding covers the whole body, delimiters
        // included, so this line is already content. It is given back through FirstLine, and the
        // decoder will read no part header because WholeBodyEncoded is set for these encodings.
        if (!boundaries.CurrentBoundary().empty() &&
            IsBase64OrQuotedPrintable(message.ContentTransferEncoding)) {
            auto decoder = std::make_unique<TIdMessageDecoderMIME>(message, source);
            decoder->FirstLine = std::string(line);
            return decoder;
        }
    }
    // A cheap test before the full check: "begin 644 " alone has 10 characters, so a shorter line
    // cannot hold a three-digit permission and a name.
    if (line.size() >= 10 && StartsWithText(line, "begin ")) {
        if (auto name = TIdMessageDecoderInfoUUE::CheckForStart(std::string(line)))
            return std::make_unique<TIdMessageDecoderUUEPart>(message, source, std::move(*name));
    }
    // The line starts no part, and the caller keeps it as ordinary text or skips it.
    return nullptr;
}

} // namespace velmorant
