#include "mailbox/CodePageCommands.h"

#include "mailbox/MailboxView.h"
#include "mailbox/MessageList.h"
#include "text/CyrillicCodePages.h"
#include "text/Windows1251Utf8.h"

namespace velmorant {

namespace {

// The shown text's characters that Windows-1251 holds go through the table as their bytes; a
// character outside the code page (Қ, €, an emoji) is left as it is.
std::string Convert(std::string_view text, CodePageDirection direction) {
    return ConvertWindows1251Characters(text, direction == CodePageDirection::Koi8rToWindows1251
                                                  ? Koi_WinConvertInPlace
                                                  : Win_KoiConvertInPlace);
}

} // namespace

void ConvertSubjectCell(MailboxView& view, CodePageDirection direction) {
    const int row = view.GridRow();
    const std::string subject = view.GridCell(kSubjectColumn, row);
    if (subject.empty()) {
        return;
    }
    view.SetGridCell(kSubjectColumn, row, Convert(subject, direction));
}

// The text is converted as one, lines joined with CR LF; the conversion leaves CR and LF alone,
// so converting line by line gives the same.
void ConvertLetterText(MailboxView& view, CodePageDirection direction) {
    std::vector<std::string> lines = view.TextLines();
    if (lines.empty()) {
        return;
    }
    for (std::string& line : lines) {
        line = Convert(line, direction);
    }
    view.SetTextLines(lines);
}

} // namespace velmorant
