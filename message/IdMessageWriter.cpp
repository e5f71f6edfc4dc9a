// The message writer: a message object into the lines of a letter.

#include "message/IdMessageWriter.h"

#include "base/ScopeGuard.h"
#include "message/ByteStrings.h"
#include "message/EncodedWords.h"
#include "message/HeaderParameters.h"
#include "message/IdCoderBinHex4.h"
#include "message/IdCoderQuotedPrintable.h"
#include "message/IdMessageCoder.h"
#include "message/JapaneseText.h"

#include <iterator>
#include <sstream>

namespace velmorant {

namespace {

// Writes encoded content into the line sink as it comes.
class TextSink : public TIdByteSink {
public:
    explicit TextSink(TIdLineSink& io) : io(io) {}

    void Write(const char* data, std::size_t size) override {
        if (size > 0)
            io.WriteText(std::string_view(data, size));
    }

private:
    // Held by reference, so the line sink must outlive this object. The encoders know only byte
    // sinks, and this adapter is how their output reaches the letter.
    TIdLineSink& io;
};

// Tells whether the body counts as absent: no lines at all, or lines such as "" and " \t" made of
// blanks alone. BuildHeader uses it to pick the single part form and WriteMimeBody to decide what
// stands before the first part.
bool IsBlankBody(const std::vector<std::string>& body) {
    for (const std::string& line : body) {
        for (char c : line) {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                return false;
        }
    }
    return true;
}

// Joins lines for encoders that take one run of bytes. Each line gets CR LF, the last one too, so
// "a" and "b" give "a\r\nb\r\n"; an empty list gives "".
std::string BodyText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Items joined by ","; an item with a blank, a comma or a double quote is quoted.
std::string CommaText(const std::vector<std::string>& items) {
    // A quote inside a quoted item is doubled: the items a, b c and d"e come out as a,"b
    // c","d""e".
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty())
            text += ',';
        if (item.find_first_of(" ,\"") == std::string::npos) {
            text += item;
            continue;
        }
        text += '"';
        for (char c : item) {
            text += c;
            if (c == '"')
                text += '"';
        }
        text += '"';
    }
    return text;
}

// A file name inside a quoted header parameter: no line breaks and no quote can end it early.
std::string HeaderFileName(const std::string& attachmentName) {
    // Both kinds of slash count as folder separators, whichever comes last, so dir\sub/my"file.txt
    // is sent as my_file.txt. A name that ends in a slash leaves "".
    const std::size_t folder = attachmentName.find_last_of("/\\");
    std::string name =
        folder == std::string::npos ? attachmentName : attachmentName.substr(folder + 1);
    for (char& c : name) {
        if (c == '\r' || c == '\n' || c == '"')
            c = '_';
    }
    return name;
}

// Copies content that has no transfer encoding line by line: CR LF, LF or CR ends a line, each
// line goes out with CR LF, and a last line without a break stays so.
void CopyContentLines(std::istream& source, TIdLineSink& io) {
    std::string line;
    // Kept outside the read loop because a CR can be the last byte of one chunk and its LF the
    // first of the next; the pair must still count as one line break.
    bool pendingCR = false;
    char chunk[65536];
    auto endLine = [&] {
        io.WriteLine(line);
        line.clear();
    };
    // The last read usually comes up short and puts the stream in a failed state, but gcount still
    // tells how many bytes arrived. They are handled before the condition is tested again, so the
    // tail is not lost.
    while (source) {
        source.read(chunk, sizeof chunk);
        const std::streamsize got = source.gcount();
        for (std::streamsize i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (pendingCR) {
                pendingCR = false;
                if (c == '\n')
                    continue;
            }
            // A CR ends the line at once and only a directly following LF is swallowed. "a\r\n\rb"
            // therefore gives the lines "a" and "", then "b" without a break.
            if (c == '\r') {
                endLine();
                pendingCR = true;
            } else if (c == '\n') {
                endLine();
            } else {
                line += c;
            }
        }
    }
    // Content that ended with a line break leaves nothing here, so no extra empty line is added.
    if (!line.empty())
        io.WriteText(line);
}

} // namespace

// The callback is optional; calling an empty std::function would throw, hence the test.
void TIdMessageWriter::WriteStatus(const std::string& status) {
    if (OnWriteStatus)
        OnWriteStatus(status);
}

