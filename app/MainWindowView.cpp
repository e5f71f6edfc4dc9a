#include "app/MainWindowView.h"

#include "app/LetterListModel.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/WidgetText.h"
#include "platform/workbook/CalcOffice.h"
#include "settings/ui/UnitAdjustment.h"

#include <QCoreApplication>
#include <QGuiApplication>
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
    showTimer_->setInterval(0);
    QObject::connect(showTimer_.get(), &QTimer::timeout, [this] { ShowPending(); });
    session_.Connection().SetWaitHook([this] { KeepPainting(); });
    controls_.office->SetWaitHook([this] { KeepPainting(); });
}

MainWindowView::~MainWindowView() {
    controls_.office->SetWaitHook({});
    session_.Connection().SetWaitHook({});
}

bool MainWindowView::Deferring() const {
    return QGuiApplication::overrideCursor() != nullptr;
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
    Pending pending = std::move(pending_);
    pending_ = Pending();
    anyPending_ = false;
    showTimer_->stop();
    if (pending.row) {
        QTableView& grid = *controls_.grid;
        const int column = grid.currentIndex().column() >= 0 ? grid.currentIndex().column() : 0;
        grid.setCurrentIndex(grid.model()->index(*pending.row - 1, column));
    }
    if (pending.selectedColumns) {
        SelectCurrentRow(*pending.selectedColumns);
    }
    for (std::size_t index = 0; index < pending.labels.size(); ++index) {
        if (pending.labels[index]) {
            LabelOf(static_cast<MailboxLabel>(index))
                ->setText(QString::fromStdString(*pending.labels[index]));
        }
    }
    if (pending.text) {
        controls_.text->setPlainText(Utf8WidgetLines(*pending.text));
    }
    if (pending.progress) {
        controls_.progress->setValue(*pending.progress);
    }
}

void MainWindowView::KeepPainting() {
    const auto now = std::chrono::steady_clock::now();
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
    controls_.statusBar->repaint();
}

void MainWindowView::SetBusyCursor(bool busy) {
    ShowPending();
    velmorant::SetBusyCursor(busy);
}

