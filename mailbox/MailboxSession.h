#pragma once

// What the main window's commands share from one command to the next, as plain data: the number
// of letters the server reported last, the listed letters, the current row, the shown letter, and
// the one POP3 and one SMTP client, the one message object and the attachment folder. The window
// owns one session, hands it to each command and draws what the session holds; the command
// without a window makes one of its own.

#include "mailbox/LetterList.h"
#include "mailbox/MessageList.h"

#include <memory>
#include <string>
#include <vector>

namespace velmorant {

class AttachmentStore;
class MailServerConnection;
class TIdMessage;

// The letter shown below the list (texts UTF-8).
struct ShownLetter {
    int number = 0; // the row it was shown from; 0: none shown
    std::string sender;
    std::string subject;
    TDateTime received = 0; // 0: none
    // The text as the text area shows it, one string per line.
    std::vector<std::string> lines;
    // The saved attachment files (paths), in the order they were saved.
    std::vector<std::string> attachments;
};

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

    // The listed letters, with the ids that find them on the server again.
    LetterList& Letters() { return letters_; }
    const LetterList& Letters() const { return letters_; }

    // The row the user or the run made current (from 1; 1 when none was chosen).
    int CurrentRow() const { return currentRow_; }
    void SetCurrentRow(int row) { currentRow_ = row; }

    ShownLetter& Shown() { return shown_; }
    const ShownLetter& Shown() const { return shown_; }

    // The month names dates are written with (the list's date column, the archive, the reply).
    const MonthNames& Months() const { return months_; }
    void SetMonthNames(const MonthNames& months) { months_ = months; }

    // Connected by each command that talks to a server.
    MailServerConnection& Connection() { return *connection_; }
    // Headers and letters are read into it and letters are sent from it.
    TIdMessage& Message() { return *message_; }
    // The folder "Attach" beside the executable.
    AttachmentStore& Attachments() { return *attachments_; }

private:
    int letterCount_ = 0;
    LetterList letters_;
    int currentRow_ = 1;
    ShownLetter shown_;
    MonthNames months_ = kNumberedMonths;
    std::unique_ptr<MailServerConnection> connection_;
    std::unique_ptr<TIdMessage> message_;
    std::unique_ptr<AttachmentStore> attachments_;
};

} // namespace velmorant
