#pragma once

// A main window in memory for the mailbox commands and the processing run: it keeps what they
// write, records the status texts, messages and cursor changes in the order they came, and lets a
// test act at the moment a grid cell is written (to inject a fault there).

#include "mailbox/LetterIds.h"
#include "mailbox/MailboxView.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmorant::test {

class FakeMailboxView : public MailboxView {
public:
    FakeMailboxView() = default;
    explicit FakeMailboxView(ConnectionSettings settings) : settings(std::move(settings)) {}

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
    int letterCount = 0;
    LetterIds ids;
    std::map<std::pair<int, int>, std::string> cells; // (column, row) -> Windows-1251 text
    // Runs after a grid cell is written.
    std::function<void(int column, int row, std::string_view text)> onGridCell;
    int rows = 2;
    int currentRow = 1;
    int selectedLastColumn = -1;
    std::map<MailboxLabel, std::string> labels;
    std::vector<std::string> text;
    std::vector<std::string> attachments;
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

    int LetterCount() const override { return letterCount; }
    void SetLetterCount(int count) override { letterCount = count; }
    LetterIds& RowIds() override { return ids; }

    std::string GridCell(int column, int row) const override {
        const auto found = cells.find({column, row});
        return found != cells.end() ? found->second : std::string();
    }
    void SetGridCell(int column, int row, std::string_view value) override {
        cells[{column, row}] = std::string(value);
        if (onGridCell) {
            onGridCell(column, row, value);
        }
    }
    int GridRowCount() const override { return rows; }
    void SetGridRowCount(int count) override {
        rows = count < 1 ? 1 : count;
        std::erase_if(cells, [this](const auto& cell) { return cell.first.second >= rows; });
    }
    int GridRow() const override { return currentRow; }
    void SetGridRow(int row) override { currentRow = row; }
    void SelectGridRow(int lastColumn) override { selectedLastColumn = lastColumn; }
    void RepaintGrid() override {}

    std::string LabelText(MailboxLabel label) const override {
        const auto found = labels.find(label);
        return found != labels.end() ? found->second : std::string();
    }
    void SetLabelText(MailboxLabel label, std::string_view value) override {
        labels[label] = std::string(value);
    }

    std::vector<std::string> TextLines() const override { return text; }
    void SetTextLines(const std::vector<std::string>& lines) override { text = lines; }
    void AppendTextLines(const std::vector<std::string>& lines) override {
        text.insert(text.end(), lines.begin(), lines.end());
    }

    void ClearAttachmentItems() override { attachments.clear(); }
    void AddAttachmentItem(const std::string& path) override { attachments.push_back(path); }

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

    // A row's six cells.
    std::vector<std::string> Row(int row) const {
        std::vector<std::string> values;
        for (int column = 0; column < 6; ++column) {
            values.push_back(GridCell(column, row));
        }
        return values;
    }

    // Column 5 ("Удалено") of every data row, in row order.
    std::vector<std::string> DeletedMarks() const {
        std::vector<std::string> marks;
        for (int row = 1; row < rows; ++row) {
            marks.push_back(GridCell(5, row));
        }
        return marks;
    }
};

} // namespace velmorant::test
