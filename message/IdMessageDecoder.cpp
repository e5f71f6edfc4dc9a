#include "message/IdMessageDecoder.h"

#include "message/ByteStrings.h"
#include "message/IdCoderBinHex4.h"
#include "message/IdCoderMIME.h"
#include "message/IdCoderQuotedPrintable.h"
#include "message/IdMessageClient.h"
#include "message/IdMessageDecoderUUE.h"

namespace velmorant {

namespace {

bool IsBoundaryLine(std::string_view line, const std::string& boundary, bool closing) {
    const std::size_t size = boundary.size() + (closing ? 4 : 2);
    if (line.size() != size || line[0] != '-' || line[1] != '-')
        return false;
    if (closing && (line[size - 2] != '-' || line[size - 1] != '-'))
        return false;
    return SameText(line.substr(2, boundary.size()), boundary);
}

bool IsBase64OrQuotedPrintable(const std::string& transfer) {
    return SameText(transfer, "base64") || SameText(transfer, "quoted-printable");
}

// Holds back a line break that ends a write until more content follows: the break before a
// delimiter line belongs to the delimiter, not to the attachment.
class LineBreakHoldingSink : public TIdByteSink {
public:
    explicit LineBreakHoldingSink(TIdByteSink& target) : target(target) {}

    void Write(const char* data, std::size_t size) override {
        if (size == 0)
            return;
        if (held) {
            target.Write("\r\n", 2);
            held = false;
        }
        if (size >= 2 && data[size - 2] == '\r' && data[size - 1] == '\n') {
            held = true;
            size -= 2;
        }
        if (size > 0)
            target.Write(data, size);
    }
    void Flush() {
        if (held)
            target.Write("\r\n", 2);
        held = false;
    }
    void Drop() { held = false; }

private:
    TIdByteSink& target;
    bool held = false;
};

} // namespace

std::vector<std::string> SplitTextLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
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

TIdMessageDecoder::TIdMessageDecoder(TIdMessage& message, TIdIOHandler& source)
    : message(message), source(source) {
    PartHeaders.NameSeparator = "=";
    PartHeaders.JoinContinuations = false;
    PartHeaders.WrapValues = false;
}

void TIdMessageDecoder::DecideKind(const std::string& contentType,
                                   const std::string& contentDisposition) {
    const std::size_t semicolon = contentDisposition.find(';');
    const std::string disposition = contentDisposition.substr(0, semicolon);
    const std::string params =
        semicolon == std::string::npos ? std::string() : contentDisposition.substr(semicolon + 1);
    std::string name = AttachmentNameFrom(contentType, params);
    if (SameText(disposition, "attachment") || !name.empty()) {
        FoundKind = mcptAttachment;
        AttachmentName = std::move(name);
    } else if (StartsWithText(contentType, "text/") || StartsWithText(contentType, "multipart/")) {
        FoundKind = mcptText;
    } else {
        FoundKind = mcptAttachment;
    }
}

TIdMessageDecoderMIME::TIdMessageDecoderMIME(TIdMessage& message, TIdIOHandler& source)
    : TIdMessageDecoder(message, source), Boundary(message.BoundaryStack().CurrentBoundary()) {
    const std::string& transfer = message.ContentTransferEncoding;
    WholeBodyEncoded = !transfer.empty() && !SameText(transfer, "7bit") &&
                       !SameText(transfer, "8bit") && !SameText(transfer, "binary");
}

void TIdMessageDecoderMIME::AddHeaderLine(std::string_view line) {
    std::string entry;
    entry.reserve(line.size());
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) {
        entry.assign(line);
    } else {
        entry.append(line.substr(0, colon));
        entry += '=';
        entry.append(line.substr(colon + 2));
    }
    // " =" becomes "=".
    const std::size_t blank = entry.find(" =");
    if (blank != std::string::npos)
        entry.erase(blank, 1);
    PartHeaders.Add(entry);
}

void TIdMessageDecoderMIME::ReadPartHeader() {
    if (WholeBodyEncoded) {
        DecideKind(message.ContentType, message.ContentDisposition);
        return;
    }
    for (;;) {
        // Part header lines may be of any length.
        std::string_view line = source.ReceiveLineView("\n", IdTimeoutDefault, 0);
        if (line == ".") {
            FoundKind = mcptUnknown;
            return;
        }
        if (line.empty())
            break;
        if (line[0] != ' ' && line[0] != '\t') {
            AddHeaderLine(line);
        } else if (PartHeaders.Count() == 0) {
            AddHeaderLine(line.substr(1));
        } else {
            std::string& last = PartHeaders[PartHeaders.Count() - 1];
            last += ' ';
            last.append(line.substr(1));
        }
    }
    const std::string contentType = PartHeaders.GetValue("Content-Type");
    if (StartsWithText(contentType, "multipart/")) {
        const std::string boundary = BoundaryOf(contentType);
        const int parent = message.Parts().Count();
        if (boundary.empty()) {
            message.BoundaryStack().PushBoundary(Boundary, parent);
        } else {
            message.BoundaryStack().PushBoundary(boundary, parent);
            Boundary = boundary;
        }
    }
    DecideKind(contentType, PartHeaders.GetValue("Content-Disposition"));
}

