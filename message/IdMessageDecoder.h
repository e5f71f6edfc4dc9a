#pragma once

// Part decoders of the message reader: one per part being read. The registry recognises the
// start of a part from a line of the letter: a MIME delimiter line (or any line of a letter whose
// whole body is encoded), or a uuencode "begin" line.

#include "base/IdDataErrors.h"
#include "base/IdLineStream.h"
#include "message/IdHeaderList.h"
#include "message/IdMessage.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmorant {

enum TIdMessageDecoderKind { mcptUnknown, mcptText, mcptAttachment };

// What the reader holds of a letter at most: a header line, one header (the letter's or a
// part's), a line kept whole (text, quoted-printable, uuencode, BinHex) and all its text.
inline constexpr std::size_t kMaxHeaderLine = std::size_t{1} << 20;
inline constexpr std::size_t kMaxHeader = std::size_t{10} << 20;
inline constexpr std::size_t kMaxWholeLine = std::size_t{16} << 20;
inline constexpr std::size_t kMaxLetterText = std::size_t{64} << 20;

// Counts the bytes of one header against kMaxHeader.
class THeaderBudget {
public:
    // The next header line (of at most kMaxHeaderLine bytes), counted; nothing at the end of
    // the source; EIdMessageTooLong past either bound.
    std::optional<std::string_view> ReadLine(TIdLineSource& source);

private:
    std::size_t used_ = 0;
};

// A line the reader keeps whole, of at most kMaxWholeLine bytes; nothing at the end of the
// source; EIdMessageTooLong past it.
std::optional<std::string_view> ReadWholeLine(TIdLineSource& source,
                                              std::string_view terminator = "\n");

class TIdMessageDecoder {
public:
    TIdMessageDecoder(TIdMessage& message, TIdLineSource& source);
    TIdMessageDecoder(const TIdMessageDecoder&) = delete;
    TIdMessageDecoder& operator=(const TIdMessageDecoder&) = delete;
    virtual ~TIdMessageDecoder() = default;

    // The part's header lines as name "=" value.
    TIdHeaderList PartHeaders;
    TIdMessageDecoderKind FoundKind = mcptUnknown;
    std::string AttachmentName;

    // Reads the part's header and decides FoundKind (mcptUnknown: the letter ended in it).
    virtual void ReadPartHeader() = 0;
    // Decodes the part's content into destination. Sets next to the decoder of the part that
    // follows (before anything that may still fail at the end of the content) and endOfLetter
    // when the end of the source ended the part.
    virtual void ReadPartBody(TIdByteSink& destination, std::unique_ptr<TIdMessageDecoder>& next,
                              bool& endOfLetter) = 0;
    // "UUE" or "XXE" for a uuencoded part, "" for others.
    virtual std::string UUEContentTransfer() const { return std::string(); }

    // Sets FoundKind and AttachmentName from a Content-Type and a Content-Disposition value.
    void DecideKind(const std::string& contentType, const std::string& contentDisposition);

protected:
    // Whether the part belongs straight to a multipart/digest.
    bool InDigest() const;

    TIdMessage& message;
    TIdLineSource& source;
};

class TIdMessageDecoderMIME : public TIdMessageDecoder {
public:
    // Boundary starts as the message's current boundary.
    TIdMessageDecoderMIME(TIdMessage& message, TIdLineSource& source);

    std::string Boundary;
    // The message's own transfer encoding covers the whole body.
    bool WholeBodyEncoded = false;
    // A line already read that belongs to the part.
    std::optional<std::string> FirstLine;

    void ReadPartHeader() override;
    void ReadPartBody(TIdByteSink& destination, std::unique_ptr<TIdMessageDecoder>& next,
                      bool& endOfLetter) override;

private:
    void AddHeaderLine(std::string_view line);
    // The next line of the content: FirstLine when set, else read with terminator (nothing at
    // the end of the source); inPieces takes a long line in pieces (split tells that the line
    // goes on in the next piece).
    std::optional<std::string_view> NextContentLine(std::string_view terminator, bool inPieces,
                                                    bool& split);

    std::string firstLine;
};

class TIdMessageDecoderUUEPart : public TIdMessageDecoder {
public:
    TIdMessageDecoderUUEPart(TIdMessage& message, TIdLineSource& source, std::string name);

    // Reads the first content line; EIdException "Unrecognized UUE encoding scheme." when it is
    // neither uuencode nor xxencode.
    void ReadPartHeader() override;
    void ReadPartBody(TIdByteSink& destination, std::unique_ptr<TIdMessageDecoder>& next,
                      bool& endOfLetter) override;
    std::string UUEContentTransfer() const override { return contentTransfer; }

private:
    std::optional<std::string> firstLine;
    std::string contentTransfer;
};

// The level of a boundary stack whose delimiter line a line is ("--" + boundary, with "--"
// after it when closing; blanks and tabs after it allowed), the innermost level first; -1 when
// it is none.
struct TBoundaryMatch {
    int level = -1;
    bool closing = false;
};
TBoundaryMatch MatchBoundary(std::string_view line, const TIdMIMEBoundary& stack);
bool IsBoundaryLine(std::string_view line, const std::string& boundary, bool closing);

// Whether a line can belong to a header: a field (printable name, then ":"), a folded
// continuation or a "From " line. Any other line ends a header that lacks its empty line.
bool IsHeaderLine(std::string_view line);

// The decoder for a part that starts with line, asking MIME and then uuencode; null when line
// starts none.
std::unique_ptr<TIdMessageDecoder> RecognizePartStart(TIdMessage& message, TIdLineSource& source,
                                                      std::string_view line);

// Splits text into lines at CR LF, LF or CR; a final line break adds no empty line.
std::vector<std::string> SplitTextLines(std::string_view text);

} // namespace velmorant
