#include "mailbox/CodePageCommands.h"

#include "mailbox/MailboxSession.h"
#include "mailbox/MailboxView.h"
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

void ConvertSubjectCell(MailboxView& view, MailboxSession& session, CodePageDirection direction) {
    const int row = session.CurrentRow();
    if (row < 1 || row > session.Letters().ListedCount()) {
        return;
    }
    std::string& subject = session.Letters().Row(row).subject;
    if (subject.empty()) {
        return;
    }
    subject = Convert(subject, direction);
    view.LetterRowsChanged(row, row);
}

// The text is converted as one, lines joined with CR LF; the conversion leaves CR and LF alone,
// so converting line by line gives the same.
void ConvertLetterText(MailboxView& view, MailboxSession& session, CodePageDirection direction) {
    std::vector<std::string>& lines = session.Shown().lines;
    if (lines.empty()) {
        return;
    }
    for (std::string& line : lines) {
        line = Convert(line, direction);
    }
    view.ShownLetterChanged();
}

} // namespace velmorant
