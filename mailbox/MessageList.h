#pragma once

// The rows of the message grid, as the headers command and the processing run fill them.

#include "message/InternetDate.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace velmorant {

class MailboxView;
class TIdMessage;
class TIdPOP3;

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
// The user's: those of the system locale.
MonthNames UserMonthNames();

// "dd mmm yyyy hh:mm:ss" with the short month name; "" for a letter without a readable date.
std::string ListDate(TDateTime date, const MonthNames& months = UserMonthNames());

// What a row says of its letter (UTF-8).
struct ListRow {
    std::string sender;
    std::string subject;
    // A digest of the letter's header lines as read (HexDigest): tells it from another letter
    // the server gives the same id.
    std::string headerDigest = {};
};

// Fills row's six cells from a letter's header: its number, the bare sender address and the
// subject, both decoded (DecodedSender, DecodedSubject: KOI8-R letters read through the program's
// table as always), the subject trimmed, the date, the size (-1: none) and an empty deletion mark.
// Returns the sender and subject written, and the header's digest.
ListRow WriteListRow(MailboxView& view, int row, const TIdMessage& header, int size,
                     const MonthNames& months = UserMonthNames());

// What a command does with each row as ListLetters fills it.
struct ListingSteps {
    // Make each row current and select it as a click would, before the grid is repainted.
    bool selectEachRow = false;
    // Runs once the row is shown and the progress advanced: the letter's number and size and
    // what its row says.
    std::function<void(int number, int size, const ListRow& row)> afterRow;
    // Runs instead of afterRow for a letter whose header could not be read (its row holds its
    // number and size alone): the letter's number and size and why (UTF-8).
    std::function<void(int number, int size, const std::string& reason)> unreadableRow;
    // The month names of the date column; the user's when none are given.
    std::optional<MonthNames> monthNames = std::nullopt;
    // Runs after the rows of each batch had their afterRow or unreadableRow.
    std::function<void()> afterBatch = {};
};

// Lists every letter of the mailbox in the grid: the count (STAT) into the letter count and the
// total label, one row per letter, the row ids (UIDL; not asked of an empty mailbox) and the
// progress bar shown; then for each letter its header (TOP n 0) into the message object and its
// size (LIST n) into its row, the grid repainted and the progress advanced. The progress bar is
// left shown. Returns the count.
//
// The letters go in batches. Without PIPELINING a batch is one letter, its commands each sent
// when the one before was answered. With it, the sizes come from one LIST for all letters, and
// each batch of kListingBatch letters has its TOP commands sent at once; the batch's rows are
// all filled before their afterRow steps run (so those may send commands of their own), then
// afterBatch runs. A count over TIdPOP3::kMaxLetters, or one the server's unique
// ids do not back, raises before any row is made; a header that cannot be read leaves its row
// with the letter's number and size while the connection is still in step.
int ListLetters(MailboxView& view, TIdPOP3& pop3, TIdMessage& header,
                const ListingSteps& steps = {});

// Letters in one batch of a listing with PIPELINING (at most TIdPOP3::kMaxAhead).
inline constexpr int kListingBatch = 32;

// "(всего: N)" for the letter total label.
std::string LetterTotalText(int count);

} // namespace velmorant
