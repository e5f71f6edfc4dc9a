/*
 * Keeps the letters already written to a workbook in a text file beside it, so that a later run
 * can tell them from new ones. Read parses the file and settles whether pending letters count as
 * written; RecordPending, Confirm and Forget change the sets in memory and rewrite the file
 * through WriteFile. RecordPending must come before the workbook is replaced and Confirm after it,
 * since Read decides by the identity stored in between. current_ tells whether a rewrite can be
 * skipped.
 */
#include "processing/RowLedger.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/TextFile.h"
#include "settings/SettingsFile.h"
#include "text/Trim.h"

#include <charconv>
#include <stdexcept>

namespace velmorant {

namespace {

constexpr char kHeading[] = "velmorant-ledger 2";
constexpr char kFirstHeading[] = "velmorant-ledger 1";
constexpr char kMailboxPrefix[] = "mailbox ";
constexpr char kReplacingPrefix[] = "replacing ";
constexpr char kWrittenPrefix[] = "written ";
constexpr char kPendingPrefix[] = "pending ";
constexpr char kEndPrefix[] = "end ";
constexpr mode_t kPrivateFileMode = 0600;

// A UIDL id: 1 to 70 characters from 0x21 to 0x7E; longer ones are accepted up to a bound, since
// a server may stretch the rule.
bool IsLetterId(std::string_view text) {
    if (text.empty() || text.size() > 512) {
        return false;
    }
    // Space is outside the range, so an id cannot break the space-separated ledger line; a byte
    // above 0x7F is refused whether char is signed (negative, below 0x21) or unsigned (above
    // 0x7E).
    for (const char character : text) {
        if (character < 0x21 || character > 0x7E) {
            return false;
        }
    }
    return true;
}

bool IsDigest(std::string_view text) {
    return !text.empty() && text.size() <= 128 &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::size_t Length(const char* text) {
    return std::char_traits<char>::length(text);
}

// The number that is the whole text; nothing for anything else.
std::optional<long long> WholeNumber(std::string_view text) {
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character it cannot use, so "12x" ends early and is refused
    // here; a number too large for long long comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return number;
}

// "<id> <size> <digest>"; nothing when the text is not that.
std::optional<LedgerLetter> ParseLetter(std::string_view text) {
    // For "A7 120 9f" first is 2 and second is 6, giving id "A7", size 120 and digest "9f". A
    // third space would land in the digest, which IsDigest refuses.
    const std::size_t first = text.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : text.find(' ', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view id = text.substr(0, first);
    const std::optional<long long> size = WholeNumber(text.substr(first + 1, second - first - 1));
    const std::string_view digest = text.substr(second + 1);
    if (!IsLetterId(id) || !size || *size < -1 || !IsDigest(digest)) {
        return std::nullopt;
    }
    return LedgerLetter{std::string(id), *size, std::string(digest)};
}

std::string LetterText(const LedgerLetter& letter) {
    return letter.id + " " + std::to_string(letter.size) + " " + letter.headerDigest;
}

[[noreturn]] void Damaged(const std::string& path, const std::string& why) {
    throw std::runtime_error(
        "Файл учёта записанных писем " + path + " повреждён (" + why +
        "). Без него письма, уже записанные в книгу, могут быть записаны ещё раз: проверьте "
        "файл или переименуйте его и запустите обработку снова.");
}

} // namespace

std::string RowLedger::PathFor(const std::string& workbookPath) {
    return workbookPath + ".velmorant-ledger";
}

std::string RowLedger::MailboxName(const ConnectionSettings& settings) {
    return Trim(settings.login) + "@" + Trim(settings.incomingHost);
}

RowLedger RowLedger::Read(const std::string& workbookPath, const std::string& mailbox) {
    RowLedger ledger;
    ledger.path_ = PathFor(workbookPath);
    ledger.mailbox_ = mailbox;
    const std::string& path = ledger.path_;
    const std::optional<std::string> bytes = ReadFileIfExists(path);
    if (!bytes) {
        // With no file, the empty ledger already matches the disk, so RecordPending creates no
        // file until there is a letter to record.
        ledger.current_ = true;
        return ledger;
    }
    ledger.fileExists_ = true;
    // WriteFile ends its last line with a line feed, so a file without one was cut short.
    if (bytes->empty() || bytes->back() != '\n') {
        Damaged(path, "файл оборван");
    }
    const std::vector<std::string> lines = SplitLines(*bytes);
    const bool firstVersion = !lines.empty() && lines.front() == kFirstHeading;
    if (lines.size() < 3 || (lines.front() != kHeading && !firstVersion)) {
        Damaged(path, "нет заголовка «" + std::string(kHeading) + "»");
    }
    if (!lines[1].starts_with(kMailboxPrefix)) {
        Damaged(path, "нет строки ящика");
    }
    std::size_t index = 2;
    std::optional<FileIdentity> replacing;
    if (!firstVersion && lines[index].starts_with(kReplacingPrefix)) {
        replacing =
            FileIdentity::Parse(std::string_view(lines[index]).substr(Length(kReplacingPrefix)));
        if (!replacing) {
            Damaged(path, "строка 3 не сведения о файле книги");
        }
        ++index;
    }
    const std::string& end = lines.back();
    const std::optional<long long> count =
        end.starts_with(kEndPrefix) ? WholeNumber(std::string_view(end).substr(Length(kEndPrefix)))
                                    : std::nullopt;
    // Heading, mailbox, replacing, two letters and end make 6 lines; index is then 3 and the count
    // must be 6 - 3 - 1 = 2. If a replacing line is the last of three, it fails the "end " test
    // first, so the subtraction is not reached.
    if (!count || *count != static_cast<long long>(lines.size() - index - 1)) {
        Damaged(path, "последняя строка не «end N» с числом писем");
    }
    std::set<LedgerLetter> written;
    std::set<LedgerLetter> pending;
    for (; index + 1 < lines.size(); ++index) {
        const std::string_view line = lines[index];
        const auto bad = [&] {
            Damaged(path, "строка " + std::to_string(index + 1) + " не сведения о письме");
        };
        if (firstVersion) {
            // An id alone matches no letter (see the header); it is only checked.
            if (!IsLetterId(line)) {
                bad();
            }
            continue;
        }
        const bool isPending = line.starts_with(kPendingPrefix);
        if (!isPending && !line.starts_with(kWrittenPrefix)) {
            bad();
        }
        const std::optional<LedgerLetter> letter =
            ParseLetter(line.substr(Length(isPending ? kPendingPrefix : kWrittenPrefix)));
        // A pending letter without a recorded workbook identity could not be settled. bad() ends
        // in Damaged, which does not return, so letter holds a value below.
        if (!letter || (isPending && !replacing)) {
            bad();
        }
        (isPending ? pending : written).insert(*letter);
    }
    // Compared only after the letter lines were parsed, so damage is reported even in another
    // mailbox's ledger. current_ stays false here, which makes the next RecordPending write the
    // file anew for this mailbox.
    if (lines[1].substr(Length(kMailboxPrefix)) != mailbox) {
        return ledger;
    }
    // The replacement happened when the workbook is the file recorded with the pending letters;
    // otherwise the run stopped before it, and those letters have no row.
    if (!pending.empty() && IdentityOf(workbookPath) == replacing) {
        written.merge(pending);
    }
    ledger.written_ = std::move(written);
    // After a replacing line or a version 1 heading the file differs from this object, even when
    // no letter counts as written, so the next RecordPending or Forget rewrites it.
    ledger.current_ = !firstVersion && !replacing;
    return ledger;
}

bool RowLedger::Contains(const LedgerLetter& letter) const {
    return written_.contains(letter);
}

void RowLedger::RecordPending(const std::set<std::string>& idsOnServer,
                              const std::vector<LedgerLetter>& written,
                              const FileIdentity& newWorkbook) {
    // Pruned by the id alone: an entry whose id a new letter now has matches that letter no
    // more than before, and leaves with the id.
    std::set<LedgerLetter> kept;
    for (const LedgerLetter& letter : written_) {
        if (idsOnServer.contains(letter.id)) {
            kept.insert(letter);
        }
    }
    std::set<LedgerLetter> pending;
    for (const LedgerLetter& letter : written) {
        // An id that Read would refuse is not recorded, as it would make the whole file count as
        // damaged. A letter already kept stays written rather than being listed twice.
        if (IsLetterId(letter.id) && !kept.contains(letter)) {
            pending.insert(letter);
        }
    }
    if (kept == written_ && pending.empty() && current_ && (fileExists_ || kept.empty())) {
        return;
    }
    written_ = std::move(kept);
    pending_ = std::move(pending);
    replacing_ = newWorkbook;
    WriteFile();
}

// If the write fails, the file on disk still lists these letters as pending with the new
// workbook's identity, and Read counts them as written as long as the workbook is that file.
void RowLedger::Confirm() {
    if (pending_.empty()) {
        return;
    }
    std::set<LedgerLetter> written = written_;
    written.insert(pending_.begin(), pending_.end());
    written_ = std::move(written);
    pending_.clear();
    WriteFile();
}

void RowLedger::Forget(const std::vector<LedgerLetter>& deleted) {
    bool changed = false;
    for (const LedgerLetter& letter : deleted) {
        // erase stands before || so that it runs for every letter, even once changed is true.
        changed = written_.erase(letter) > 0 || changed;
    }
    if (changed || !current_) {
        WriteFile();
    }
}

// The lines follow the order Read expects: replacing third, directly after the mailbox, and the
// end count last.
void RowLedger::WriteFile() {
    std::string content = std::string(kHeading) + "\n" + kMailboxPrefix + mailbox_ + "\n";
    if (!pending_.empty()) {
        content += kReplacingPrefix + replacing_.Text() + "\n";
    }
    for (const LedgerLetter& letter : written_) {
        content += kWrittenPrefix + LetterText(letter) + "\n";
    }
    for (const LedgerLetter& letter : pending_) {
        content += kPendingPrefix + LetterText(letter) + "\n";
    }
    content += kEndPrefix + std::to_string(written_.size() + pending_.size()) + "\n";
    WriteFileAtomically(path_, content, kPrivateFileMode);
    fileExists_ = true;
    current_ = true;
}

} // namespace velmorant
