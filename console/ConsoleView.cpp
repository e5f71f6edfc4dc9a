/*
 * Writes messages and progress to the given stream as plain lines, flushed after each one so that
 * a reader sees them while the run goes on.
 */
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

void ConsoleView::ShowProgress(int maximum) {
    progressMaximum_ = maximum;
    progress_ = 0;
}

void ConsoleView::StepProgress() {
    ++progress_;
    // With a maximum of 250, lines come at 100, 200 and 250; with 300, the last step meets both
    // conditions but prints one line.
    if (progress_ % 100 == 0 || progress_ == progressMaximum_) {
        out_ << "Прочитано писем: " << progress_ << " из " << progressMaximum_ << '\n';
        out_.flush();
    }
}

} // namespace velmorant
