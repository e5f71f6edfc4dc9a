#pragma once

// The client side that reads letters from and writes letters to its connection: the base of
// the POP3 and SMTP clients, which hand the reader one answer of the server
// (TIdDotTerminatedSource over the I/O handler) and the writer the connection inside DATA
// (TIdDotStuffingSink).

#include "clients/DotFraming.h"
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
    // and the failure as the user reads it (ErrorText: its explanation first when it has one).
    std::function<void(const std::string& name, const std::string& message)> OnAttachmentDropped;
    // Told "Encoding text" before each text and "Encoding attachment" before each attachment
    // is written.
    std::function<void(const std::string& status)> OnWriteStatus;

protected:
    // The reader, telling OnAttachmentDropped.
    TIdMessageReader& Reader() {
        reader_.OnAttachmentDropped = OnAttachmentDropped;
        return reader_;
    }
    TIdMessageWriter& Writer() {
        writer_.OnWriteStatus = OnWriteStatus;
        return writer_;
    }

private:
    TIdMessageReader reader_;
    TIdMessageWriter writer_;
};

} // namespace velmorant
