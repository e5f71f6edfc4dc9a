#pragma once

// The four hand conversions between KOI8-R and Windows-1251: on the subject of the current row
// and on the whole shown text. They need no connection and no shown letter. They work on what is
// shown: each character Windows-1251 holds is taken as its byte and goes through the table; a
// character outside the code page is left as it is.

namespace velmorant {

class MailboxSession;
class MailboxView;

enum class CodePageDirection { Koi8rToWindows1251, Windows1251ToKoi8r };

// The subject of the session's current row, when it is a listed row with a subject.
void ConvertSubjectCell(MailboxView& view, MailboxSession& session, CodePageDirection direction);
// The shown letter's text.
void ConvertLetterText(MailboxView& view, MailboxSession& session, CodePageDirection direction);

} // namespace velmorant
