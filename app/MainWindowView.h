#pragma once

// The main window as the mailbox commands see it: the letter list model the grid shows, the
// labels, the letter text, the attachment list, the progress bar and the status panel, with the
// session's letter count and row ids.

#include "mailbox/MailboxView.h"

#include <chrono>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QTableView;

namespace velmorant {

class LetterListModel;
class MailboxSession;
class TAdjustment;

// The controls the view drives; the window creates them and outlives the view.
struct MainWindowControls {
    TAdjustment* settings;
    QTableView* grid;
    LetterListModel* letters;
    QLabel* letterTotal;  // Label3
    QLabel* letterNumber; // Label4
    QLabel* subject;      // Label6
    QLabel* sender;       // Label8
    QLabel* received;     // Label11
    QPlainTextEdit* text;
    QListWidget* attachments;
    QProgressBar* progress;
    QStatusBar* statusBar;
    QLabel* status;
};

class MainWindowView : public MailboxView {
public:
    MainWindowView(const MainWindowControls& controls, MailboxSession& session);
    ~MainWindowView() override;

    void SetStatusText(const std::string& text) override;
    void SetBusyCursor(bool busy) override;
    void ProcessPendingEvents() override;
    void ShowMessage(const std::string& text) override;
    ConnectionSettings Settings() override;
    void OpenSettingsDialog() override;

    int LetterCount() const override;
    void SetLetterCount(int count) override;
    LetterIds& RowIds() override;

    std::string GridCell(int column, int row) const override;
    void SetGridCell(int column, int row, std::string_view text) override;
    int GridRowCount() const override;
    void SetGridRowCount(int rows) override;
    int GridRow() const override;
    void SetGridRow(int row) override;
    void SelectGridRow(int lastColumn) override;
    void RepaintGrid() override;

    std::string LabelText(MailboxLabel label) const override;
    void SetLabelText(MailboxLabel label, std::string_view text) override;

    std::vector<std::string> TextLines() const override;
    void SetTextLines(const std::vector<std::string>& lines) override;
    void AppendTextLines(const std::vector<std::string>& lines) override;

    void ClearAttachmentItems() override;
    void AddAttachmentItem(const std::string& path) override;

    void ShowProgress(int maximum) override;
    void StepProgress() override;
    void HideProgress() override;

private:
    // The model's column shown at a position the user sees.
    int ModelColumn(int position) const;
    // Widens a model column that cuts the text of its heading or of the data cell in row (from
    // 0); a column never narrows, so it starts at its given width.
    void FitColumn(int modelColumn, int row);
    QLabel* LabelOf(MailboxLabel label) const;
    // While a command waits on a server: paint and timer events, at most every 100 ms.
    void KeepPainting();

    MainWindowControls controls_;
    MailboxSession& session_;
    std::chrono::steady_clock::time_point lastPaint_{};
};

} // namespace velmorant