// Settles the choices that depend on each other first (encoding, transfer encodings, content type,
// charset), then builds the header from them. The choices are stored in the message because
// WriteMessageBody reads them again, so this has to run before the body is written for the two to
// fit together.
void TIdMessageWriter::BuildHeader(TIdMessage& message) {
    TIdMessageParts& parts = message.Parts();
    parts.CountParts();
    // Only an undecided encoding is settled here: MIME when there are parts, plain text otherwise.
    // An encoding already chosen is kept.
    if (message.Encoding() == meDefault)
        message.SetEncoding(parts.Count() > 0 ? meMIME : mePlainText);
    const bool mime = message.Encoding() == meMIME;
    for (int i = 0; i < parts.Count(); ++i) {
        std::string& transfer = parts[i].ContentTransfer;
        // An empty transfer encoding is left for the body writers, which choose a default by the
        // kind of part.
        if (transfer.empty())
            continue;
        // A transfer encoding that does not fit the letter's format is replaced, which matters
        // when a message changes format. "UUE" in a MIME letter becomes "base64", and "base64" in
        // a plain one becomes "UUE".
        if (mime) {
            if (!SameText(transfer, "7bit") && !SameText(transfer, "8bit") &&
                !SameText(transfer, "binary") && !SameText(transfer, "base64") &&
                !SameText(transfer, "quoted-printable") && !SameText(transfer, "binhex40"))
                transfer = "base64";
        } else if (!SameText(transfer, "UUE") && !SameText(transfer, "XXE")) {
            transfer = "UUE";
        }
    }
    std::string& ownTransfer = message.ContentTransferEncoding;
    // In a letter with parts the encoding is done part by part, so the letter itself may only name
    // an encoding that leaves bytes as they are. Clearing base64 or quoted-printable here also
    // keeps WriteMessageBody from raising its error about parts.
    if (parts.Count() > 0 && !ownTransfer.empty() && !SameText(ownTransfer, "7bit") &&
        !SameText(ownTransfer, "binary") && !SameText(ownTransfer, "8bit"))
        ownTransfer.clear();
    std::string boundary;
    if (mime) {
        // WriteMimeBody asks boundaries_ again for the string it puts between the parts. Both must
        // get the same one, or a reader of the letter finds none of the parts the header
        // announces.
        boundary = boundaries_->Boundary();
        if (message.ContentType.empty()) {
            const int texts = parts.CountOfTextParts();
            const int attachments = parts.CountOfAttachments();
            // Two texts without attachments are taken as versions of the same content and give
            // multipart/alternative; two texts and one attachment give multipart/mixed, as does a
            // lone attachment.
            if (texts < 2)
                message.ContentType = attachments == 0 ? "text/plain" : "multipart/mixed";
            else
                message.ContentType =
                    attachments == 0 ? "multipart/alternative" : "multipart/mixed";
        }
    }
    TTransfer mode;
    char letter;
    std::string charset;
    message.ChooseHeaderCharset(mode, letter, charset);

    TIdHeaderList& header = message.LastGeneratedHeaders;
    // Works on a copy, so HeaderLines stays as it was, while fields not set below carry over into
    // the new header.
    header = message.HeaderLines;
    header.SetValue("From",
                    EncodeAddressesForHeader(message.FromList, letter, mode, true, charset));
    header.SetValue("Subject", EncodeWords(message.Subject, "", letter, mode, charset));
    header.SetValue("To",
                    EncodeAddressesForHeader(message.Recipients, letter, mode, false, charset));
    header.SetValue("Cc", EncodeAddressesForHeader(message.CCList, letter, mode, false, charset));
    // The Bcc recipients get the letter without being named in it.
    header.SetValue("Bcc", "");
    header.SetValue("Newsgroups", CommaText(message.NewsGroups));
    if (!mime) {
        header.SetValue("Content-Transfer-Encoding", message.ContentTransferEncoding);
        header.SetValue("Content-Type", message.ContentType);
    } else if (parts.Count() == 1 && IsBlankBody(message.Body)) {
        // The part's own header lines follow in the body and complete the header.
        message.SinglePartBody = true;
        header.SetValue("MIME-Version", "1.0");
    } else {
        // The flag lives in the message, so it is reset here: left over from an earlier write, it
        // would make WriteMimeBody leave out the empty line and the boundaries.
        message.SinglePartBody = false;
        header.SetValue("Content-Type", message.ContentType);
        if (!message.CharSet.empty())
            header.SetValue("Content-Type",
                            message.ContentType + ";\r\n\tcharset=\"" + message.CharSet + "\"");
        // Reads the value back because the charset may or may not have been added above; the
        // boundary has to follow either form.
        if (parts.Count() > 0)
            header.SetValue("Content-Type",
                            header.GetValue("Content-Type") + "; boundary=\"" + boundary + "\"");
        header.SetValue("MIME-Version", "1.0");
        header.SetValue("Content-Transfer-Encoding", message.ContentTransferEncoding);
    }
    header.SetValue("Sender", message.Sender.Text());
    header.SetValue("Reply-To",
                    EncodeAddressesForHeader(message.ReplyTo, letter, mode, false, charset));
    header.SetValue("Organization", EncodeWords(message.Organization, "", letter, mode, charset));
    header.SetValue("Disposition-Notification-To",
                    EncodeAddressForHeader(message.ReceiptRecipient, letter, mode, false, charset));
    header.SetValue("References", message.References);
    // A Date of 0 stands for no date. The current time then goes into the header only;
    // message.Date stays 0, so a later write gets a new time.
    header.SetValue("Date", InternetDate(message.Date == 0 ? LocalNow() : message.Date));
    // The header number is the enumerator's value plus one, so value 1 is written as "2".
    if (message.Priority != mpNormal)
        header.SetValue("X-Priority", std::to_string(static_cast<int>(message.Priority) + 1));
    else
        header.SetValue("X-Priority", "");
    for (const std::string& line : message.ExtraHeaders.Lines())
        header.Add(line);
    const std::string inReplyTo = message.InReplyTo();
    if (!inReplyTo.empty()) {
        header.SetValue("In-Reply-To", inReplyTo);
    } else {
        // Looked up after ExtraHeaders are added, so a Message-ID from there can be found as well
        // as one carried over from HeaderLines.
        const std::string readId = header.GetValue("Message-ID");
        if (!readId.empty())
            header.SetValue("In-Reply-To", readId);
    }
}

