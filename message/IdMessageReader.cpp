// The message reader: a letter's lines, read to the end of their source, into a message object.

#include "message/IdMessageReader.h"

#include "message/ByteStrings.h"
#include "message/EncodedWords.h"
#include "message/HeaderFields.h"
#include "message/HeaderParameters.h"
#include "message/IdMessageDecoder.h"
#include "text/ErrorText.h"

#include <new>
#include <optional>

namespace velmorant {

namespace {

// Takes away one empty line at most: of two at the end, one stays.
void DropLastLineIfEmpty(std::vector<std::string>& lines) {
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
}

// Failures of the connection under the letter end the reading even inside an attachment:
// dropping the attachment and reading on would take the rest of it for letter text. A line
// over the limit or exhausted memory leave the stream out of step just the same.
bool IsConnectionFailure(const TIdLineSource& source, const std::exception_ptr& failure) {
    // The source is asked first, as it knows its own failures; the types below are those that end
    // the reading whatever the source says.
    if (source.EndsReading(failure))
        return true;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const EIdMessageTooLong&) {
        return true;
    } catch (...) {
        // Anything else concerns the one attachment, so the caller may drop it and read on.
        return false;
    }
}

// Adds the bytes written to it to the letter's text, within kMaxLetterText.
class TextBudget {
public:
    // Adds before it checks, so once the limit is passed every later call throws as well.
    void Count(std::size_t bytes) {
        used_ += bytes;
        if (used_ > kMaxLetterText)
            throw EIdMessageTooLong("The letter's text is longer than " +
                                    std::to_string(kMaxLetterText >> 20) + " MiB.");
    }

private:
    std::size_t used_ = 0;
};

// Counts before it passes the bytes on, so the write that breaks the limit never reaches the
// target. Target and budget are held by reference and must outlive the sink.
class CountingSink : public TIdByteSink {
public:
    CountingSink(TIdByteSink& target, TextBudget& budget) : target(target), budget(budget) {}
    void Write(const char* data, std::size_t size) override {
        budget.Count(size);
        target.Write(data, size);
    }

private:
    TIdByteSink& target;
    TextBudget& budget;
};

// The failure as the user reads it: its explanation first when it has one.
std::string MessageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return ErrorText(error);
    } catch (...) {
        // Something thrown that is not a std::exception has no text to show.
        return std::string();
    }
}

// The addresses of a header value. A value the address rules cannot read keeps what was read of
// it (its first address) or, when that is nothing, the value itself as its one address: one
// odd header never makes a letter unreadable.
void SetAddressesOf(TIdEMailAddressList& list, const std::string& value) {
    try {
        list.SetAddressesText(value);
    } catch (const EIdEmailParseError&) {
        // Reading may have stopped half way. One entry with an address is enough to keep the list
        // as it is; otherwise the entries are cleared, so that the raw value stands alone.
        for (std::size_t i = 0; i < list.Count(); ++i) {
            if (!list[i].Address.empty())
                return;
        }
        list.Clear();
        list.Add().Address = Trim(value);
    }
}

void SetAddressOf(TIdEMailAddressItem& item, const std::string& value) {
    try {
        item.SetText(value);
    } catch (const EIdEmailParseError&) {
        // An address read before the failure is kept; the raw value fills in just when there is
        // none.
        if (item.Address.empty())
            item.Address = Trim(value);
    }
}

// Copies the entries of partHeaders whose names are not among the part's own header lines.
void AddExtraHeaders(TIdMessagePart& part, const TIdHeaderList& partHeaders) {
    part.ExtraHeaders.NameSeparator.assign(1, '=');
    for (const std::string& entry : partHeaders.Lines()) {
        const std::size_t equals = entry.find('=');
        // An entry without "=" has no name to compare and is copied as it is. The check looks at
        // HeaderLines and not at ExtraHeaders, so a name that occurs several times in partHeaders
        // keeps all its entries.
        if (equals == std::string::npos || part.HeaderLines.FindHeader(entry.substr(0, equals)) < 0)
            part.ExtraHeaders.Add(entry);
    }
}

} // namespace

