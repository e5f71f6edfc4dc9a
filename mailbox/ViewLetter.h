#pragma once

// "Читать текст письма": fetches the letter of the current row and shows it below the grid: its
// number, sender, date and subject as the grid shows them, its text, and its attachments saved
// into the attachment folder and listed.

#include "mailbox/MailboxCommand.h"

namespace velmorant {

class AttachmentStore;
class TIdMessage;

class ViewLetter : public MailboxCommand {
public:
    ViewLetter(MailboxView& view, MailServerConnection& connection, TIdMessage& message,
               AttachmentStore& attachments)
        : MailboxCommand(view, connection), message(message), attachments(attachments) {}
    void Run();

private:
    TIdMessage& message;
    AttachmentStore& attachments;
};

} // namespace velmorant
