#pragma once

// A main window in memory for the mailbox commands and the processing run: it records the status
// texts, messages and cursor changes in the order they came, draws the session's letters the way
// the window's list writes them, and lets a test act at the moment rows change (to inject a fault
// there).

#include "base/CommandRefused.h"
#include "mailbox/LetterList.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/MailboxView.h"
#include "mailbox/MessageList.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmorant::test {

class FakeMailboxView : public MailboxView {
public:
    explicit FakeMailboxView(const MailboxSession& session, ConnectionSettings settings = {})
        : settings(std::move(settings)), session_(session) {}

    // Everything the user would have seen, in order: "status:TEXT", "message:TEXT", "busy",
    // "normal", "settings dialog".
    std::vector<std::string> events;
    std::vector<std::string> messages;
    // The status panel's text now.
    std::string status;
    ConnectionSettings settings;
    // Runs when the settings dialog is opened (it may change settings).
    std::function<void(ConnectionSettings&)> settingsDialog;
    bool busy = false;
    // Runs after rows of the session's letters changed.
    std::function<void(int first, int last)> onRowsChanged;
    // The row last selected as a click selects it; 0: none.
    int selectedRow = 0;
    // How often the shown letter changed.
    int shownLetterChanges = 0;
    int progressMaximum = -1;
    int progress = 0;
    bool progressShown = false;
    int progressSteps = 0;

    void SetStatusText(const std::string& text) override {
        events.push_back("status:" + text);
        status = text;
    }
    void SetBusyCursor(bool value) override {
        if (value != busy) {
            events.push_back(value ? "busy" : "normal");
        }
        busy = value;
    }
    void ProcessPendingEvents() override {}
    void ShowMessage(const std::string& message) override {
        events.push_back("message:" + message);
        messages.push_back(message);
    }
    ConnectionSettings Settings() override { return settings; }
    void OpenSettingsDialog() override {
        events.push_back("settings dialog");
        if (settingsDialog) {
            settingsDialog(settings);
        }
    }

    void LetterRowsChanged(int first, int last) override {
        if (onRowsChanged) {
            onRowsChanged(first, last);
        }
    }
    void CurrentRowChanged(bool select) override {
        if (select) {
            selectedRow = session_.CurrentRow();
        }
    }
    void ShownLetterChanged() override { ++shownLetterChanges; }

    void ShowProgress(int maximum) override {
        progressMaximum = maximum;
        progress = 0;
        progressShown = true;
    }
    void StepProgress() override {
        ++progress;
        ++progressSteps;
    }
    void HideProgress() override {
        progress = 0;
        progressShown = false;
    }

    // Runs a command as the window's guard does: a refusal is shown as a message.
    template <class Command>
    void Run(Command&& command) {
        try {
            command();
        } catch (const CommandRefused& refusal) {
            ShowMessage(refusal.what());
        }
    }

    // A listed row's six cells as the list writes them; none for another row.
    std::vector<std::string> Row(int row) const {
        std::vector<std::string> values;
        if (row < 1 || row > session_.Letters().ListedCount()) {
            return values;
        }
        for (int column = kNumberColumn; column <= kDeletedColumn; ++column) {
            values.push_back(ListCellText(session_.Letters().Row(row),
                                          static_cast<ListColumn>(column), session_.Months()));
        }
        return values;
    }

    // A cell of a listed row as the list writes it; "" for another row.
    std::string Cell(int column, int row) const {
        const std::vector<std::string> cells = Row(row);
        return column >= 0 && column < static_cast<int>(cells.size())
                   ? cells[static_cast<std::size_t>(column)]
                   : std::string();
    }

    // Whether a listed row from first to last is marked deleted.
    bool AnyDeleted(int first, int last) const {
        const LetterList& letters = session_.Letters();
        for (int row = std::max(first, 1); row <= std::min(last, letters.ListedCount()); ++row) {
            if (letters.Row(row).deleted) {
                return true;
            }
        }
        return false;
    }

    // The list's rows with its heading row, as a grid counts them.
    int GridRows() const { return session_.Letters().ListedCount() + 1; }

    // "(всего: N)" after a listing, "" before the first.
    std::string TotalText() const {
        const std::optional<int> total = session_.Letters().Total();
        return total ? LetterTotalText(*total) : std::string();
    }

    // The "Удалено" cell of every listed row, in row order.
    std::vector<std::string> DeletedMarks() const {
        std::vector<std::string> marks;
        for (const LetterRow& row : session_.Letters().Rows()) {
            marks.push_back(row.deleted ? DeletedMark() : std::string());
        }
        return marks;
    }

    // The listed row whose subject is the text; 0 when none is.
    int RowWithSubject(const std::string& subject) const {
        for (const LetterRow& row : session_.Letters().Rows()) {
            if (row.subject == subject) {
                return row.number;
            }
        }
        return 0;
    }

private:
    const MailboxSession& session_;
};

} // namespace velmorant::test
