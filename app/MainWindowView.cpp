/*
 * Carries a command's changes from the session into the widgets, at once or gathered. While busy_
 * is set, changes are noted in pending_ and a timer is started; ShowPending later draws them from
 * the session as it then stands, so repeated changes cost one drawing. Methods that touch a widget
 * directly call ShowPending first, which keeps the order the user sees. In the other direction,
 * the signals of the grid and the text store the user's changes in the session, and drawing_ keeps
 * the view's own writing out of that path.
 */
#include "app/MainWindowView.h"

#include "app/LetterListModel.h"
#include "mailbox/LetterList.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/WidgetText.h"
#include "platform/workbook/CalcOffice.h"
#include "settings/ui/UnitAdjustment.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>

namespace velmorant {

MainWindowView::MainWindowView(const MainWindowControls& controls, MailboxSession& session)
    : controls_(controls), session_(session), showTimer_(std::make_unique<QTimer>()) {
    showTimer_->setSingleShot(true);
    // With an interval of 0 the timer fires as soon as the event loop runs again.
    showTimer_->setInterval(0);
    QObject::connect(showTimer_.get(), &QTimer::timeout, [this] { ShowPending(); });
    session_.Connection().SetWaitHook([this] { KeepPainting(); });
    controls_.office->SetWaitHook([this] { KeepPainting(); });

    // What the user changes goes into the session: the row made current by a click or a key,
    // and the letter text typed over.
    QObject::connect(controls_.grid->selectionModel(), &QItemSelectionModel::currentChanged,
                     [this](const QModelIndex& current) {
                         if (!drawing_ && current.isValid()) {
                             session_.SetCurrentRow(current.row() + 1);
                         }
                     });
    QObject::connect(controls_.text, &QPlainTextEdit::textChanged, [this] {
        if (drawing_) {
            return;
        }
        std::vector<std::string> lines;
        const QString text = controls_.text->toPlainText();
        // Splitting an empty text would give one empty line; a cleared text is to be stored as no
        // lines.
        if (!text.isEmpty()) {
            for (const QString& line : text.split(QLatin1Char('\n'))) {
                lines.push_back(line.toStdString());
            }
        }
        session_.Shown().lines = std::move(lines);
    });
}

MainWindowView::~MainWindowView() {
    // The hooks capture this view. The office outlives it, and a hook left in place would call
    // into a destroyed object.
    controls_.office->SetWaitHook({});
    session_.Connection().SetWaitHook({});
}

void MainWindowView::Defer() {
    if (!anyPending_) {
        anyPending_ = true;
        showTimer_->start();
    }
}

void MainWindowView::ShowPending() {
    if (!anyPending_) {
        return;
    }
    // The batch is taken out and the state reset before drawing, so a change noted during the
    // drawing starts a new batch instead of being wiped afterwards.
    Pending pending = std::move(pending_);
    pending_ = Pending();
    anyPending_ = false;
    showTimer_->stop();
    // Rows come first, because the current row may be one of those just being inserted.
    if (pending.rows) {
        DrawRows(pending.rows->first, pending.rows->second, pending.currentRow);
    }
    if (pending.currentRow) {
        DrawCurrentRow(pending.selectRow);
    }
    if (pending.shownLetter) {
        DrawShownLetter();
    }
    if (pending.progress) {
        controls_.progress->setValue(*pending.progress);
    }
}

void MainWindowView::KeepPainting() {
    const auto now = std::chrono::steady_clock::now();
    // After a paint at 0 ms, calls at 20 and 40 ms return here and one at 60 ms paints; what was
    // noted in between stays in pending_ until then.
    if (now - lastPaint_ < kPaintInterval) {
        return;
    }
    lastPaint_ = now;
    ShowPending();
    // User input waits, so no second command can start inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindowView::SetStatusText(const std::string& text) {
    ShowPending();
    controls_.status->setText(QString::fromStdString(text));
    // Paints at once, without waiting for the event loop, which a working command does not return
    // to.
    controls_.statusBar->repaint();
}

void MainWindowView::SetBusyCursor(bool busy) {
    ShowPending();
    busy_ = busy;
    // The qualified name picks the free function; unqualified, the method would call itself.
    velmorant::SetBusyCursor(busy);
}

void MainWindowView::CommandEnded() {
    // Also ends the gathering when a command stopped before it reached SetBusyCursor(false).
    busy_ = false;
    ShowPending();
}

void MainWindowView::ProcessPendingEvents() {
    // Paints whatever the interval says, but records the time so that KeepPainting does not repeat
    // it right away.
    lastPaint_ = std::chrono::steady_clock::now();
    ShowPending();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindowView::ShowMessage(const std::string& text) {
    ShowPending();
    velmorant::ShowMessage(QString::fromStdString(text));
}

ConnectionSettings MainWindowView::Settings() {
    return controls_.settings->Settings();
}

void MainWindowView::OpenSettingsDialog() {
    ShowModal(*controls_.settings);
    // What the connection uses is what was saved, as after the window's activation.
    controls_.settings->LoadSettingsFile();
}

void MainWindowView::LetterRowsChanged(int first, int last) {
    if (busy_) {
        // Waiting ranges merge into one that spans both: 3 to 3 and 7 to 8 become 3 to 8. The rows
        // between are drawn again needlessly, but none is missed.
        if (pending_.rows) {
            first = std::min(first, pending_.rows->first);
            last = std::max(last, pending_.rows->second);
        }
        pending_.rows = {first, last};
        Defer();
        KeepPainting();
        return;
    }
    ShowPending();
    DrawRows(first, last, false);
}

void MainWindowView::DrawRows(int first, int last, bool rowComes) {
    // Removing rows can move the grid's current row and emit currentChanged. The flag stops the
    // handler from storing that move, which is decided below by rowComes.
    drawing_ = true;
    controls_.letters->RowsChanged(first, last);
    drawing_ = false;
    // Rows taken away may have moved the grid's current row; the session keeps the row the user
    // now sees as current, unless the command has made another one current.
    const QModelIndex current = controls_.grid->currentIndex();
    if (!rowComes && current.isValid()) {
        session_.SetCurrentRow(current.row() + 1);
    }
    const std::optional<int> total = session_.Letters().Total();
    controls_.letterTotal->setText(total ? QString::fromStdString(LetterTotalText(*total))
                                         : QString());
    controls_.letterTotal->repaint();
    const int rows = controls_.letters->rowCount();
    for (int row = std::max(first, 1); row <= std::min(last, rows); ++row) {
        for (int column = 0; column < LetterListModel::kColumns; ++column) {
            FitColumn(column, row - 1);
        }
    }
    controls_.grid->viewport()->update();
}

void MainWindowView::FitColumn(int modelColumn, int row) {
    QTableView& grid = *controls_.grid;
    const QModelIndex cell = grid.model()->index(row, modelColumn);
    // The heading counts from the first data on: before any letter the columns keep the widths
    // they start with.
    int needed = grid.horizontalHeader()->sectionSizeHint(modelColumn);
    if (!controls_.letters->Cell(row, modelColumn).empty()) {
        // One pixel for the grid line.
        needed = std::max(needed, grid.sizeHintForIndex(cell).width() + 1);
    }
    // With a heading of 60 pixels and a cell of 79, needed is 80: a column 70 wide grows to 80,
    // one 90 wide stays.
    if (needed > grid.columnWidth(modelColumn)) {
        grid.setColumnWidth(modelColumn, needed);
    }
}

void MainWindowView::CurrentRowChanged(bool select) {
    if (busy_) {
        pending_.currentRow = true;
        // Making a row current replaces the selection, so one asked for before is moot.
        pending_.selectRow = select;
        Defer();
        return;
    }
    ShowPending();
    DrawCurrentRow(select);
}

void MainWindowView::DrawCurrentRow(bool select) {
    QTableView& grid = *controls_.grid;
    // Keeps the column the user was in; without a current cell it is -1, and the first column is
    // used.
    const int column = grid.currentIndex().column() >= 0 ? grid.currentIndex().column() : 0;
    drawing_ = true;
    grid.setCurrentIndex(grid.model()->index(session_.CurrentRow() - 1, column));
    drawing_ = false;
    // Selecting comes after setCurrentIndex, which replaces the selection itself.
    if (select) {
        SelectCurrentRow(kSizeColumn);
    }
}

void MainWindowView::SelectCurrentRow(int lastColumn) {
    QTableView& grid = *controls_.grid;
    const int row = session_.CurrentRow() - 1;
    // The session's current row may lie outside the rows the grid has; then the selection is left
    // as it was.
    if (row < 0 || row >= grid.model()->rowCount()) {
        return;
    }
    // Columns are chosen by the positions the user sees; moved columns stay in or out.
    QItemSelection selection;
    for (int position = 0; position <= lastColumn; ++position) {
        const QModelIndex cell =
            grid.model()->index(row, grid.horizontalHeader()->logicalIndex(position));
        selection.select(cell, cell);
    }
    grid.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    grid.viewport()->update();
}

void MainWindowView::ShownLetterChanged() {
    if (busy_) {
        pending_.shownLetter = true;
        Defer();
        return;
    }
    ShowPending();
    DrawShownLetter();
}

void MainWindowView::DrawShownLetter() {
    const ShownLetter& shown = session_.Shown();
    const auto setLabel = [](QLabel* label, const std::string& text) {
        const QString value = QString::fromStdString(text);
        if (label->text() != value) {
            label->setText(value);
            label->repaint();
        }
    };
    setLabel(controls_.letterNumber, shown.number > 0 ? std::to_string(shown.number) : "");
    setLabel(controls_.sender, shown.sender);
    setLabel(controls_.subject, shown.subject);
    setLabel(controls_.received, ListDate(shown.received, session_.Months()));

    const QString text = Utf8WidgetLines(shown.lines);
    // setPlainText resets the text cursor and the undo history, so an unchanged text is left
    // alone. The flag keeps textChanged from storing the drawn text as the user's edit.
    if (controls_.text->toPlainText() != text) {
        drawing_ = true;
        controls_.text->setPlainText(text);
        drawing_ = false;
    }

    // The list grows as letters bring attachments: only new items are added, unless the list
    // was begun anew.
    QListWidget& list = *controls_.attachments;
    const auto listed = static_cast<std::size_t>(list.count());
    // If the list shows a and b and the letter now has a, b and c, the last shown item matches
    // attachments[1] and c is appended; if the letter has just x, two shown items exceed one and
    // the list is cleared. The size test must come first, as it guards the index, and the test for
    // 0 guards item(-1), which is null.
    const bool extends = listed <= shown.attachments.size() &&
                         (listed == 0 || list.item(list.count() - 1)->text().toStdString() ==
                                             shown.attachments[listed - 1]);
    if (!extends) {
        list.clear();
    }
    // The count is read again, because clear() may have made it 0.
    for (std::size_t index = static_cast<std::size_t>(list.count());
         index < shown.attachments.size(); ++index) {
        list.addItem(QString::fromStdString(shown.attachments[index]));
    }
}

void MainWindowView::ShowProgress(int maximum) {
    ShowPending();
    // A maximum of 0 makes Qt show a busy indicator instead of a share done.
    controls_.progress->setRange(0, maximum);
    controls_.progress->setValue(0);
    controls_.progress->show();
}

void MainWindowView::StepProgress() {
    // While busy the bar lags behind, so counting goes on from the waiting value: with the bar at
    // 3, two steps note 4 and then 5, and 5 is drawn once.
    const int value = pending_.progress.value_or(controls_.progress->value()) + 1;
    if (busy_) {
        pending_.progress = value;
        Defer();
        return;
    }
    ShowPending();
    controls_.progress->setValue(value);
}

void MainWindowView::HideProgress() {
    // Draws a waiting step first; left waiting, it would put the old value back after the reset to
    // 0.
    ShowPending();
    controls_.progress->setValue(0);
    controls_.progress->hide();
}

} // namespace velmorant