// Fills the message's fields from HeaderLines, so it must run once all header lines are in. It
// also settles what ReadMessageBody goes by: the transfer encoding, the boundary stack and the
// message encoding.
void TIdMessageReader::ApplyHeaders(TIdMessage& message) {
    const TIdHeaderList& headers = message.HeaderLines;
    const std::string contentType = headers.GetValue("Content-Type");
    message.ContentType = contentType.empty() ? std::string("text/plain")
                                              : Trim(contentType.substr(0, contentType.find(';')));
    message.CharSet = UpperCharSetOf(contentType);
    message.ContentTransferEncoding = headers.GetValue("Content-Transfer-Encoding");
    message.ContentDisposition = headers.GetValue("Content-Disposition");
    message.Subject = DecodeEncodedWords(headers.GetValue("Subject"));
    SetAddressesOf(message.FromList, DecodeEncodedWords(headers.GetValue("From")));
    SetAddressesOf(message.Recipients, DecodeEncodedWords(headers.GetValue("To")));
    SetAddressesOf(message.CCList, DecodeEncodedWords(headers.GetValue("Cc")));
    SetAddressesOf(message.BccList, DecodeEncodedWords(headers.GetValue("Bcc")));
    message.SetMessageId(headers.GetValue("Message-Id"));
    message.NewsGroups = SplitCommaList(headers.GetValue("Newsgroups"));
    message.Organization = headers.GetValue("Organization");
    SetAddressOf(message.ReceiptRecipient, headers.GetValue("Disposition-Notification-To"));
    // Return-Receipt-To is the fallback when the first header is missing or leaves no text.
    if (message.ReceiptRecipient.Text().empty())
        SetAddressOf(message.ReceiptRecipient, headers.GetValue("Return-Receipt-To"));
    message.References = headers.GetValue("References");
    SetAddressesOf(message.ReplyTo, headers.GetValue("Reply-To"));
    SetAddressOf(message.Sender, headers.GetValue("Sender"));
    message.Date = InternetToLocalDate(headers.GetValue("Date"));
    const std::string priority = headers.GetValue("Priority");
    message.Priority =
        PriorityFromText(priority.empty() ? headers.GetValue("X-Priority") : priority);
    const std::string boundary = BoundaryOf(contentType);
    // The parent is -1 because the parts within this boundary belong to the letter itself, not to
    // another part.
    if (!boundary.empty())
        message.BoundaryStack().PushBoundary(boundary, -1);
    // The value of MIME-Version is not looked at; having one is enough.
    message.SetEncoding(headers.GetValue("MIME-Version").empty() ? mePlainText : meMIME);
}

// Returns false when the source ended inside the header, so there is no body to read. The fields
// are filled in either case.
bool TIdMessageReader::ReadMessageHeader(TIdLineSource& io, TIdMessage& message) {
    TIdWorkScope work(io, wmRead);
    // A line left from an earlier letter must not become the first body line of this one.
    firstBodyLine.reset();
    THeaderBudget budget;
    bool bodyFollows = false;
    while (const std::optional<std::string_view> line = budget.ReadLine(io)) {
        // An empty line is the end of the header; the end of the source shows as no line at all
        // and stops the loop instead.
        if (line->empty()) {
            bodyFollows = true;
            break;
        }
        if (!IsHeaderLine(*line)) {
            // The header ended without its empty line: this line is the body's first.
            firstBodyLine = std::string(*line);
            bodyFollows = true;
            break;
        }
        message.HeaderLines.Add(std::string(*line));
    }
    ApplyHeaders(message);
    work.Finish();
    return bodyFollows;
}

// One pass over a letter's body: the line loop and the parts it meets.
class TIdMessageReader::LetterReader {
public:
    LetterReader(TIdMessageReader& reader, TIdMessage& message, TIdLineSource& io)
        : reader(reader), message(message), io(io) {}

