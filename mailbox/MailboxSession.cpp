/*
 * Creates the connection, message object and attachment store that the session owns.
 */
#include "mailbox/MailboxSession.h"

#include "mailbox/AttachmentStore.h"
#include "mailbox/MailServerConnection.h"
#include "message/IdMessage.h"

namespace velmorant {

MailboxSession::MailboxSession(const std::string& programFolder)
    : connection_(std::make_unique<MailServerConnection>()),
      message_(std::make_unique<TIdMessage>()),
      attachments_(std::make_unique<AttachmentStore>(programFolder)) {
    message_->SetEncoding(meMIME);
    message_->ConvertPreamble = false;
}

// Defaulted here, where the types held by unique_ptr are complete, as their deletion requires.
MailboxSession::~MailboxSession() = default;

} // namespace velmorant
