#pragma once

// The client side that reads letters from and writes letters to its connection: the base of
// the POP3 and SMTP clients. It hands its I/O handler, as line source and sink, to the message
// reader (a letter's lines as a POP3 server sends them after TOP or RETR, into a message) and
// the message writer (a message into the lines of a letter, as an SMTP client sends them after
// DATA, without the final "."). Without a handler every call raises EIdNotConnected.

#include "message/IdMessageReader.h"
#include "message/IdMessageWriter.h"
#include "protocol/IdExplicitTLSClient.h"

#include <functional>
#include <string>

namespace velmorant {

class TIdMessageClient : public TIdExplicitTLSClient {
public:
    using TIdExplicitTLSClient::TIdExplicitTLSClient;

    // Told when an attachment that failed while it was read has been dropped (the letter is read
    // on without it), with the attachment's name as the letter gives it ("" when it gives none)
    // and the failure's message.
    std::function<void(const std::string& name, const std::string& message)> OnAttachmentDropped;
    // Told "Encoding text" before each text and "Encoding attachment" before each attachment
    // is written.
    std::function<void(const std::string& status)> OnWriteStatus;

    // TIdMessageReader::ReadMessageHeader over the connection.
    std::string ReadMessageHeader(TIdMessage& message, const std::string& endLine) {
        TIdLineSource& source = RequireIOHandler();
        reader_.OnAttachmentDropped = OnAttachmentDropped;
        return reader_.ReadMessageHeader(source, message, endLine);
    }
    // TIdMessageReader::ReadMessageBody over the connection.
    void ReadMessageBody(TIdMessage& message, const std::string& endLine) {
        TIdLineSource& source = RequireIOHandler();
        reader_.OnAttachmentDropped = OnAttachmentDropped;
        reader_.ReadMessageBody(source, message, endLine);
    }
    static void ApplyHeaders(TIdMessage& message) { TIdMessageReader::ApplyHeaders(message); }

    // The TIdMessageWriter calls of the same names over the connection.
    void WriteMessage(TIdMessage& message, bool headerOnly = false) {
        Writer().WriteMessage(RequireIOHandler(), message, headerOnly);
    }
    void WriteMessageHeader(TIdMessage& message) {
        Writer().WriteMessageHeader(RequireIOHandler(), message);
    }
    void WriteMessageBody(TIdMessage& message) {
        Writer().WriteMessageBody(RequireIOHandler(), message);
    }
    void BuildHeader(TIdMessage& message) { Writer().BuildHeader(message); }
    void WriteBodyText(TIdMessage& message) { Writer().WriteBodyText(RequireIOHandler(), message); }
    void WriteTextPart(TIdText& part, TTransfer mode) {
        Writer().WriteTextPart(RequireIOHandler(), part, mode);
    }

private:
    TIdMessageWriter& Writer() {
        writer_.OnWriteStatus = OnWriteStatus;
        return writer_;
    }

    TIdMessageReader reader_;
    TIdMessageWriter writer_;
};

} // namespace velmorant
