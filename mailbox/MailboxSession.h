#pragma once

// What the main window's commands share from one command to the next: the number of letters the
// server reported last, which letter each grid row stands for, the one POP3 and one SMTP client,
// the one message object and the attachment folder. The window owns one session and hands its
// parts to each command.

#include "mailbox/LetterIds.h"

#include <memory>
#include <string>

namespace velmorant {

class AttachmentStore;
class MailServerConnection;
class TIdMessage;

class MailboxSession {
public:
    // programFolder: the executable's folder (UTF-8, ending in "/"), where the attachment folder
    // is.
    explicit MailboxSession(const std::string& programFolder);
    ~MailboxSession();
    MailboxSession(const MailboxSession&) = delete;
    MailboxSession& operator=(const MailboxSession&) = delete;

    // The number of letters the server reported last (count, headers or processing run).
    int LetterCount() const { return letterCount_; }
    void SetLetterCount(int count) { letterCount_ = count; }

    // The letter each grid row stands for.
    LetterIds& RowIds() { return rowIds_; }

    // Connected by each command that talks to a server.
    MailServerConnection& Connection() { return *connection_; }
    // Headers and letters are read into it and letters are sent from it.
    TIdMessage& Message() { return *message_; }
    // The folder "Attach" beside the executable.
    AttachmentStore& Attachments() { return *attachments_; }

private:
    int letterCount_ = 0;
    LetterIds rowIds_;
    std::unique_ptr<MailServerConnection> connection_;
    std::unique_ptr<TIdMessage> message_;
    std::unique_ptr<AttachmentStore> attachments_;
};

} // namespace velmorant