void MainWindowView::ProcessPendingEvents() {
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

int MainWindowView::LetterCount() const {
    return session_.LetterCount();
}

void MainWindowView::SetLetterCount(int count) {
    session_.SetLetterCount(count);
}

LetterIds& MainWindowView::RowIds() {
    return session_.RowIds();
}

int MainWindowView::ModelColumn(int position) const {
    return controls_.grid->horizontalHeader()->logicalIndex(position);
}

std::string MainWindowView::GridCell(int column, int row) const {
    const LetterListModel& letters = *controls_.letters;
    const int modelColumn = ModelColumn(column);
    if (row == 0) {
        return letters.Heading(modelColumn);
    }
    return letters.Cell(modelColumn, row - 1);
}

void MainWindowView::SetGridCell(int column, int row, std::string_view text) {
    LetterListModel& letters = *controls_.letters;
    if (row == 0) {
        letters.SetHeading(ModelColumn(column), text);
    } else {
        letters.SetCell(ModelColumn(column), row - 1, text);
        FitColumn(ModelColumn(column), row - 1);
    }
}

void MainWindowView::FitColumn(int modelColumn, int row) {
    QTableView& grid = *controls_.grid;
    const QModelIndex cell = grid.model()->index(row, modelColumn);
    // The heading counts from the first data on: before any letter the columns keep the widths
    // they start with.
    int needed = grid.horizontalHeader()->sectionSizeHint(modelColumn);
    if (!controls_.letters->Cell(modelColumn, row).empty()) {
        // One pixel for the grid line.
        needed = std::max(needed, grid.sizeHintForIndex(cell).width() + 1);
    }
    if (needed > grid.columnWidth(modelColumn)) {
        grid.setColumnWidth(modelColumn, needed);
    }
}

int MainWindowView::GridRowCount() const {
    return controls_.letters->rowCount() + 1;
}

void MainWindowView::SetGridRowCount(int rows) {
    controls_.letters->SetRowCount(rows - 1);
}

int MainWindowView::GridRow() const {
    if (pending_.row) {
        return *pending_.row;
    }
    const int current = controls_.grid->currentIndex().row();
    return current >= 0 ? current + 1 : 1;
}

void MainWindowView::SetGridRow(int row) {
    if (Deferring()) {
        // Making a row current replaces the selection, so one made before is moot.
        pending_.row = row;
        pending_.selectedColumns.reset();
        Defer();
        return;
    }
    ShowPending();
    QTableView& grid = *controls_.grid;
    const int column = grid.currentIndex().column() >= 0 ? grid.currentIndex().column() : 0;
    grid.setCurrentIndex(grid.model()->index(row - 1, column));
}

void MainWindowView::SelectGridRow(int lastColumn) {
    if (Deferring()) {
        pending_.selectedColumns = lastColumn;
        Defer();
        return;
    }
    ShowPending();
    SelectCurrentRow(lastColumn);
}

void MainWindowView::SelectCurrentRow(int lastColumn) {
    QTableView& grid = *controls_.grid;
    const int row = GridRow() - 1;
    if (row < 0 || row >= grid.model()->rowCount()) {
        return;
    }
    // Columns are chosen by the positions the user sees; moved columns stay in or out.
    QItemSelection selection;
    for (int position = 0; position <= lastColumn; ++position) {
        const QModelIndex cell = grid.model()->index(row, ModelColumn(position));
        selection.select(cell, cell);
    }
    grid.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void MainWindowView::RepaintGrid() {
    controls_.grid->viewport()->update();
    if (Deferring()) {
        KeepPainting();
    }
}

QLabel* MainWindowView::LabelOf(MailboxLabel label) const {
    switch (label) {
    case MailboxLabel::LetterTotal:
        return controls_.letterTotal;
    case MailboxLabel::LetterNumber:
        return controls_.letterNumber;
    case MailboxLabel::Subject:
        return controls_.subject;
    case MailboxLabel::Sender:
        return controls_.sender;
    case MailboxLabel::Received:
        return controls_.received;
    }
    return controls_.letterNumber;
}

std::string MainWindowView::LabelText(MailboxLabel label) const {
    const auto& pending = pending_.labels[static_cast<std::size_t>(label)];
    if (pending) {
        return *pending;
    }
    return LabelOf(label)->text().toStdString();
}

void MainWindowView::SetLabelText(MailboxLabel label, std::string_view text) {
    if (Deferring()) {
        pending_.labels[static_cast<std::size_t>(label)] = std::string(text);
        Defer();
        return;
    }
    ShowPending();
    QLabel* widget = LabelOf(label);
    widget->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    widget->repaint();
}

std::vector<std::string> MainWindowView::TextLines() const {
    if (pending_.text) {
        return *pending_.text;
    }
    const QString text = controls_.text->toPlainText();
    std::vector<std::string> lines;
    if (text.isEmpty()) {
        return lines;
    }
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        lines.push_back(line.toStdString());
    }
    return lines;
}

void MainWindowView::SetTextLines(const std::vector<std::string>& lines) {
    if (Deferring()) {
        pending_.text = lines;
        Defer();
        return;
    }
    ShowPending();
    controls_.text->setPlainText(Utf8WidgetLines(lines));
}

void MainWindowView::AppendTextLines(const std::vector<std::string>& lines) {
    if (lines.empty()) {
        return;
    }
    if (pending_.text && Deferring()) {
        // An empty text area takes the lines as they are; one with text gets them below it.
        std::vector<std::string>& text = *pending_.text;
        if (text.empty() || (text.size() == 1 && text.front().empty())) {
            text = lines;
        } else {
            text.insert(text.end(), lines.begin(), lines.end());
        }
        return;
    }
    ShowPending();
    if (controls_.text->document()->isEmpty()) {
        SetTextLines(lines);
    } else {
        controls_.text->appendPlainText(Utf8WidgetLines(lines));
    }
}

void MainWindowView::ClearAttachmentItems() {
    controls_.attachments->clear();
}

void MainWindowView::AddAttachmentItem(const std::string& path) {
    controls_.attachments->addItem(QString::fromStdString(path));
}

void MainWindowView::ShowProgress(int maximum) {
    ShowPending();
    controls_.progress->setRange(0, maximum);
    controls_.progress->setValue(0);
    controls_.progress->show();
}

void MainWindowView::StepProgress() {
    const int value = pending_.progress.value_or(controls_.progress->value()) + 1;
    if (Deferring()) {
        pending_.progress = value;
        Defer();
        return;
    }
    ShowPending();
    controls_.progress->setValue(value);
}

void MainWindowView::HideProgress() {
    ShowPending();
    controls_.progress->setValue(0);
    controls_.progress->hide();
}

} // namespace velmorant