    // Reads until the letter ends, starting with the parts of decoder if there is one. Lines that
    // neither close a boundary nor start a part become Body text. endOfLetter is a copy here,
    // updated by ReadParts through its reference.
    void ReadLines(std::unique_ptr<TIdMessageDecoder> decoder, bool endOfLetter,
                   std::optional<std::string> firstLine = std::nullopt) {
        if (decoder)
            ReadParts(std::move(decoder), endOfLetter);
        TIdMIMEBoundary& boundaries = message.BoundaryStack();
        while (!endOfLetter) {
            std::string_view line;
            if (firstLine) {
                // line is only a view, so the text moves into a member that outlives the reset of
                // firstLine.
                held = std::move(*firstLine);
                firstLine.reset();
                line = held;
            } else {
                const std::optional<std::string_view> read = ReadWholeLine(io);
                if (!read)
                    break;
                line = *read;
            }
            if (boundaries.Count() > 0) {
                // A closing delimiter of any open level closes it and the levels inside it.
                const TBoundaryMatch match = MatchBoundary(line, boundaries);
                if (match.level >= 0 && match.closing) {
                    // With "outer" open at level 0 and "inner" at level 1, the line "--outer--"
                    // matches level 0 and so ends both, even if "--inner--" never came. The line
                    // itself does not go into Body.
                    boundaries.PopTo(match.level);
                    continue;
                }
            }
            decoder = RecognizePartStart(message, io, line);
            if (!decoder) {
                // The two extra bytes stand for the line break, so a run of empty lines reaches
                // the limit too: an empty line counts 2, one of 70 characters 72.
                textBudget.Count(line.size() + 2);
                message.Body.emplace_back(line);
                continue;
            }
            // The empty line before a part's start is taken as belonging to that start, not to the
            // text.
            DropLastLineIfEmpty(message.Body);
            ReadParts(std::move(decoder), endOfLetter);
        }
        DropLastLineIfEmpty(message.Body);
    }

    // Reads a body that is one part as a whole. No part header is read: the letter's own header
    // decides the kind, and SinglePartBody must be set before the part is read because
    // FillAttachment chooses its headers by it.
    void ReadSinglePart(std::optional<std::string> firstLine) {
        message.SinglePartBody = true;
        auto decoder = std::make_unique<TIdMessageDecoderMIME>(message, io);
        decoder->FirstLine = std::move(firstLine);
        // The whole Content-Type value: a letter that is one attachment may name it there.
        decoder->DecideKind(message.HeaderLines.GetValue("Content-Type"),
                            message.ContentDisposition);
        bool endOfLetter = false;
        const int outerParent = message.BoundaryStack().CurrentParent();
        // Each reading method takes over the decoder and returns the one for the part that
        // follows, or null. Any kind other than text is read as an attachment.
        std::unique_ptr<TIdMessageDecoder> next =
            decoder->FoundKind == mcptText
                ? ReadTextPart(std::move(decoder), true, endOfLetter, outerParent)
                : ReadAttachmentPart(std::move(decoder), endOfLetter, outerParent);
        // A boundary in the header may end the single part early; the rest of the letter is
        // still read, so that nothing of it is left on the connection.
        if (next || !endOfLetter)
            ReadLines(std::move(next), endOfLetter);
    }

private:
    // Follows the chain of parts: each one hands back the decoder of the next, until null returns
    // control to the line loop. Text between parts is therefore left to ReadLines.
    void ReadParts(std::unique_ptr<TIdMessageDecoder> decoder, bool& endOfLetter) {
        while (decoder) {
            // Taken before the part's header is read, while the reading methods take partParent
            // after it. A multipart part belongs to the parent that was current before its own
            // header.
            const int outerParent = message.BoundaryStack().CurrentParent();
            decoder->ReadPartHeader();
            switch (decoder->FoundKind) {
            case mcptUnknown:
                throw EIdMessageUnreadable("Unknown Message Part Type.");
            case mcptText:
                decoder = ReadTextPart(std::move(decoder), false, endOfLetter, outerParent);
                break;
            case mcptAttachment:
                decoder = ReadAttachmentPart(std::move(decoder), endOfLetter, outerParent);
                break;
            }
        }
    }

