#pragma once

// The main window's part in a processing run without a window: messages become lines on the
// error stream, the progress a line per hundred letters, the settings are the settings file's.
// The grid keeps only what the run reads back (the cells of the letters it shows); the labels,
// the letter text and the attachment list keep nothing, since nobody looks at them.

#include "mailbox/LetterIds.h"
#include "mailbox/MailboxView.h"

#include <map>
#include <ostream>
#include <utility>

namespace velmorant {

class ConsoleView : public MailboxView {
public:
    // Writes to out (UTF-8); settings stand for the settings dialog's fields.
    ConsoleView(std::ostream& out, ConnectionSettings settings);

    // Status texts are the window's passing hints; the command's lines say more.
    void SetStatusText(const std::string&) override {}
    void SetBusyCursor(bool) override {}
    void ProcessPendingEvents() override {}
    // The text as the message box shows it, control characters but its line ends replaced
    // (TerminalText), then a line end.
    void ShowMessage(const std::string& text) override;
    ConnectionSettings Settings() override { return settings_; }
    // There is no dialog to open: the command checks the settings before it starts the run.
    void OpenSettingsDialog() override {}

    int LetterCount() const override { return letterCount_; }
    void SetLetterCount(int count) override { letterCount_ = count; }
    LetterIds& RowIds() override { return ids_; }

    std::string GridCell(int column, int row) const override;
    void SetGridCell(int column, int row, std::string_view text) override;
    int GridRowCount() const override { return rows_; }
    void SetGridRowCount(int rows) override;
    int GridRow() const override { return currentRow_; }
    void SetGridRow(int row) override { currentRow_ = row; }
    void SelectGridRow(int) override {}
    void RepaintGrid() override {}

    std::string LabelText(MailboxLabel) const override { return {}; }
    void SetLabelText(MailboxLabel, std::string_view) override {}

    std::vector<std::string> TextLines() const override { return {}; }
    void SetTextLines(const std::vector<std::string>&) override {}
    void AppendTextLines(const std::vector<std::string>&) override {}

    void ClearAttachmentItems() override {}
    void AddAttachmentItem(const std::string&) override {}

    // "Прочитано писем: 100 из 1000" after every hundredth letter and after the last.
    void ShowProgress(int maximum) override;
    void StepProgress() override;
    void HideProgress() override {}

private:
    std::ostream& out_;
    ConnectionSettings settings_;
    int letterCount_ = 0;
    LetterIds ids_;
    // Only the current row's cells: the run reads back the row it has just written.
    int cellsRow_ = 0;
    std::map<int, std::string> cells_;
    int rows_ = 1;
    int currentRow_ = 1;
    int progressMaximum_ = 0;
    int progress_ = 0;
};

} // namespace velmorant