// Writes no empty line after the header. The body writer does that, because in a single part
// letter the part's own header lines must still join this header.
void TIdMessageWriter::WriteMessageHeader(TIdLineSink& io, TIdMessage& message) {
    BuildHeader(message);
    io.WriteLines(message.LastGeneratedHeaders.Lines());
}

void TIdMessageWriter::WriteMessage(TIdLineSink& io, TIdMessage& message, bool headerOnly) {
    // Without NoEncode the header is rebuilt first and the body then follows the choices made
    // there. With headerOnly the output stops after the last header line, with no empty line.
    if (!message.NoEncode) {
        WriteMessageHeader(io, message);
        if (!headerOnly)
            WriteMessageBody(io, message);
        return;
    }
    TIdWorkScope work(io, wmWrite);
    io.WriteLines(message.HeaderLines.Lines());
    // The stored form bypasses the body writers, so the empty line that ends the header is written
    // here, even with headerOnly.
    io.WriteLine("");
    if (!headerOnly)
        io.WriteLines(message.Body);
    work.Finish();
}

void TIdMessageWriter::WriteBodyText(TIdLineSink& io, TIdMessage& message) {
    for (const std::string& line : message.Body)
        io.WriteLine(line);
}

// Writes the part's header lines, the empty line and the content. Defaults and corrections are
// stored in the part itself, so they remain after the write. In a single part letter these header
// lines complete the letter's own header.
void TIdMessageWriter::WriteTextPart(TIdLineSink& io, TIdText& part, TTransfer mode) {
    if (part.ContentType.empty())
        part.ContentType = "text/plain";
    if (part.ContentTransfer.empty())
        part.ContentTransfer = "quoted-printable";
    // With a CharSet set, a charset parameter inside ContentType is removed first, so the header
    // never names two.
    if (part.CharSet.empty())
        io.WriteLine("Content-Type: " + part.ContentType);
    else
        io.WriteLine("Content-Type: " + WithoutParam(part.ContentType, "charset") +
                     " ; charset=\"" + part.CharSet + "\"");
    // Both flags stay right after the change below, since that happens only when neither is set.
    // Text with eight-bit characters marked "7bit" goes out as "8bit", so the header matches the
    // bytes that follow.
    const bool quotedPrintable = SameText(part.ContentTransfer, "quoted-printable");
    const bool base64 = SameText(part.ContentTransfer, "base64");
    if (!quotedPrintable && !base64 && part.HasEightBitText())
        part.ContentTransfer = "8bit";
    io.WriteLine("Content-Transfer-Encoding: " + part.ContentTransfer);
    const std::string id = part.ContentID();
    if (!id.empty())
        io.WriteLine("Content-ID: " + id);
    io.WriteLines(part.ExtraHeaders.Lines());
    io.WriteLine("");
    if (quotedPrintable) {
        TIdEncoderQuotedPrintable encoder;
        for (const std::string& line : part.Lines) {
            // The conversion to JIS comes before the encoding, as it works on the characters' own
            // bytes and not on their escaped form.
            const std::string text =
                (mode == TTransfer::iso2022jp ? ShiftJisToJis(line) : line) + "\r\n";
            io.WriteText(EncodeToString(encoder, text));
        }
    } else if (base64) {
        // Base64 packs three bytes at a time across line breaks, so the lines are joined first.
        // "ab" and "c" become the seven bytes "ab\r\nc\r\n" and are encoded as one run.
        std::istringstream text(BodyText(part.Lines));
        TextSink sink(io);
        TIdMessageEncoderMIME().EncodeContent(text, sink);
    } else {
        for (const std::string& line : part.Lines)
            io.WriteLine(line);
    }
}