    // Collects the decoded text in memory, within the text budget, then makes it the Body or a new
    // TIdText. Unlike in an attachment, a failure here is not caught and ends the reading of the
    // letter.
    std::unique_ptr<TIdMessageDecoder> ReadTextPart(std::unique_ptr<TIdMessageDecoder> decoder,
                                                    bool toBody, bool& endOfLetter,
                                                    int outerParent) {
        const int partParent = message.BoundaryStack().CurrentParent();
        std::string text;
        TIdStringSink target(text);
        CountingSink sink(target, textBudget);
        std::unique_ptr<TIdMessageDecoder> next;
        decoder->ReadPartBody(sink, next, endOfLetter);
        if (toBody) {
            // Replaces whatever Body held, and no TIdText is added.
            message.Body = SplitTextLines(text);
            return next;
        }
        const TIdHeaderList& headers = decoder->PartHeaders;
        TIdText& part = message.Parts().Add<TIdText>();
        part.Lines = SplitTextLines(text);
        DropLastLineIfEmpty(part.Lines);
        const std::string contentType = headers.GetValue("Content-Type");
        // The parent is set before the type is resolved, so that parts of a multipart/digest
        // resolve to message/rfc822.
        part.ParentPart = StartsWithText(contentType, "multipart/") ? outerParent : partParent;
        part.ContentType = part.ResolveContentType(contentType);
        // The line keeps the value with its parameters, while part.ContentType holds the media
        // type alone.
        part.HeaderLines.Add("Content-Type: " + contentType);
        part.CharSet = ParamOf(contentType, "charset");
        part.ContentTransfer = headers.GetValue("Content-Transfer-Encoding");
        part.HeaderLines.Add("Content-Transfer-Encoding: " + part.ContentTransfer);
        part.SetContentID(headers.GetValue("Content-ID"));
        part.SetContentLocation(headers.GetValue("Content-Location"));
        // Comes last, because it leaves out the names already in HeaderLines; run earlier, it
        // would copy these as extra headers too.
        AddExtraHeaders(part, headers);
        return next;
    }

    // Decodes one attachment into its content file. A failure that concerns this attachment alone
    // removes it and still returns next, so the letter goes on with the following part; if next
    // was not set yet, the line loop takes over where the source stands.
    std::unique_ptr<TIdMessageDecoder>
    ReadAttachmentPart(std::unique_ptr<TIdMessageDecoder> decoder, bool& endOfLetter,
                       int outerParent) {
        const int partParent = message.BoundaryStack().CurrentParent();
        std::unique_ptr<TIdMessageDecoder> next;
        TIdAttachment* attachment = nullptr;
        // Kept for the drop notice: the decoder is gone by the time the content file is closed.
        const std::string name = decoder->AttachmentName;
        try {
            // If this throws, attachment stays null and the handler below has no part to remove.
            attachment = &message.CreateAttachmentPart(decoder->PartHeaders);
            TIdByteSink& content = attachment->CreateContentFile();
            decoder->ReadPartBody(content, next, endOfLetter);
            // Needs the decoder's headers and name, so it has to run before the decoder is
            // released.
            FillAttachment(*attachment, *decoder, partParent, outerParent);
            decoder.reset();
            attachment->FinishContentFile();
            attachment->CloseContent();
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            if (attachment != nullptr) {
                // Closed before Delete, which destroys the part and leaves the pointer dangling.
                attachment->CloseContent();
                const int index = message.Parts().IndexOf(*attachment);
                if (index >= 0)
                    message.Parts().Delete(index);
            }
            // Checked after the removal, so the message holds no half-read attachment even when
            // the failure goes on to the caller.
            if (IsConnectionFailure(io, failure))
                throw;
            if (reader.OnAttachmentDropped)
                reader.OnAttachmentDropped(name, MessageOf(failure));
        }
        return next;
    }

