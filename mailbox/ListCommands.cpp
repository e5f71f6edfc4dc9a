#include "mailbox/ListCommands.h"

#include "clients/IdPOP3.h"
#include "mailbox/LetterIds.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxView.h"
#include "mailbox/MessageList.h"
#include "message/IdMessage.h"

#include <vector>

namespace velmorant {

namespace {

// The delete commands act only on letters the grid lists.
bool Listed(MailboxView& view) {
    return view.LetterCount() >= 1 && view.RowIds().Listed();
}

} // namespace

void CountLetters::Run() {
    connection.Open(
        view,
        {ConnectStep::Busy, ConnectStep::Status, ConnectStep::CheckSettings, ConnectStep::Connect},
        "Определение числа писем на почтовом сервере...");
    // Not tested first: without a connection the client's own error ends the command.
    const int count = Pop3().MessageCount();
    view.SetLetterCount(count);
    Finish();
    view.ShowMessage("Число писем на вашем почтовом сервере - " + std::to_string(count));
    connection.Disconnect();
}

void ReadHeaders::Run() {
    if (!Connect({ConnectStep::Status, ConnectStep::Busy, ConnectStep::CheckSettings,
                  ConnectStep::SigningIn, ConnectStep::Repaint, ConnectStep::Connect})) {
        return;
    }
    view.SetStatusText("Чтение заголовков писем...");
    view.SetTextLines({});
    ListLetters(view, Pop3(), message);
    view.HideProgress();
    Finish();
    connection.Disconnect();
}

void DeleteLetter::Run() {
    if (!Listed(view)) {
        view.ShowMessage(kNotListedMessage);
        return;
    }
    if (!Connect({ConnectStep::Status, ConnectStep::Busy, ConnectStep::CheckSettings,
                  ConnectStep::Connect})) {
        return;
    }
    const int row = view.GridRow();
    const std::optional<int> number = LocateRowLetter(row);
    if (!number) {
        return;
    }
    view.SetStatusText("Удаление письма...");
    Pop3().DeleteMessage(*number);
    view.SetStatusText("");
    // The goodbye makes the deletion final; only then is the row marked.
    connection.Disconnect();
    view.RowIds().DeletionMadeFinal();
    view.SetGridCell(kDeletedColumn, row, DeletedMark());
    view.SetBusyCursor(false);
}

void DeleteAllLetters::Run() {
    if (!Listed(view)) {
        view.ShowMessage(kNotListedMessage);
        return;
    }
    if (!Connect({ConnectStep::Status, ConnectStep::Repaint, ConnectStep::Busy,
                  ConnectStep::CheckSettings, ConnectStep::Connect})) {
        return;
    }
    view.SetStatusText("Удаление всех писем...");
    view.ProcessPendingEvents();

    // Every row is located before the first deletion, so a list the server can no longer map
    // deletes nothing.
    const auto lookup = view.RowIds().Locate(Pop3().FetchUIDL());
    const int rows = view.GridRowCount();
    std::vector<RowLetter> letters;
    for (int row = 1; row < rows; ++row) {
        letters.push_back(lookup.Find(row));
        if (letters.back().kind == RowLetter::Unmapped) {
            Refuse(RowLetterMessage(letters.back()));
            connection.Disconnect();
            return;
        }
    }
    view.SetGridRow(1);
    bool deleted = false;
    for (int row = 1; row < rows; ++row) {
        view.SetGridRow(row);
        const RowLetter& letter = letters[static_cast<std::size_t>(row - 1)];
        // A letter already gone from the server needs no deletion.
        if (letter.kind == RowLetter::Found) {
            Pop3().DeleteMessage(letter.number);
            view.SetGridCell(kDeletedColumn, row, DeletedMark());
            deleted = true;
        }
    }
    connection.Disconnect();
    if (deleted) {
        view.RowIds().DeletionMadeFinal();
    }
    Finish();
    view.ProcessPendingEvents();
}

void SelectListRow(MailboxView& view) {
    view.SelectGridRow(kSizeColumn);
    view.RepaintGrid();
}

} // namespace velmorant
