#include "mailbox/CodePageCommands.h"

#include "mailbox/MailboxView.h"
#include "mailbox/MessageList.h"
#include "text/CyrillicCodePages.h"

namespace velmorant {

namespace {

void Convert(std::string& text, CodePageDirection direction) {
    if (direction == CodePageDirection::Koi8rToWindows1251) {
        Koi_WinConvertInPlace(text);
    } else {
        Win_KoiConvertInPlace(text);
    }
}

} // namespace

void ConvertSubjectCell(MailboxView& view, CodePageDirection direction) {
    const int row = view.GridRow();
    std::string subject = view.GridCell(kSubjectColumn, row);
    if (subject.empty()) {
        return;
    }
    Convert(subject, direction);
    view.SetGridCell(kSubjectColumn, row, subject);
}

// The text is converted as one, lines joined with CR LF; the conversion leaves CR and LF alone,
// so converting line by line gives the same.
void ConvertLetterText(MailboxView& view, CodePageDirection direction) {
    std::vector<std::string> lines = view.TextLines();
    if (lines.empty()) {
        return;
    }
    for (std::string& line : lines) {
        Convert(line, direction);
    }
    view.SetTextLines(lines);
}

} // namespace velmorant
