/*
 * Carries out the commands on the message list: counting the letters, reading their headers, and
 * deleting one letter or all. Each connects, works through the POP3 client and ends with a
 * goodbye, which is what makes deletions final on the server. The two delete commands refuse
 * before connecting when no letters are listed, and then translate rows into the numbers the
 * server uses in this connection.
 */
#include "mailbox/ListCommands.h"

#include "base/CommandRefused.h"
#include "clients/IdPOP3.h"
#include "mailbox/LetterList.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/MailboxView.h"
#include "mailbox/MessageList.h"

#include <vector>

namespace velmorant {

namespace {

// The delete commands act only on listed letters.
bool Listed(const MailboxSession& session) {
    // A letter count alone is not enough, since counting reads no headers; the rows must be there
    // too.
    return session.LetterCount() >= 1 && session.Letters().Listed();
}

} // namespace

void CountLetters::Run() {
    connection.Open(
        view,
        {ConnectStep::Busy, ConnectStep::Status, ConnectStep::CheckSettings, ConnectStep::Connect},
        "Определение числа писем на почтовом сервере...");
    // Not tested first: without a connection the client's own error ends the command.
    const int count = Pop3().MessageCount();
    session.SetLetterCount(count);
    Finish();
    view.ShowMessage("Число писем на вашем почтовом сервере - " + std::to_string(count));
    connection.Disconnect();
}

void ReadHeaders::Run() {
    Connect({ConnectStep::Status, ConnectStep::Busy, ConnectStep::CheckSettings,
             ConnectStep::SigningIn, ConnectStep::Repaint, ConnectStep::Connect});
    view.SetStatusText("Чтение заголовков писем...");
    // The old text goes before the listing starts, so it is gone even when reading the headers
    // fails.
    session.Shown().lines.clear();
    view.ShownLetterChanged();
    ListLetters(view, session, Pop3());
    view.HideProgress();
    Finish();
    connection.Disconnect();
}

void DeleteLetter::Run() {
    if (!Listed(session)) {
        throw CommandRefused(kNotListedMessage);
    }
    Connect(
        {ConnectStep::Status, ConnectStep::Busy, ConnectStep::CheckSettings, ConnectStep::Connect});
    const int row = session.CurrentRow();
    // The row is only a place in the list: after letter 1 was deleted, row 3 may stand for the
    // server's letter 2.
    const int number = LocateRowLetter(row);
    view.SetStatusText("Удаление письма...");
    Pop3().DeleteMessage(number);
    view.SetStatusText("");
    // The goodbye makes the deletion final; only then is the row marked.
    connection.Disconnect();
    // A failed POP3 goodbye throws from Disconnect, so this point is reached only when the numbers
    // have really moved.
    session.Letters().DeletionMadeFinal();
    session.Letters().Row(row).deleted = true;
    view.LetterRowsChanged(row, row);
    view.SetBusyCursor(false);
}

void DeleteAllLetters::Run() {
    if (!Listed(session)) {
        throw CommandRefused(kNotListedMessage);
    }
    Connect({ConnectStep::Status, ConnectStep::Repaint, ConnectStep::Busy,
             ConnectStep::CheckSettings, ConnectStep::Connect});
    view.SetStatusText("Удаление всех писем...");
    view.ProcessPendingEvents();

    // Every row is located before the first deletion, so a list the server can no longer map
    // deletes nothing.
    LetterList& list = session.Letters();
    // One lookup serves the whole run, because POP3 keeps its numbers until the session ends:
    // deleting letter 1 leaves letter 2 as number 2 until the goodbye.
    const auto lookup = list.Locate(Pop3().FetchUIDL());
    const int rows = list.ListedCount();
    std::vector<RowLetter> letters;
    for (int row = 1; row <= rows; ++row) {
        letters.push_back(lookup.Find(row));
        if (letters.back().kind == RowLetter::Unmapped) {
            // No letter has been marked for deletion yet, so this goodbye removes nothing.
            connection.Disconnect();
            Refuse(RowLetterMessage(letters.back()));
        }
    }
    bool deleted = false;
    for (int row = 1; row <= rows; ++row) {
        session.SetCurrentRow(row);
        view.CurrentRowChanged(false);
        const RowLetter& letter = letters[static_cast<std::size_t>(row - 1)];
        // A letter already gone from the server needs no deletion.
        if (letter.kind == RowLetter::Found) {
            Pop3().DeleteMessage(letter.number);
            list.Row(row).deleted = true;
            view.LetterRowsChanged(row, row);
            deleted = true;
        }
    }
    connection.Disconnect();
    // When every letter was already gone, this run moved no numbers, and rows without ids stay as
    // usable as before.
    if (deleted) {
        list.DeletionMadeFinal();
    }
    Finish();
    view.ProcessPendingEvents();
}

} // namespace velmorant
