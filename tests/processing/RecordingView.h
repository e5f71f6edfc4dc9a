/*
 * Each setter of the view interface stores its value in a public field, and the getters answer
 * from the same fields, so a test can prepare the state, run a command and read the result
 * directly. Grid cells lie in a sparse map beside a separate row count, with row 0 as the header
 * and letters from row 1. Writing a cell stores it first and then calls the optional hook, which
 * can throw or change state in the middle of a command. Messages pile up over successive commands,
 * as no method here empties them.
 */
#pragma once

// A MailboxView without a window: it keeps what the commands put into it, answers with fixed
// settings, and lets a test act at the moment a grid cell is written (to inject a fault there).

#include "mailbox/LetterIds.h"
#include "mailbox/MailboxView.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmorant::testing {

class RecordingView : public MailboxView {
public:
    // Inside the parentheses the name means the parameter, outside them the member.
    explicit RecordingView(ConnectionSettings settings) : settings(std::move(settings)) {}

    void SetStatusText(const std::string& text) override { status = text; }
    void SetBusyCursor(bool value) override { busy = value; }
    void ProcessPendingEvents() override {}
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    ConnectionSettings Settings() override { return settings; }
    void OpenSettingsDialog() override { ++settingsDialogs; }

    int LetterCount() const override { return letterCount; }
    void SetLetterCount(int count) override { letterCount = count; }
    LetterIds& RowIds() override { return ids; }

    std::string GridCell(int column, int row) const override {
        // Uses find because operator[] would insert a cell and cannot be called in a const method.
        // A cell never written reads as empty.
        const auto cell = grid.find({column, row});
        return cell == grid.end() ? std::string() : cell->second;
    }
    void SetGridCell(int column, int row, std::string_view text) override {
        grid[{column, row}] = std::string(text);
        if (onGridCell) {
            onGridCell(column, row, text);
        }
    }
    int GridRowCount() const override { return rowCount; }
    void SetGridRowCount(int rows) override {
        // The header row always remains, so a count of 0 becomes 1.
        rowCount = rows < 1 ? 1 : rows;
        // Cells below the new end are dropped: with 3 rows, rows 0 to 2 stay. If the grid grows
        // again, the new rows read as empty instead of showing old text.
        std::erase_if(grid, [&](const auto& cell) { return cell.first.second >= rowCount; });
    }
    int GridRow() const override { return currentRow; }
    void SetGridRow(int row) override { currentRow = row; }
    void SelectGridRow(int lastColumn) override { selectedThrough = lastColumn; }
    void RepaintGrid() override {}

    std::string LabelText(MailboxLabel label) const override {
        const auto text = labels.find(label);
        return text == labels.end() ? std::string() : text->second;
    }
    void SetLabelText(MailboxLabel label, std::string_view text) override {
        labels[label] = std::string(text);
    }

    std::vector<std::string> TextLines() const override { return text; }
    void SetTextLines(const std::vector<std::string>& lines) override { text = lines; }
    void AppendTextLines(const std::vector<std::string>& lines) override {
        text.insert(text.end(), lines.begin(), lines.end());
    }

    void ClearAttachmentItems() override { attachments.clear(); }
    void AddAttachmentItem(const std::string& path) override { attachments.push_back(path); }

    void ShowProgress(int maximum) override {
        progressVisible = true;
        progressMaximum = maximum;
        progress = 0;
    }
    void StepProgress() override { ++progress; }
    void HideProgress() override {
        progressVisible = false;
        // The maximum is kept, so a test can still read it after the bar is hidden.
        progress = 0;
    }

    // Column 5 ("Удалено") of every data row, in row order.
    std::vector<std::string> DeletedMarks() const {
        std::vector<std::string> marks;
        // With the header alone the result is empty; an unmarked letter gives an empty string, so
        // positions still match the rows.
        for (int row = 1; row < rowCount; ++row) {
            marks.push_back(GridCell(5, row));
        }
        return marks;
    }

    std::string status;
    bool busy = false;
    std::vector<std::string> messages;
    int settingsDialogs = 0;
    int letterCount = 0;
    LetterIds ids;
    std::map<std::pair<int, int>, std::string> grid; // (column, row) -> Windows-1251 text
    int rowCount = 2;
    int currentRow = 1;
    // Stays -1 until a command selects a row.
    int selectedThrough = -1;
    std::map<MailboxLabel, std::string> labels;
    std::vector<std::string> text;
    std::vector<std::string> attachments;
    bool progressVisible = false;
    int progressMaximum = 0;
    int progress = 0;
    std::function<void(int column, int row, std::string_view text)> onGridCell;
    ConnectionSettings settings;
};

} // namespace velmorant::testing
