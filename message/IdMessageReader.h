#pragma once

// The message reader: the lines of a letter (as a POP3 server sends them after TOP or RETR)
// into a message object, read from any line source.

#include "base/IdLineStream.h"
#include "message/IdMessage.h"

#include <functional>
#include <optional>
#include <string>

namespace velmorant {

class TIdMessageReader {
public:
    // Told when an attachment that failed while it was read has been dropped (the letter is read
    // on without it), with the attachment's name as the letter gives it ("" when it gives none)
    // and the failure as the user reads it (ErrorText: its explanation first when it has one).
    std::function<void(const std::string& name, const std::string& message)> OnAttachmentDropped;

    // Reads header lines into message.HeaderLines up to endLine (an empty endLine stops at the
    // first empty line or at "."), fills the header fields from them and returns the last line
    // read. A header line over kMaxHeaderLine or a header over kMaxHeader raises
    // EIdMessageTooLong with the rest of the letter unread.
    std::string ReadMessageHeader(TIdLineSource& source, TIdMessage& message,
                                  const std::string& endLine);
    // Reads the body up to and including endLine: Body, text parts and attachments in their
    // content files. Raises EIdException "Unknown Message Part Type." when the letter ends
    // inside a part header, EIdMessageTooLong past the bounds of IdMessageDecoder.h, and the
    // source's failures; a failing attachment is dropped.
    void ReadMessageBody(TIdLineSource& source, TIdMessage& message, const std::string& endLine);
    // Fills the header fields of message from its HeaderLines. An address header the address
    // rules cannot read gives what was read of it, else its text as the address.
    static void ApplyHeaders(TIdMessage& message);

private:
    class LetterReader;
    // A line that ended a header without its empty line: the first of the body.
    std::optional<std::string> firstBodyLine;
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
