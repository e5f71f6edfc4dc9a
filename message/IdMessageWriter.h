#pragma once

// The message writer: a message object into the lines of a letter, written to any line sink.

#include "base/IdLineStream.h"
#include "message/IdMIMEBoundary.h"
#include "message/IdMessage.h"

#include <functional>
#include <string>

namespace velmorant {

class TIdMessageWriter {
public:
    // Told "Encoding text" before each text and "Encoding attachment" before each attachment
    // is written.
    std::function<void(const std::string& status)> OnWriteStatus;

    TIdMessageWriter() = default;
    TIdMessageWriter(const TIdMessageWriter&) = delete;
    TIdMessageWriter& operator=(const TIdMessageWriter&) = delete;

    // Where the boundaries of the letters written come from: the writer's own, made from the
    // clock, unless set. The strings must outlive the writer's use of them.
    void SetBoundaryStrings(TIdMIMEBoundaryStrings& strings) { boundaries_ = &strings; }

    // Writes the header and, unless headerOnly, the body (as stored with NoEncode).
    void WriteMessage(TIdLineSink& sink, TIdMessage& message, bool headerOnly = false);
    // BuildHeader, then the lines of LastGeneratedHeaders.
    void WriteMessageHeader(TIdLineSink& sink, TIdMessage& message);
    // The body with its MIME structure, text parts and encoded attachments. Raises EIdException
    // for parts in a letter whose own transfer encoding is base64 or quoted-printable.
    void WriteMessageBody(TIdLineSink& sink, TIdMessage& message);
    // Fills message.LastGeneratedHeaders; may change the message's Encoding, ContentType,
    // SinglePartBody and the transfer encodings of its parts.
    void BuildHeader(TIdMessage& message);
    // Every line of Body.
    void WriteBodyText(TIdLineSink& sink, TIdMessage& message);
    // One text part's header lines and content.
    void WriteTextPart(TIdLineSink& sink, TIdText& part, TTransfer mode);

private:
    void WriteMimeBody(TIdLineSink& sink, TIdMessage& message, TTransfer mode);
    void WriteAttachment(TIdLineSink& sink, TIdAttachment& attachment);
    void WriteStatus(const std::string& status);

    TIdMIMEBoundaryStrings ownBoundaries_;
    TIdMIMEBoundaryStrings* boundaries_ = &ownBoundaries_;
};

} // namespace velmorant
