#pragma once

// The message reader: the lines of a letter into a message object, read from any line source to
// its end (the end of the source is the end of the letter).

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

    // Reads the header lines into message.HeaderLines up to the first empty line, fills the
    // header fields from them and tells whether the source goes on with a body (false when it
    // ended first). A line that can be no header line ends a header without its empty line and
    // is kept as the first line of the body. A header line over kMaxHeaderLine or a header over
    // kMaxHeader raises EIdMessageTooLong with the rest of the letter unread.
    bool ReadMessageHeader(TIdLineSource& source, TIdMessage& message);
    // Reads the body to the end of the source: Body, text parts and attachments in their
    // content files. Raises EIdException "Unknown Message Part Type." when the letter ends
    // inside a part header, EIdMessageTooLong past the bounds of IdMessageDecoder.h, and the
    // source's failures; a failing attachment is dropped.
    void ReadMessageBody(TIdLineSource& source, TIdMessage& message);
    // ReadMessageHeader, then ReadMessageBody when a body follows.
    void ReadMessage(TIdLineSource& source, TIdMessage& message);
    // Fills the header fields of message from its HeaderLines. An address header the address
    // rules cannot read gives what was read of it, else its text as the address.
    static void ApplyHeaders(TIdMessage& message);

private:
    class LetterReader;
    // A line that ended a header without its empty line: the first of the body.
    std::optional<std::string> firstBodyLine;
};

} // namespace velmorant