void TIdMessageWriter::WriteAttachment(TIdLineSink& io, TIdAttachment& attachment) {
    // The transfer encoding is settled first because the default content type below depends on it:
    // base64 gives application/octet-stream, another encoding text/plain.
    if (attachment.ContentTransfer.empty())
        attachment.ContentTransfer = "base64";
    if (attachment.Disposition().empty())
        attachment.SetDisposition("attachment");
    if (attachment.ContentType.empty())
        attachment.ContentType = SameText(attachment.ContentTransfer, "base64")
                                     ? "application/octet-stream"
                                     : "text/plain";
    const std::string name = HeaderFileName(attachment.AttachmentName);
    const std::string charset =
        attachment.CharSet.empty() ? std::string() : "; charset=\"" + attachment.CharSet + "\"";
    const bool binHex = SameText(attachment.ContentTransfer, "binhex40");
    // BinHex is announced by the content type alone, which replaces the attachment's own; this
    // branch writes neither a transfer encoding nor a disposition.
    if (binHex) {
        attachment.ContentType = "application/mac-binhex40";
        io.WriteLine("Content-Type: " + attachment.ContentType + charset + ";");
        io.WriteLine("        name=\"" + name + "\"");
    } else {
        const std::string type = attachment.CharSet.empty()
                                     ? attachment.ContentType
                                     : WithoutParam(attachment.ContentType, "charset");
        // The closing ";" and the blanks that open the next line make both lines one folded header
        // field. Without the blanks, name= would be read as a new header line.
        io.WriteLine("Content-Type: " + type + charset + ";");
        io.WriteLine("        name=\"" + name + "\"");
        io.WriteLine("Content-Transfer-Encoding: " + attachment.ContentTransfer);
        io.WriteLine("Content-Disposition: " + attachment.Disposition() + ";");
        io.WriteLine("        filename=\"" + name + "\"");
    }
    const std::string id = attachment.ContentID();
    if (!id.empty())
        io.WriteLine("Content-ID: " + id);
    io.WriteLines(attachment.ExtraHeaders.Lines());
    io.WriteLine("");

    // Set up before the content is opened, so it is closed on every way out, including a failure
    // in the encoder or the sink.
    const OnScopeExit closeContent([&attachment] { attachment.CloseContent(); });
    std::istream& content = attachment.OpenContent();
    TextSink sink(io);
    if (SameText(attachment.ContentTransfer, "base64")) {
        TIdMessageEncoderMIME().EncodeContent(content, sink);
    } else if (SameText(attachment.ContentTransfer, "quoted-printable")) {
        TIdMessageEncoderQuotedPrintable().EncodeContent(content, sink);
    } else if (binHex) {
        // BinHex needs the whole content for its header and checksums.
        const std::string bytes((std::istreambuf_iterator<char>(content)),
                                std::istreambuf_iterator<char>());
        TIdEncoderBinHex4 encoder;
        encoder.FileName = attachment.AttachmentName;
        std::string text;
        encoder.Encode(bytes, text);
        sink.Write(text.data(), text.size());
    } else {
        // What is left, such as 7bit, 8bit or binary, is sent unencoded; only its line breaks are
        // brought to CR LF.
        CopyContentLines(content, io);
    }
}

