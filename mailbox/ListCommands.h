#pragma once

// The commands on the message list: count the letters, read every header into the grid, select
// a row, delete the letter of a row, delete every listed letter.

#include "mailbox/MailboxCommand.h"

namespace velmorant {

// "Число писем": asks the server for the number of letters and tells it; the grid is unchanged.
class CountLetters : public MailboxCommand {
public:
    using MailboxCommand::MailboxCommand;
    void Run();
};

// "Читать заголовки": one grid row per letter, with the letters' unique ids kept for the rows.
class ReadHeaders : public MailboxCommand {
public:
    using MailboxCommand::MailboxCommand;
    void Run();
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

} // namespace velmorant