    void FillAttachment(TIdAttachment& attachment, const TIdMessageDecoder& decoder, int partParent,
                        int outerParent) {
        // For a single part the letter's header describes the content, as no part header was read.
        const TIdHeaderList& headers =
            message.SinglePartBody ? message.HeaderLines : decoder.PartHeaders;
        const std::string contentType = headers.GetValue("Content-Type");
        // Set before ResolveContentType, which looks at the parent when the part names no type.
        attachment.ParentPart =
            StartsWithText(contentType, "multipart/") ? outerParent : partParent;
        attachment.ContentType = attachment.ResolveContentType(contentType);
        attachment.HeaderLines.Add("Content-Type: " + contentType);
        attachment.CharSet = ParamOf(contentType, "charset");
        // What the decoder found in the content comes first, then the BinHex media type, and the
        // part's header last. For a uuencoded part no Content-Transfer-Encoding line is added to
        // HeaderLines.
        const std::string uue = decoder.UUEContentTransfer();
        if (!uue.empty()) {
            attachment.ContentTransfer = uue;
        } else if (StartsWithText(attachment.ContentType, "application/mac-binhex40")) {
            attachment.ContentTransfer = "binhex40";
            attachment.HeaderLines.Add("Content-Transfer-Encoding: binhex40");
        } else {
            attachment.ContentTransfer = headers.GetValue("Content-Transfer-Encoding");
            attachment.HeaderLines.Add("Content-Transfer-Encoding: " + attachment.ContentTransfer);
        }
        attachment.SetDisposition(headers.GetValue("Content-Disposition"));
        attachment.SetContentID(headers.GetValue("Content-ID"));
        attachment.SetContentLocation(headers.GetValue("Content-Location"));
        // A single part's other headers are already in the message's HeaderLines.
        if (!message.SinglePartBody)
            AddExtraHeaders(attachment, decoder.PartHeaders);
        attachment.AttachmentName = decoder.AttachmentName;
    }

    TIdMessageReader& reader;
    TIdMessage& message;
    TIdLineSource& io;
    // Keeps the bytes of a first line handed in, as ReadLines works on a view of them.
    std::string held;
    // One budget for the whole letter: Body lines and text parts add up in it, while attachment
    // content is not counted.
    TextBudget textBudget;
};

void TIdMessageReader::ReadMessageBody(TIdLineSource& io, TIdMessage& message) {
    std::optional<std::string> firstLine = std::move(firstBodyLine);
    // A moved-from optional still holds a value, so without the reset a second call would find an
    // emptied line here.
    firstBodyLine.reset();
    // Without decoding, the lines go into Body as they come, delimiters and encoded blocks
    // included, and no parts are made.
    if (message.NoDecode) {
        TIdWorkScope work(io, wmRead);
        if (firstLine)
            message.Body.push_back(std::move(*firstLine));
        while (const std::optional<std::string_view> line = ReadWholeLine(io))
            message.Body.emplace_back(*line);
        work.Finish();
        return;
    }
    TIdWorkScope work(io, wmRead);
    LetterReader reader(*this, message, io);
    // The line loop needs something to find line by line: boundaries in a MIME letter, or "begin"
    // blocks in a plain one. A MIME letter without a boundary, or a plain one that is base64 or
    // quoted-printable as a whole, is read as a single part.
    const bool lineLoop = (message.Encoding() == meMIME && message.BoundaryStack().Count() > 0) ||
                          (message.Encoding() == mePlainText &&
                           !SameText(message.ContentTransferEncoding, "base64") &&
                           !SameText(message.ContentTransferEncoding, "quoted-printable"));
    if (lineLoop)
        reader.ReadLines(nullptr, false, std::move(firstLine));
    else
        reader.ReadSinglePart(std::move(firstLine));
    work.Finish();
}

// The two steps share firstBodyLine: a body line met while reading the header is kept there and
// used by ReadMessageBody, so both must run on the same reader.
void TIdMessageReader::ReadMessage(TIdLineSource& source, TIdMessage& message) {
    if (ReadMessageHeader(source, message))
        ReadMessageBody(source, message);
}

} // namespace velmorant