// Writes one of three forms: the body encoded as a whole, plain text followed by its attachments,
// or the MIME structure. Each begins with the empty line that ends the header, except a single
// part letter, where the part's header lines come first. Encoding and SinglePartBody must already
// be set, as BuildHeader does.
void TIdMessageWriter::WriteMessageBody(TIdLineSink& io, TIdMessage& message) {
    TTransfer mode;
    char letter;
    std::string charset;
    // Only mode is used here; it tells whether text must be converted to JIS before it is sent.
    message.ChooseHeaderCharset(mode, letter, charset);
    TIdMessageParts& parts = message.Parts();
    parts.CountParts();

    TIdWorkScope work(io, wmWrite);
    // Lines collect into transport writes of SendBufferSize instead of one write each.
    const bool ownBuffer = !io.WriteBufferOpen();
    // A buffer the caller has already opened is used as it is and left open; this method closes
    // only one it opened itself.
    if (ownBuffer)
        io.OpenWriteBuffer(io.SendBufferSize());
    {
        // What was written before a failure still goes out, as it would unbuffered; a failure
        // of that send gives way to the first one.
        const OnScopeFailure sendWhatWasWritten([&io, ownBuffer] {
            if (!ownBuffer)
                return;
            try {
                io.CloseWriteBuffer();
            } catch (const std::exception&) {
            }
        });
        const std::string& ownTransfer = message.ContentTransferEncoding;
        // A single part letter skips this branch, since its part carries and applies its own
        // transfer encoding.
        if (!message.SinglePartBody &&
            (SameText(ownTransfer, "base64") || SameText(ownTransfer, "quoted-printable"))) {
            // BuildHeader clears such an encoding when there are parts, so this is met when the
            // body is written without it or the message was changed afterwards.
            if (parts.Count() > 0)
                throw EIdException("Message parts cannot be used in a message which has a "
                                   "ContentTransferEncoding value.");
            io.WriteLine("");
            std::istringstream text(BodyText(message.Body));
            TextSink sink(io);
            if (SameText(ownTransfer, "base64"))
                TIdMessageEncoderMIME().EncodeContent(text, sink);
            else
                TIdMessageEncoderQuotedPrintable().EncodeContent(text, sink);
        } else if (message.Encoding() != meMIME) {
            io.WriteLine("");
            if (mode == TTransfer::iso2022jp) {
                for (const std::string& line : message.Body)
                    io.WriteLine(ShiftJisToJis(line));
            } else {
                WriteBodyText(io, message);
            }
            io.WriteLine("");
            for (int i = 0; i < parts.Count(); ++i) {
                TIdMessagePart& part = parts[i];
                if (part.PartKind() == pkText) {
                    WriteStatus("Encoding text");
                    io.WriteLine("");
                    io.WriteLine("------- Start of text attachment -------");
                    WriteTextPart(io, static_cast<TIdText&>(part), mode);
                    io.WriteLine("------- End of text attachment -------");
                } else {
                    WriteStatus("Encoding attachment");
                    auto& attachment = static_cast<TIdAttachment&>(part);
                    // Reached by attachments that BuildHeader left without an encoding. The
                    // message's preference counts only if it is exactly "UUE" or "XXE"; another
                    // value falls back to UUE.
                    if (attachment.ContentTransfer.empty()) {
                        const std::string& preferred = message.AttachmentEncoding();
                        attachment.ContentTransfer =
                            (preferred == "UUE" || preferred == "XXE") ? preferred : "UUE";
                    }
                    std::unique_ptr<TIdMessageEncoder> encoder =
                        SameText(attachment.ContentTransfer, "XXE")
                            ? std::unique_ptr<TIdMessageEncoder>(new TIdMessageEncoderXXE)
                            : std::unique_ptr<TIdMessageEncoder>(new TIdMessageEncoderUUE);
                    encoder->Filename = attachment.AttachmentName;
                    // Belongs to one turn of the loop, so each attachment is closed before the
                    // next is opened.
                    const OnScopeExit closeContent([&attachment] { attachment.CloseContent(); });
                    TextSink sink(io);
                    encoder->EncodeContent(attachment.OpenContent(), sink);
                }
                io.WriteLine("");
            }
        } else {
            WriteMimeBody(io, message, mode);
        }
    }
    // Stands outside the block so that the failure guard is already gone: if this last send fails,
    // the guard does not close the buffer a second time.
    if (ownBuffer)
        io.CloseWriteBuffer();
    work.Finish();
}

