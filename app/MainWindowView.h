#pragma once

// The main window as the mailbox commands see it.

#include "mailbox/MailboxView.h"

#include <chrono>

namespace velmorant {

class TMain;

class MainWindowView : public MailboxView {
public:
    explicit MainWindowView(TMain& window);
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
    // While a command waits on a server: paint and timer events, at most every 40 ms.
    void KeepPainting();

    TMain& window_;
    std::chrono::steady_clock::time_point lastPaint_{};
};

} // namespace velmorant
