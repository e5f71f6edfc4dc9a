#pragma once

// "Читать текст письма": fetches the letter of the current row and shows it below the grid: its
// number, sender, date and subject as the grid shows them, its text, and its attachments saved
// into the attachment folder and listed.

#include "mailbox/MailboxCommand.h"
#include "message/LetterText.h"

#include <cstddef>
#include <string>
#include <vector>

namespace velmorant {

class AttachmentStore;
class TIdMessage;

// Whether showing a letter copies the grid's date into the "Получено" label. The letter view does;
// the processing run leaves that label as it was.
enum class ReceivedLabel { Copied, Untouched };

// The labels of the letter shown for a grid row: its number, and the sender, date (when copied)
// and subject as the row shows them; the text area is emptied.
void ShowLetterHeading(MailboxView& view, int row, ReceivedLabel received);

// A line of a letter's text longer than this many bytes is shown cut, with kCutLineMark after
// it; the text returned for the letter's fields keeps it whole.
inline constexpr std::size_t kMaxShownLine = 10000;
inline constexpr char kCutLineMark[] = " [...]";

// The lines as the text area shows them: each longer line cut after kMaxShownLine bytes (not
// inside a UTF-8 sequence) and marked.
std::vector<std::string> ShownLines(const std::vector<std::string>& lines);

// The fetched letter's text into the text area (ReadLetterText, long lines cut by ShownLines) and
// its attachments saved and listed (SaveLetterAttachments); returns the text's lines whole
// (UTF-8), and whether it was read to its end.
ShownText ShowLetterContent(MailboxView& view, TIdMessage& message, AttachmentStore& attachments);

class ViewLetter : public MailboxCommand {
public:
    ViewLetter(MailboxView& view, MailServerConnection& connection, TIdMessage& message,
               AttachmentStore& attachments)
        : MailboxCommand(view, connection), message(message), attachments(attachments) {}
    void Run();

private:
    TIdMessage& message;
    AttachmentStore& attachments;
};

} // namespace velmorant
