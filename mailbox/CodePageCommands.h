#pragma once

// The four hand conversions between KOI8-R and Windows-1251: on the subject cell of the grid's
// current row and on the whole letter text. They need no connection and no shown letter. They
// work on what is shown: each character Windows-1251 holds is taken as its byte and goes through
// the table; a character outside the code page is left as it is.

namespace velmorant {

class MailboxView;

enum class CodePageDirection { Koi8rToWindows1251, Windows1251ToKoi8r };

void ConvertSubjectCell(MailboxView& view, CodePageDirection direction);
void ConvertLetterText(MailboxView& view, CodePageDirection direction);

} // namespace velmorant
