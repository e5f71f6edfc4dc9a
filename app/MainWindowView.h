#pragma once

// The main window as the mailbox commands see it: it draws the session's letters into the letter
// list model the grid shows, the shown letter into the labels, the letter text and the attachment
// list, and keeps the progress bar and the status panel. What the user changes (the current row,
// an edited letter text) goes back into the session at once.

#include "mailbox/MailboxView.h"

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

// While a command is busy (from SetBusyCursor(true) until SetBusyCursor(false) or the end of the
// command), what it changes letter by letter (rows, the current row and its selection, the shown
// letter, the progress) is drawn only when the window is next painted: at most every
// kPaintInterval while the command works, when it shows a status text or a message, and when it
// ends. Outside a command every change is drawn at once.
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

    void LetterRowsChanged(int first, int last) override;
    void CurrentRowChanged(bool select) override;
    void ShownLetterChanged() override;

    void ShowProgress(int maximum) override;
    void StepProgress() override;
    void HideProgress() override;

    // A command has ended, however it ended: nothing waits any longer.
    void CommandEnded();

    // The shortest time between two paints while a command works.
    static constexpr std::chrono::milliseconds kPaintInterval{50};

private:
    struct Pending {
        std::optional<std::pair<int, int>> rows;
        bool currentRow = false;
        bool selectRow = false;
        bool shownLetter = false;
        std::optional<int> progress;
    };

    // Puts whatever waits into the widgets.
    void ShowPending();
    void Defer();
    // rowComes: a current row the command chose is drawn next.
    void DrawRows(int first, int last, bool rowComes);
    void DrawCurrentRow(bool select);
    void DrawShownLetter();
    // Columns 0 to lastColumn (positions the user sees) of the current row selected.
    void SelectCurrentRow(int lastColumn);
    // Widens a model column that cuts the text of its heading or of the data cell in row (from
    // 0); a column never narrows, so it starts at its given width.
    void FitColumn(int modelColumn, int row);
    // While a command works or waits on a server: what waits shown, then paint and timer
    // events, at most every kPaintInterval.
    void KeepPainting();

    MainWindowControls controls_;
    MailboxSession& session_;
    bool busy_ = false;
    // The view is writing a widget the user can change too: the change is not the user's.
    bool drawing_ = false;
    std::chrono::steady_clock::time_point lastPaint_{};
    Pending pending_;
    bool anyPending_ = false;
    // Shows what waits once the event loop turns, whichever way the command ended.
    std::unique_ptr<QTimer> showTimer_;
};

} // namespace velmorant
