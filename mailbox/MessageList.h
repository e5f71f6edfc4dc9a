#pragma once

// The rows of the message grid, as the headers command and the processing run fill them.

#include "message/InternetDate.h"

#include <string>

namespace velmorant {

class MailboxView;
class TIdMessage;

// Grid columns by position.
enum ListColumn {
    kNumberColumn = 0,
    kSenderColumn = 1,
    kSubjectColumn = 2,
    kReceivedColumn = 3,
    kSizeColumn = 4,
    kDeletedColumn = 5,
};

// The mark of a letter this program deleted, in Windows-1251 ("Да").
std::string DeletedMark();

// "dd mmm yyyy hh:mm:ss" with the short month name of the user's locale, in Windows-1251; ""
// for a letter without a readable date.
std::string ListDate(TDateTime date);

// Fills row's six cells from a letter's header: its number, the bare sender address, the subject
// converted from KOI8-R and trimmed, the date, the size (-1: none) and an empty deletion mark.
void WriteListRow(MailboxView& view, int row, const TIdMessage& header, int size);

// "(всего: N)" for the letter total label, in Windows-1251.
std::string LetterTotalText(int count);

} // namespace velmorant
