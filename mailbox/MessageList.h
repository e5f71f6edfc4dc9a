#pragma once

// Listing the letters of the mailbox into the session, as the headers command and the processing
// run do.

#include "message/InternetDate.h"

#include <array>
#include <functional>
#include <string>

namespace velmorant {

class MailboxSession;
class MailboxView;
class TIdMessage;
class TIdPOP3;
struct LetterRow;

// Grid columns by position.
enum ListColumn {
    kNumberColumn = 0,
    kSenderColumn = 1,
    kSubjectColumn = 2,
    kReceivedColumn = 3,
    kSizeColumn = 4,
    kDeletedColumn = 5,
};

// The mark of a letter this program deleted ("Да").
std::string DeletedMark();

// The twelve short month names of the date column, January first (UTF-8).
using MonthNames = std::array<std::string, 12>;
// "01" to "12": the names of a session that was given none.
inline const MonthNames kNumberedMonths = {"01", "02", "03", "04", "05", "06",
                                           "07", "08", "09", "10", "11", "12"};

// "dd mmm yyyy hh:mm:ss" with the short month name; "" for a letter without a readable date.
std::string ListDate(TDateTime date, const MonthNames& months);

// The text of a letter's cell in a column, as the list shows it.
std::string ListCellText(const LetterRow& row, ListColumn column, const MonthNames& months);

// Fills a row from a letter's header: the bare sender address and the subject, both decoded
// (DecodedSender, DecodedSubject: KOI8-R letters read through the program's table as always), the
// subject trimmed, the date, the size (-1: none) and no deletion mark. Returns a digest of the
// header lines as read (HexDigest), which tells the letter from another the server gives the same
// id.
std::string ReadListRow(LetterRow& row, const TIdMessage& header, int size);

// What a command does with each row as ListLetters fills it.
struct ListingSteps {
    // Make each row current and select it as a click would.
    bool selectEachRow = false;
    // Runs once the row is filled and the progress advanced: the row, and the digest of its
    // header (ReadListRow).
    std::function<void(const LetterRow& row, const std::string& headerDigest)> afterRow;
    // Runs instead of afterRow for a letter whose header could not be read (its row holds its
    // number and size alone): the letter's number and size and why (UTF-8).
    std::function<void(int number, int size, const std::string& reason)> unreadableRow;
    // Runs after the rows of each batch had their afterRow or unreadableRow.
    std::function<void()> afterBatch = {};
};

// Lists every letter of the mailbox into the session: the count (STAT) into the letter count,
// one row per letter with the row ids (UIDL; not asked of an empty mailbox), and the progress bar
// shown; then for each letter its header (TOP n 0) into the message object and its size (LIST n)
// into its row, the view told and the progress advanced. The progress bar is left shown. Returns
// the count.
//
// The letters go in batches. Without PIPELINING a batch is one letter, its commands each sent
// when the one before was answered. With it, the sizes come from one LIST for all letters, and
// each batch of kListingBatch letters has its TOP commands sent at once; the batch's rows are
// all filled before their afterRow steps run (so those may send commands of their own), then
// afterBatch runs. A count over TIdPOP3::kMaxLetters, or one the server's unique
// ids do not back, raises before any row is made; a header that cannot be read leaves its row
// with the letter's number and size while the connection is still in step.
int ListLetters(MailboxView& view, MailboxSession& session, TIdPOP3& pop3,
                const ListingSteps& steps = {});

// Letters in one batch of a listing with PIPELINING (at most TIdPOP3::kMaxAhead).
inline constexpr int kListingBatch = 32;

// "(всего: N)" for the letter total label.
std::string LetterTotalText(int count);

} // namespace velmorant
