#pragma once

// Test pieces of the compose tests: a recording compose form and what Python's email package
// reads in a delivered letter.

#include "compose/NewMailSend.h"
#include "text/Windows1251Utf8.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmorant::test {

// The compose form without a display: fields to fill, and the status texts and messages it was
// given, in order.
class RecordingNewMailView : public NewMailView {
public:
    bool oneAddress = true;
    // Windows-1251, as the form's fields give them.
    std::string recipient;
    std::string workbook;
    std::string subject;
    std::string attachment;
    std::vector<std::string> lines;
    ConnectionSettings settings;

    std::vector<std::string> statuses;
    std::vector<std::string> messages;
    bool busy = false;
    // What the user does while the send lets events through.
    std::function<void()> duringEvents;

    void SetStatusText(const std::string& text) override { statuses.push_back(text); }
    void SetBusyCursor(bool value) override { busy = value; }
    void ProcessPendingEvents() override {
        if (duringEvents)
            duringEvents();
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    ConnectionSettings Settings() override { return settings; }
    void OpenSettingsDialog() override { messages.push_back("(settings dialog)"); }

    bool OneAddressMode() const override { return oneAddress; }
    std::string RecipientText() const override { return recipient; }
    std::string AddressWorkbookPath() const override { return workbook; }
    std::string SubjectText() const override { return subject; }
    std::string AttachmentPath() const override { return attachment; }
    std::string AttachmentText() const override { return Utf8ToWindows1251(attachment); }
    std::vector<std::string> TextLines() const override { return lines; }
    void SetTextLines(const std::vector<std::string>& value) override { lines = value; }
};

// What /usr/bin/python3's email package reads in a letter file: NAME, VALUE pairs in order
// (tests/compose/letter_summary.py says which).
class LetterSummary {
public:
    explicit LetterSummary(const std::string& path);
    // The first value of the name ("" when none).
    std::string Get(const std::string& name) const;
    std::vector<std::string> All(const std::string& name) const;

private:
    std::vector<std::pair<std::string, std::string>> facts_;
};

} // namespace velmorant::test
