#pragma once

// What the mailbox commands need of a window, as small interfaces the main window implements and
// tests fake.
//
// Text types: every text here is UTF-8 (Unicode), as the widgets show it: the program's own texts
// (status, messages), letter text (grid cells, labels, the letter's lines) and attachment paths.
// Windows-1251 is only where bytes are stored or converted: the settings and rules files and
// their dialog fields (ConnectionSettings holds Windows-1251 fields as the settings file does),
// the archive and the sent-letter log (LetterArchive, RecordLog) and the code-page popups
// (CodePageCommands), each converting at its own edge.

#include "settings/SettingsFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmorant {

class LetterIds;

// What connecting to the two servers needs: the status line, the busy cursor, messages to the
// user and the settings with their dialog.
class ConnectionView {
public:
    virtual ~ConnectionView() = default;

    // Writes the status panel and shows it at once.
    virtual void SetStatusText(const std::string& text) = 0;
    // Busy (hourglass) or normal cursor; setting the same state again changes nothing.
    virtual void SetBusyCursor(bool busy) = 0;
    // Lets pending paint and timer events be processed, so the window shows what changed.
    virtual void ProcessPendingEvents() = 0;
    // One modal message with an OK button; returns when it is closed.
    virtual void ShowMessage(const std::string& text) = 0;

    // The settings dialog's fields as they stand now (not trimmed).
    virtual ConnectionSettings Settings() = 0;
    // Opens the settings dialog modally; returns when it closes, with the fields reloaded from the
    // settings file as the window's activation does.
    virtual void OpenSettingsDialog() = 0;
};

// The main window's labels that the mailbox commands write.
enum class MailboxLabel {
    LetterTotal,  // Label3: "(всего: N)"
    LetterNumber, // Label4: number of the shown letter
    Subject,      // Label6
    Sender,       // Label8
    Received,     // Label11
};

// The main window as the mailbox commands see it.
class MailboxView : public ConnectionView {
public:
    // The number of letters the server reported last (count, headers or processing run).
    virtual int LetterCount() const = 0;
    virtual void SetLetterCount(int count) = 0;
    // Which letter each grid row stands for.
    virtual LetterIds& RowIds() = 0;

    // Grid: row 0 is the heading row, data rows count from 1; columns are the positions the user
    // sees. Cells are UTF-8.
    virtual std::string GridCell(int column, int row) const = 0;
    virtual void SetGridCell(int column, int row, std::string_view text) = 0;
    // Rows including the heading row.
    virtual int GridRowCount() const = 0;
    virtual void SetGridRowCount(int rows) = 0;
    // The current data row (1 when none was chosen).
    virtual int GridRow() const = 0;
    virtual void SetGridRow(int row) = 0;
    // Selects columns 0 to lastColumn of the current row.
    virtual void SelectGridRow(int lastColumn) = 0;
    virtual void RepaintGrid() = 0;

    // Labels are UTF-8.
    virtual std::string LabelText(MailboxLabel label) const = 0;
    // Sets the label and repaints it.
    virtual void SetLabelText(MailboxLabel label, std::string_view text) = 0;

    // The letter text (Memo1), one UTF-8 string per line.
    virtual std::vector<std::string> TextLines() const = 0;
    virtual void SetTextLines(const std::vector<std::string>& lines) = 0;
    virtual void AppendTextLines(const std::vector<std::string>& lines) = 0;

    // The attachment list (ListView1).
    virtual void ClearAttachmentItems() = 0;
    virtual void AddAttachmentItem(const std::string& path) = 0;

    // The progress bar: shown at 0 of maximum, advanced by one, set back to 0 and hidden.
    virtual void ShowProgress(int maximum) = 0;
    virtual void StepProgress() = 0;
    virtual void HideProgress() = 0;
};

} // namespace velmorant