// Writes the flat list of parts as a tree. ParentPart holds the index of the multipart a part
// belongs to, and the stack holds the levels now open, each with its boundary and that index. The
// variable boundary follows the top of the stack.
void TIdMessageWriter::WriteMimeBody(TIdLineSink& io, TIdMessage& message, TTransfer mode) {
    TIdMessageParts& parts = message.Parts();
    TIdMIMEBoundary& stack = message.BoundaryStack();
    // Boundaries left from reading the message are not this letter's.
    stack.Clear();
    TIdText* madeFromBody = nullptr;
    std::string boundary;
    if (!message.SinglePartBody) {
        io.WriteLine("");
        // The lines before the first boundary are shown only by mail programs that do not know
        // MIME, so a blank body is replaced by a short notice there.
        if (IsBlankBody(message.Body)) {
            if (parts.Count() > 0)
                io.WriteLine("This is a multi-part message in MIME format");
        } else if (message.ConvertPreamble && parts.CountOfTextParts() == 0) {
            // With attachments but no text part, the body would stand before the first boundary,
            // where MIME readers ignore it. It is made a text part instead, so that it is shown.
            if (parts.Count() > 0) {
                madeFromBody = &parts.Add<TIdText>(&message.Body);
                madeFromBody->ContentType = "text/plain";
                madeFromBody->ContentTransfer = "7bit";
                io.WriteLine("This is a multi-part message in MIME format");
            } else {
                WriteBodyText(io, message);
            }
        } else {
            WriteBodyText(io, message);
        }
        io.WriteLine("");
        boundary = boundaries_->Boundary();
        // The index -1 marks the letter's own level, which belongs to no part in the list.
        stack.PushBoundary(boundary, -1);
    }
    // The part made from the body was added to the list last but is written first, ahead of the
    // attachments.
    if (madeFromBody != nullptr) {
        io.WriteLine("--" + boundary);
        WriteStatus("Encoding text");
        WriteTextPart(io, *madeFromBody, mode);
        io.WriteLine("");
    }
    // Leaves out the part made from the body, which was written above; this relies on it being the
    // last in the list.
    const int count = parts.Count() - (madeFromBody != nullptr ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        TIdMessagePart& part = parts[i];
        // A multipart entry has no content of its own: it writes a header and opens a level for
        // the parts that name its index. Its boundary is the current one with a character added,
        // so the levels can be told apart.
        if (StartsWithText(part.ContentType, "multipart/")) {
            io.WriteLine("--" + boundary);
            boundary += boundaries_->NextCharacter();
            stack.PushBoundary(boundary, i);
            io.WriteLine("Content-Type: " + part.ContentType + ";");
            io.WriteLine("        boundary=\"" + boundary + "\"");
            io.WriteLine("");
            continue;
        }
        // For a multipart/alternative at index 0, two texts with parent 0 and an attachment with
        // parent -1, the boundaries run: B opens the container, B1 each text, B1 is closed before
        // the attachment, and B follows again (1 standing for the added character).
        if (!message.SinglePartBody) {
            // Close the inner levels this part is not in; the letter's own level stays open.
            while (stack.Count() > 1 && part.ParentPart != stack.CurrentParent()) {
                io.WriteLine("--" + boundary + "--");
                io.WriteLine("");
                stack.PopBoundary();
                boundary = stack.CurrentBoundary();
            }
            io.WriteLine("--" + boundary);
        }
        if (part.PartKind() == pkText) {
            WriteStatus("Encoding text");
            WriteTextPart(io, static_cast<TIdText&>(part), mode);
        } else {
            WriteStatus("Encoding attachment");
            WriteAttachment(io, static_cast<TIdAttachment&>(part));
        }
        io.WriteLine("");
    }
    // Closes the levels still open, innermost first, as nested multiparts must end. Without parts
    // no boundary was announced in the header, so none is written here.
    if (parts.Count() > 0) {
        while (stack.Count() > 0) {
            io.WriteLine("--" + stack.CurrentBoundary() + "--");
            io.WriteLine("");
            stack.PopBoundary();
        }
    }
}

} // namespace velmorant
