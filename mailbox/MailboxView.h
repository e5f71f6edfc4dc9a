#pragma once

// What the mailbox commands need of a window, as small interfaces the main window implements and
// tests fake.
//
// Text types: every text here is UTF-8 (Unicode), as the widgets show it: the program's own texts
// (status, messages) and the session's letter data. Windows-1251 is only where bytes are stored
// or converted: the settings and rules files and their dialog fields (ConnectionSettings holds
// Windows-1251 fields as the settings file does), the archive and the sent-letter log
// (LetterArchive, RecordLog) and the code-page popups (CodePageCommands), each converting at its
// own edge.

#include "settings/SettingsFile.h"

#include <string>

namespace velmorant {

// What connecting to the two servers needs: the status line, the busy cursor, messages to the
// user and the settings with their dialog.
class ConnectionView {
public:
    virtual ~ConnectionView() = default;

    // Writes the status panel and shows it at once.
    virtual void SetStatusText(const std::string& text) = 0;
    // Busy (hourglass) or normal cursor; setting the same state again changes nothing.
    virtual void SetBusyCursor(bool busy) = 0;
    // Lets pending paint and timer events be processed, so the window shows what changed.
    virtual void ProcessPendingEvents() = 0;
    // One modal message with an OK button; returns when it is closed.
    virtual void ShowMessage(const std::string& text) = 0;

    // The settings dialog's fields as they stand now (not trimmed).
    virtual ConnectionSettings Settings() = 0;
    // Opens the settings dialog modally; returns when it closes, with the fields reloaded from the
    // settings file as the window's activation does.
    virtual void OpenSettingsDialog() = 0;
};

// The main window as the mailbox commands see it. The commands change the session's data (its
// letters, current row and shown letter) and then say what changed; the window draws it.
class MailboxView : public ConnectionView {
public:
    // Rows first to last (from 1) of the session's letters changed; when the list was made anew,
    // first is 1 and last its new count.
    virtual void LetterRowsChanged(int first, int last) = 0;
    // The session's current row changed; select: its columns are selected as a click selects
    // them.
    virtual void CurrentRowChanged(bool select) = 0;
    // The session's shown letter changed (labels, text, attachments).
    virtual void ShownLetterChanged() = 0;

    // The progress bar: shown at 0 of maximum, advanced by one, set back to 0 and hidden.
    virtual void ShowProgress(int maximum) = 0;
    virtual void StepProgress() = 0;
    virtual void HideProgress() = 0;
};

} // namespace velmorant
