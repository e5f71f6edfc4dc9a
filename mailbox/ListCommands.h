#pragma once

// The commands on the message list: count the letters, read every header into the grid, select
// a row, delete the letter of a row, delete every listed letter.

#include "mailbox/MailboxCommand.h"

namespace velmorant {

class TIdMessage;

// "Число писем": asks the server for the number of letters and tells it; the grid is unchanged.
class CountLetters : public MailboxCommand {
public:
    using MailboxCommand::MailboxCommand;
    void Run();
};

// "Читать заголовки": one grid row per letter, with the letters' unique ids kept for the rows.
class ReadHeaders : public MailboxCommand {
public:
    ReadHeaders(MailboxView& view, MailServerConnection& connection, TIdMessage& message)
        : MailboxCommand(view, connection), message(message) {}
    void Run();

private:
    TIdMessage& message;
};

// "Удалить сообщение": deletes the letter the current row shows.
class DeleteLetter : public MailboxCommand {
public:
    using MailboxCommand::MailboxCommand;
    void Run();
};

// "Удалить все сообщения": deletes the letter of every listed row, without a question.
class DeleteAllLetters : public MailboxCommand {
public:
    using MailboxCommand::MailboxCommand;
    void Run();
};

// A click in the grid selects columns 0 to 4 of the current row.
void SelectListRow(MailboxView& view);

} // namespace velmorant