void TIdMessageDecoderMIME::ReadPartBody(TIdByteSink& destination,
                                         std::unique_ptr<TIdMessageDecoder>& next,
                                         bool& endOfLetter) {
    next.reset();
    endOfLetter = false;
    std::string transfer;
    if (WholeBodyEncoded) {
        transfer = message.ContentTransferEncoding;
    } else {
        transfer = PartHeaders.GetValue("Content-Transfer-Encoding");
        if (transfer.empty() &&
            StartsWithText(PartHeaders.GetValue("Content-Type"), "application/mac-binhex40"))
            transfer = "binhex40";
    }
    enum class Codec { None, Base64, QuotedPrintable, BinHex };
    Codec codec = Codec::None;
    std::unique_ptr<TIdDecoder> decoder;
    if (SameText(transfer, "base64")) {
        codec = Codec::Base64;
        decoder = std::make_unique<TIdDecoderMIME>();
    } else if (SameText(transfer, "quoted-printable")) {
        codec = Codec::QuotedPrintable;
        decoder = std::make_unique<TIdDecoderQuotedPrintable>();
    } else if (SameText(transfer, "binhex40")) {
        codec = Codec::BinHex;
        decoder = std::make_unique<TIdDecoderBinHex4>();
    }
    const bool raw = SameText(transfer, "binary");
    const bool holdLineBreak = FoundKind == mcptAttachment && !Boundary.empty() && !raw &&
                               (codec == Codec::None || codec == Codec::QuotedPrintable);
    LineBreakHoldingSink holder(destination);
    TIdByteSink& sink = holdLineBreak ? static_cast<TIdByteSink&>(holder) : destination;
    if (decoder)
        decoder->StartDecoding(sink);

    const std::string_view terminator = raw ? "\r\n" : "\n";
    std::string scratch;
    std::string first;
    bool collected = false;
    bool firstRawLine = true;
    auto withLineBreak = [&scratch](std::string_view line) -> std::string_view {
        scratch.assign(line);
        scratch += "\r\n";
        return scratch;
    };
    for (;;) {
        std::string_view line;
        if (FirstLine) {
            first = std::move(*FirstLine);
            FirstLine.reset();
            line = first;
        } else {
            line = source.ReceiveLineView(terminator, IdTimeoutDefault, 0);
        }
        if (line == ".") {
            endOfLetter = true;
            holder.Flush();
            break;
        }
        if (Boundary.empty()) {
            if (codec == Codec::QuotedPrintable) {
                decoder->DecodeText(withLineBreak(line));
            } else if (codec == Codec::None) {
                if (!line.empty() && line[0] == '.')
                    line.remove_prefix(1);
                std::string_view bytes = withLineBreak(line);
                sink.Write(bytes.data(), bytes.size());
            } else if (!line.empty()) {
                decoder->DecodeText(line);
                collected = true;
            }
            continue;
        }
        if (IsBoundaryLine(line, Boundary, false)) {
            holder.Drop();
            next = std::make_unique<TIdMessageDecoderMIME>(message, source);
            break;
        }
        if (IsBoundaryLine(line, Boundary, true)) {
            holder.Drop();
            message.BoundaryStack().PopBoundary();
            break;
        }
        switch (codec) {
        case Codec::QuotedPrintable:
            decoder->DecodeText(withLineBreak(line));
            break;
        case Codec::BinHex:
            decoder->DecodeText(line);
            collected = true;
            break;
        case Codec::Base64:
            if (!line.empty())
                decoder->DecodeText(line);
            break;
        case Codec::None:
            if (!line.empty() && line[0] == '.')
                line.remove_prefix(1);
            if (!raw) {
                std::string_view bytes = withLineBreak(line);
                sink.Write(bytes.data(), bytes.size());
            } else {
                if (!firstRawLine)
                    sink.Write("\r\n", 2);
                sink.Write(line.data(), line.size());
                firstRawLine = false;
            }
            break;
        }
    }
    if (decoder && (codec != Codec::BinHex || collected))
        decoder->FinishDecoding();
}

TIdMessageDecoderUUEPart::TIdMessageDecoderUUEPart(TIdMessage& message, TIdIOHandler& source,
                                                   std::string name)
    : TIdMessageDecoder(message, source) {
    FoundKind = mcptAttachment;
    AttachmentName = std::move(name);
}

void TIdMessageDecoderUUEPart::ReadPartHeader() {
    firstLine = std::string(source.ReceiveLineView("\n", IdTimeoutDefault, 0));
    if (firstLine.empty() || firstLine == ".")
        return;
    const char first = firstLine[0];
    if (!((first >= ' ' && first <= 'U') || first == 'h'))
        throw EIdException("Unrecognized UUE encoding scheme.");
}

void TIdMessageDecoderUUEPart::ReadPartBody(TIdByteSink& destination,
                                            std::unique_ptr<TIdMessageDecoder>& next,
                                            bool& endOfLetter) {
    next.reset();
    TIdMessageDecoderUUE block(AttachmentName);
    bool firstTaken = false;
    endOfLetter = block.ReadBody(
        [&]() -> std::string {
            if (!firstTaken) {
                firstTaken = true;
                return std::move(firstLine);
            }
            return std::string(source.ReceiveLineView("\n", IdTimeoutDefault, 0));
        },
        destination);
    contentTransfer = block.ContentTransfer;
}

std::unique_ptr<TIdMessageDecoder> RecognizePartStart(TIdMessage& message, TIdIOHandler& source,
                                                      std::string_view line) {
    const std::string& boundary = message.BoundaryStack().CurrentBoundary();
    if (!boundary.empty()) {
        if (IsBoundaryLine(line, boundary, false))
            return std::make_unique<TIdMessageDecoderMIME>(message, source);
        if (IsBase64OrQuotedPrintable(message.ContentTransferEncoding)) {
            auto decoder = std::make_unique<TIdMessageDecoderMIME>(message, source);
            decoder->FirstLine = std::string(line);
            return decoder;
        }
    }
    if (line.size() >= 10 && StartsWithText(line, "begin ")) {
        if (auto name = TIdMessageDecoderInfoUUE::CheckForStart(std::string(line)))
            return std::make_unique<TIdMessageDecoderUUEPart>(message, source, std::move(*name));
    }
    return nullptr;
}

} // namespace velmorant
