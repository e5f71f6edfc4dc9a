#pragma once

// The main window's part in a processing run without a window: messages become lines on the
// error stream, the progress a line per hundred letters, the settings are the settings file's.
// The session's letters and shown letter are drawn nowhere, since nobody looks at them.

#include "mailbox/MailboxView.h"

#include <ostream>
#include <utility>

namespace velmorant {

class ConsoleView : public MailboxView {
public:
    // Writes to out (UTF-8); settings stand for the settings dialog's fields.
    ConsoleView(std::ostream& out, ConnectionSettings settings);

    // Status texts are the window's passing hints; the command's lines say more.
    void SetStatusText(const std::string&) override {}
    void SetBusyCursor(bool) override {}
    void ProcessPendingEvents() override {}
    // The text as the message box shows it, control characters but its line ends replaced
    // (TerminalText), then a line end.
    void ShowMessage(const std::string& text) override;
    ConnectionSettings Settings() override { return settings_; }
    // There is no dialog to open: the command checks the settings before it starts the run.
    void OpenSettingsDialog() override {}

    void LetterRowsChanged(int, int) override {}
    void CurrentRowChanged(bool) override {}
    void ShownLetterChanged() override {}

    // "Прочитано писем: 100 из 1000" after every hundredth letter and after the last.
    void ShowProgress(int maximum) override;
    void StepProgress() override;
    void HideProgress() override {}

private:
    std::ostream& out_;
    ConnectionSettings settings_;
    int progressMaximum_ = 0;
    int progress_ = 0;
};

} // namespace velmorant
