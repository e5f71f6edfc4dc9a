#include "app/MainWindowView.h"

#include "app/Unit1.h"
#include "platform/net/TcpSocket.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"
#include "platform/ui/WidgetText.h"
#include "settings/ui/UnitAdjustment.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableWidget>

namespace velmorant {

namespace {

QLabel* LabelOf(const TMain& window, MailboxLabel label) {
    switch (label) {
    case MailboxLabel::LetterTotal:
        return window.Label3;
    case MailboxLabel::LetterNumber:
        return window.Label4;
    case MailboxLabel::Subject:
        return window.Label6;
    case MailboxLabel::Sender:
        return window.Label8;
    case MailboxLabel::Received:
        return window.Label11;
    }
    return window.Label4;
}

} // namespace

MainWindowView::MainWindowView(TMain& window) : window_(window) {
    SetConnectionWaitHook([this] { KeepPainting(); });
}

MainWindowView::~MainWindowView() {
    SetConnectionWaitHook({});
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
    window_.SetStatusText(QString::fromStdString(text));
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
    return window_.Adjustment->Settings();
}

void MainWindowView::OpenSettingsDialog() {
    ShowModal(*window_.Adjustment);
    // What the connection uses is what was saved, as after the window's activation.
    window_.Adjustment->LoadSettingsFile();
}

int MainWindowView::LetterCount() const {
    return window_.LetterCount;
}

void MainWindowView::SetLetterCount(int count) {
    window_.LetterCount = count;
}

LetterIds& MainWindowView::RowIds() {
    return window_.RowIds;
}

std::string MainWindowView::GridCell(int column, int row) const {
    return window_.GridCell(column, row);
}

void MainWindowView::SetGridCell(int column, int row, std::string_view text) {
    window_.SetGridCell(column, row, text);
}

int MainWindowView::GridRowCount() const {
    return window_.GridRowCount();
}

void MainWindowView::SetGridRowCount(int rows) {
    window_.SetGridRowCount(rows);
}

int MainWindowView::GridRow() const {
    return window_.GridRow();
}

void MainWindowView::SetGridRow(int row) {
    QTableWidget& grid = *window_.StringGrid1;
    const int column = grid.currentColumn() >= 0 ? grid.currentColumn() : 0;
    grid.setCurrentCell(row - 1, column);
}

void MainWindowView::SelectGridRow(int lastColumn) {
    QTableWidget& grid = *window_.StringGrid1;
    const int row = GridRow() - 1;
    if (row < 0 || row >= grid.rowCount()) {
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
}

void MainWindowView::RepaintGrid() {
    window_.StringGrid1->viewport()->update();
}

std::string MainWindowView::LabelText(MailboxLabel label) const {
    return FromWidgetText(LabelOf(window_, label)->text());
}

void MainWindowView::SetLabelText(MailboxLabel label, std::string_view text) {
    QLabel* widget = LabelOf(window_, label);
    widget->setText(ToWidgetText(text));
    widget->repaint();
}

std::vector<std::string> MainWindowView::TextLines() const {
    const QString text = window_.Memo1->toPlainText();
    std::vector<std::string> lines;
    if (text.isEmpty()) {
        return lines;
    }
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        lines.push_back(FromWidgetText(line));
    }
    return lines;
}

void MainWindowView::SetTextLines(const std::vector<std::string>& lines) {
    window_.Memo1->setPlainText(ToWidgetLines(lines));
}

void MainWindowView::AppendTextLines(const std::vector<std::string>& lines) {
    if (lines.empty()) {
        return;
    }
    if (window_.Memo1->document()->isEmpty()) {
        SetTextLines(lines);
    } else {
        window_.Memo1->appendPlainText(ToWidgetLines(lines));
    }
}

void MainWindowView::ClearAttachmentItems() {
    window_.ListView1->clear();
}

void MainWindowView::AddAttachmentItem(const std::string& path) {
    window_.ListView1->addItem(QString::fromStdString(path));
}

void MainWindowView::ShowProgress(int maximum) {
    window_.ProgressBar1->setRange(0, maximum);
    window_.ProgressBar1->setValue(0);
    window_.ProgressBar1->show();
}

void MainWindowView::StepProgress() {
    window_.ProgressBar1->setValue(window_.ProgressBar1->value() + 1);
}

void MainWindowView::HideProgress() {
    window_.ProgressBar1->setValue(0);
    window_.ProgressBar1->hide();
}

} // namespace velmorant
