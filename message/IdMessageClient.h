#pragma once

// The client side that reads letters from and writes letters to its connection: the base of
// the POP3 and SMTP clients. The reader turns the lines of a letter (as a POP3 server sends them
// after TOP or RETR) into a message; the writer turns a message into the lines of a letter (as
// an SMTP client sends them after DATA, without the final ".").

#include "message/IdMessage.h"
#include "protocol/IdExplicitTLSClient.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmorant {

class TIdMessageClient : public TIdExplicitTLSClient {
public:
    using TIdExplicitTLSClient::TIdExplicitTLSClient;

    // Told when an attachment that failed while it was read has been dropped (the letter is read
    // on without it), with the failure's message.
    std::function<void(const std::string& message)> OnAttachmentDropped;
    // Told "Encoding text" before each text and "Encoding attachment" before each attachment
    // is written.
    std::function<void(const std::string& status)> OnWriteStatus;

    // Reads header lines into message.HeaderLines up to endLine (an empty endLine stops at the
    // first empty line or at "."), fills the header fields from them and returns the last line
    // read.
    std::string ReadMessageHeader(TIdMessage& message, const std::string& endLine);
    // Reads the body up to and including endLine: Body, text parts and attachments in their
    // content files. Raises EIdException "Unknown Message Part Type." when the letter ends
    // inside a part header, and the connection's failures; a failing attachment is dropped.
    void ReadMessageBody(TIdMessage& message, const std::string& endLine);
    // Fills the header fields of message from its HeaderLines.
    static void ApplyHeaders(TIdMessage& message);

    // Writes the header and, unless headerOnly, the body (as stored with NoEncode).
    void WriteMessage(TIdMessage& message, bool headerOnly = false);
    // BuildHeader, then the lines of LastGeneratedHeaders.
    void WriteMessageHeader(TIdMessage& message);
    // The body with its MIME structure, text parts and encoded attachments. Raises EIdException
    // for parts in a letter whose own transfer encoding is base64 or quoted-printable.
    void WriteMessageBody(TIdMessage& message);
    // Fills message.LastGeneratedHeaders; may change the message's Encoding, ContentType,
    // SinglePartBody and the transfer encodings of its parts.
    void BuildHeader(TIdMessage& message);
    // Every line of Body, dot-stuffed.
    void WriteBodyText(TIdMessage& message);
    // One text part's header lines and content.
    void WriteTextPart(TIdText& part, TTransfer mode);

private:
    class LetterReader;
    // A line that ended a header without its empty line: the first of the body.
    std::optional<std::string> firstBodyLine;
    void WriteMimeBody(TIdMessage& message, TTransfer mode);
    void WriteAttachment(TIdAttachment& attachment);
    void WriteStatus(const std::string& status);
};

// The boundary parameter of a Content-Type value, upper-cased ("" when there is none).
std::string BoundaryOf(const std::string& value);
// The file name of a part from its Content-Type value and the parameters of its
// Content-Disposition: decoded, without folders, with every unusual character made "_".
std::string AttachmentNameFrom(const std::string& contentType,
                               const std::string& dispositionParams);
// The priority named by a Priority or X-Priority value.
TIdMessagePriority PriorityFromText(const std::string& text);

} // namespace velmorant
