#include "app/MainWindowView.h"

#include "app/LetterListModel.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/WidgetText.h"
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
#include <algorithm>

namespace velmorant {

MainWindowView::MainWindowView(const MainWindowControls& controls, MailboxSession& session)
    : controls_(controls), session_(session) {
    session_.Connection().SetWaitHook([this] { KeepPainting(); });
}

MainWindowView::~MainWindowView() {
    session_.Connection().SetWaitHook({});
}

void MainWindowView::KeepPainting() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPaint_ < std::chrono::milliseconds(100)) {
        return;
    }
    lastPaint_ = now;
    // User input waits, so no second command can start inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindowView::SetStatusText(const std::string& text) {
    controls_.status->setText(QString::fromStdString(text));
    controls_.statusBar->repaint();
}

void MainWindowView::SetBusyCursor(bool busy) {
    velmorant::SetBusyCursor(busy);
}

void MainWindowView::ProcessPendingEvents() {
    lastPaint_ = std::chrono::steady_clock::now();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindowView::ShowMessage(const std::string& text) {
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
    const int current = controls_.grid->currentIndex().row();
    return current >= 0 ? current + 1 : 1;
}

void MainWindowView::SetGridRow(int row) {
    QTableView& grid = *controls_.grid;
    const int column = grid.currentIndex().column() >= 0 ? grid.currentIndex().column() : 0;
    grid.setCurrentIndex(grid.model()->index(row - 1, column));
}

void MainWindowView::SelectGridRow(int lastColumn) {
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
    return LabelOf(label)->text().toStdString();
}

void MainWindowView::SetLabelText(MailboxLabel label, std::string_view text) {
    QLabel* widget = LabelOf(label);
    widget->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    widget->repaint();
}

std::vector<std::string> MainWindowView::TextLines() const {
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
    controls_.text->setPlainText(Utf8WidgetLines(lines));
}

void MainWindowView::AppendTextLines(const std::vector<std::string>& lines) {
    if (lines.empty()) {
        return;
    }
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
    controls_.progress->setRange(0, maximum);
    controls_.progress->setValue(0);
    controls_.progress->show();
}

void MainWindowView::StepProgress() {
    controls_.progress->setValue(controls_.progress->value() + 1);
}

void MainWindowView::HideProgress() {
    controls_.progress->setValue(0);
    controls_.progress->hide();
}

} // namespace velmorant
