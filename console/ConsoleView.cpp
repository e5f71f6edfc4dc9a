#include "console/ConsoleView.h"

#include "text/TerminalText.h"

namespace velmorant {

ConsoleView::ConsoleView(std::ostream& out, ConnectionSettings settings)
    : out_(out), settings_(std::move(settings)) {}

void ConsoleView::ShowMessage(const std::string& text) {
    // Messages name letters by their sender, subject and attachments, which the letter chose.
    out_ << TerminalText(text, true);
    if (text.empty() || text.back() != '\n') {
        out_ << '\n';
    }
    out_.flush();
}

std::string ConsoleView::GridCell(int column, int row) const {
    if (row != cellsRow_) {
        return {};
    }
    const auto found = cells_.find(column);
    return found != cells_.end() ? found->second : std::string();
}

void ConsoleView::SetGridCell(int column, int row, std::string_view text) {
    if (row != cellsRow_) {
        cells_.clear();
        cellsRow_ = row;
    }
    cells_[column] = std::string(text);
}

void ConsoleView::SetGridRowCount(int rows) {
    rows_ = rows < 1 ? 1 : rows;
    if (cellsRow_ >= rows_) {
        cells_.clear();
        cellsRow_ = 0;
    }
}

void ConsoleView::ShowProgress(int maximum) {
    progressMaximum_ = maximum;
    progress_ = 0;
}

void ConsoleView::StepProgress() {
    ++progress_;
    if (progress_ % 100 == 0 || progress_ == progressMaximum_) {
        out_ << "Прочитано писем: " << progress_ << " из " << progressMaximum_ << '\n';
        out_.flush();
    }
}

} // namespace velmorant
