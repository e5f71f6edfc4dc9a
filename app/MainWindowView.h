#pragma once

// The main window as the mailbox commands see it: the letter list model the grid shows, the
// labels, the letter text, the attachment list, the progress bar and the status panel, with the
// session's letter count and row ids.

#include "mailbox/MailboxView.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QTableView;
class QTimer;

namespace velmorant {

class CalcOffice;
class LetterListModel;
class MailboxSession;
class TAdjustment;

// The controls the view drives; the window creates them and outlives the view.
struct MainWindowControls {
    TAdjustment* settings;
    CalcOffice* office; // the window's, which outlives the view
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

// While a command shows the busy cursor, what it changes letter by letter (the current row and its
// selection, the letter labels, the letter text, the progress) is kept in the view and put into
// the widgets only when the window is next painted: at most every kPaintInterval while the
// command works, when the command reads it back, shows a status text or a message, and when it
// takes the busy cursor away. The grid's cells go into the model at once; its repaint is paced
// alike. Outside a command every change reaches its widget at once, repainted as before.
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

    // The shortest time between two paints while a command works.
    static constexpr std::chrono::milliseconds kPaintInterval{50};

private:
    struct Pending {
        std::optional<int> row;
        std::optional<int> selectedColumns;
        std::array<std::optional<std::string>, 5> labels;
        std::optional<std::vector<std::string>> text;
        std::optional<int> progress;
    };

    // Whether changes wait for the next paint (a command shows the busy cursor).
    bool Deferring() const;
    // Puts whatever waits into the widgets.
    void ShowPending();
    void Defer();
    // Columns 0 to lastColumn of the grid's current row selected.
    void SelectCurrentRow(int lastColumn);
    // The model's column shown at a position the user sees.
    int ModelColumn(int position) const;
    // Widens a model column that cuts the text of its heading or of the data cell in row (from
    // 0); a column never narrows, so it starts at its given width.
    void FitColumn(int modelColumn, int row);
    QLabel* LabelOf(MailboxLabel label) const;
    // While a command works or waits on a server: what waits shown, then paint and timer
    // events, at most every kPaintInterval.
    void KeepPainting();

    MainWindowControls controls_;
    MailboxSession& session_;
    std::chrono::steady_clock::time_point lastPaint_{};
    Pending pending_;
    bool anyPending_ = false;
    // Shows what waits once the event loop turns, whichever way the command ended.
    std::unique_ptr<QTimer> showTimer_;
};

} // namespace velmorant
