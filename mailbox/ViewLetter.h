#pragma once

// "Читать текст письма": fetches the letter of the current row and shows it below the list: its
// number, sender, date and subject as its row holds them, its text, and its attachments saved
// into the attachment folder and listed.

#include "mailbox/MailboxCommand.h"
#include "message/LetterText.h"

#include <cstddef>
#include <string>
#include <vector>

namespace velmorant {

class AttachmentStore;
class MailboxSession;
class TIdMessage;

// Whether showing a letter copies its row's date into the shown letter's. The letter view does;
// the processing run leaves that date as it was.
enum class ReceivedLabel { Copied, Untouched };

// The session's shown letter becomes the listed row's: its number, and the sender, date (when
// copied) and subject as the row holds them; its text is emptied. The view is not told yet.
void ShowLetterHeading(MailboxSession& session, int row, ReceivedLabel received);

// A line of a letter's text longer than this many bytes is shown cut, with kCutLineMark after
// it; the text returned for the letter's fields keeps it whole.
inline constexpr std::size_t kMaxShownLine = 10000;
inline constexpr char kCutLineMark[] = " [...]";

// The lines as the text area shows them: each longer line cut after kMaxShownLine bytes (not
// inside a UTF-8 sequence) and marked.
std::vector<std::string> ShownLines(const std::vector<std::string>& lines);

// The session's fetched letter becomes the shown letter's text (ReadLetterText, long lines cut by
// ShownLines), its attachments saved into the store and added to the shown letter's list
// (SaveLetterAttachments), and the view told, also when saving an attachment failed; returns the
// text's lines whole (UTF-8), and whether it was read to its end.
ShownText ShowLetterContent(MailboxView& view, MailboxSession& session,
                            AttachmentStore& attachments);

class ViewLetter : public MailboxCommand {
public:
    using MailboxCommand::MailboxCommand;
    void Run();
};

} // namespace velmorant
