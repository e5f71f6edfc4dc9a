#pragma once

// The processing run: every letter's header into the session's letter list; the letters whose
// subject holds the rules' subject text (and that come from the rules' sender, when one is named)
// fetched whole, shown, their attachments saved, their field values written into one workbook
// row each and marked for deletion; then the workbook saved and, only after that, the POP3
// goodbye that makes the deletions final.
//
// Whatever ends the run early (a server or connection error, a workbook error, a failed save, a
// saved file that does not hold the rows, a sheet whose format has no row left, the office gone)
// closes the POP3 connection without the goodbye, so the server keeps every letter, and leaves
// the workbook file as it was. A picked letter the run cannot keep whole while the connection
// still works stays on the server without a row, and the run goes on: one that cannot be read,
// one an attachment of which could not be read or saved, one whose text could not be read to its
// end, one past what a letter may bring (PastLetterBounds), one from which nothing was read (no
// text line, no attachment), one with a value longer than a cell holds. The end says which
// letters stayed and why. A workbook the user saved or opened while the run read the letters is
// not written over: the run ends early, and every letter stays.
//
// One run at a time in a program folder: the window's run and the command's exclude each other
// by a lock file in the folder; the second one says who holds it and does nothing. Just before
// the new workbook replaces the old file the run records the written letters in the workbook's
// ledger (RowLedger.h) as pending, and confirms them after; a picked letter the ledger knows is
// only deleted, so neither a goodbye that failed after the save nor a run killed at any step
// leads to a row written twice. The saved attachments, the workbook's folder and the ledger are
// on disk before the goodbye.

#include "mailbox/LetterList.h"
#include "processing/RowLedger.h"
#include "processing/RulesFile.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmorant {

class MailboxSession;
class MailboxView;
class MailServerConnection;
class ResultWorkbook;
class TIdMessage;

inline constexpr char kNoRulesFileMessage[] =
    "Файл StructField.txt не найден! Определите правила обработки!";

// Put before the error that ended a run early.
inline constexpr char kRunStoppedMessage[] =
    "Обработка писем прервана: письма остались на сервере, строки этой обработки в рабочую "
    "книгу не записаны.\n";

// Said when the goodbye that makes the deletions final fails after the workbook was saved,
// followed by the failure: the first when the written letters' ids are in the ledger, the
// second when they could not be recorded (no ids from the server, or the ledger not written).
inline constexpr char kDeletionsUnconfirmedMessage[] =
    "Рабочая книга сохранена, но сервер не подтвердил удаление обработанных писем. Письма, "
    "которые остались на сервере, при следующей обработке будут только удалены: их строки уже "
    "в книге. ";
inline constexpr char kDeletionsUnconfirmedUnrecordedMessage[] =
    "Рабочая книга сохранена, но сервер не подтвердил удаление обработанных писем. Письма, "
    "которые остались на сервере, при следующей обработке будут записаны в книгу ещё раз. ";

// Said when what the run saved could not be flushed to disk before the goodbye, followed by the
// failure.
inline constexpr char kSavedNotOnDiskMessage[] =
    "Рабочая книга сохранена, но записанное не удалось сбросить на диск, поэтому письма оставлены "
    "на сервере. При следующей обработке они будут только удалены: их строки уже в книге. ";

// Said once a run (in the status panel, or the command's summary) when the server reports no
// unique ids, so the ledger cannot guard against rows written twice.
inline constexpr char kNoLetterIdsMessage[] =
    "Сервер не сообщает уникальные номера писем (UIDL): после сбоя письма, оставшиеся на "
    "сервере, могут быть записаны в книгу ещё раз.";

// The lock file of the program folder's runs.
inline constexpr char kRunLockFileName[] = ".velmorant-run.lock";

// Who started a run, as the lock file names it.
enum class RunStarter { Window, Command };

// "Обработка писем уже идёт: " + what the lock file says + ". Дождитесь её окончания и запустите
// обработку снова."
std::string RunLockedMessage(const std::string& holder);

// "Файл " + path + " открыт! Закройте его и запустите обработку снова."
std::string WorkbookInUseMessage(const std::string& path);

// A picked letter the run left on the server.
struct LeftLetter {
    int number;
    std::string sender; // as its row holds it (UTF-8)
    std::string reason; // UTF-8
};

// Put before the reason of a letter left on the server because its header could not be read.
inline constexpr char kUnreadableHeaderReason[] = "заголовок письма не прочитан: ";

// "Писем оставлено на сервере: N." and a line for each letter.
std::string LeftLettersMessage(const std::vector<LeftLetter>& letters);

// Put before the reason of a letter whose text could not be read to its end.
inline constexpr char kTextNotReadReason[] =
    "текст письма прочитан не до конца (HTML слишком сложен для чтения), строка не записана";

// The steps of a run at which a test may stop it (RunStepHook), in their order.
enum class RunStep {
    AttachmentSaved,  // the first letter with attachments has them saved
    LedgerPending,    // the written letters are pending in the ledger, the workbook not replaced
    WorkbookReplaced, // the new workbook is in place, the ledger not confirmed
    LedgerConfirmed,  // the ledger holds the written letters
    DeletionSent,     // the first DELE has been answered
    BeforeGoodbye,    // everything is on disk, QUIT not sent
};
// "attachment-saved", "ledger-pending", "workbook-replaced", "ledger-confirmed", "dele-sent",
// "before-quit"; RunStepNamed reads them back.
const char* RunStepName(RunStep step);
std::optional<RunStep> RunStepNamed(const std::string& name);
using RunStepHook = std::function<void(RunStep)>;

// What the last run did, for the command's summary.
struct RunCounts {
    int listed = 0;                // letters on the server, each header read
    int picked = 0;                // letters the rules picked
    int written = 0;               // picked letters written into a row and marked for deletion
    int alreadyWritten = 0;        // picked letters the ledger knew: marked for deletion, no row
    bool lettersIdentified = true; // the server reported unique ids
};

class ProcessingRun {
public:
    // programFolder: the executable's folder (UTF-8, ending in "/"), where the rules file, the
    // workbook and the attachment folder are. The run lists the letters into the session and
    // reads them with its connection and message object.
    ProcessingRun(MailboxView& view, MailboxSession& session, ResultWorkbook& workbook,
                  std::string programFolder, RunStarter starter = RunStarter::Window);
    ~ProcessingRun();

    // Runs once. workbookName is the rules file's workbook name (Windows-1251, not trimmed).
    // An error that ends the run early is thrown, after the connection and the workbook were
    // let go as said above, as a std::runtime_error whose text is kRunStoppedMessage and the
    // error's own text (UTF-8). A run that will not start (another run holds the folder, no rules
    // file, the workbook in use) throws CommandRefused before any letter is read.
    void Run(const std::string& workbookName);

    // Called at each step of RunStep as the run passes it.
    void SetStepHook(RunStepHook hook) { stepHook_ = std::move(hook); }

    // The picked letters the last run left on the server.
    const std::vector<LeftLetter>& LeftLetters() const { return left_; }
    const RunCounts& Counts() const { return counts_; }

private:
    // What picks a letter, in UTF-8 as the letter rows: the subject text it must contain
    // (case-sensitive; empty picks nothing) and the sender it must come from (empty: any).
    struct LetterPick {
        std::string subject;
        std::string sender;
    };

    // Everything up to the saved workbook; refuses (no rules file, the workbook in use) before any
    // letter is read. The workbook is opened, and its office started, only once a letter needs a
    // row: a run that writes none needs neither.
    void ProcessAndSave(const std::string& workbookName);
    void ProcessLetters();
    struct ListedLetter {
        LetterRow row;
        std::string headerDigest;
    };
    // The picked letters of a batch of listed ones, each processed; their RETR commands go out
    // at once when the server takes commands ahead.
    void ProcessBatch(const LetterPick& pick, const std::vector<ListedLetter>& batch);
    // A picked letter: fetched, shown, written into a workbook row and marked for deletion.
    void ProcessLetter(const ListedLetter& letter);
    // The letter as the ledger knows it; nothing when the server gave it no id.
    std::optional<LedgerLetter> KnownAs(const ListedLetter& letter) const;
    // Whether the ledger holds the letter: its row was saved by an earlier run.
    bool AlreadyWritten(const ListedLetter& letter) const;
    // DELE for the letters written since the last call (sent at once when the server takes
    // commands ahead), each row marked deleted once the server took it.
    void DeleteWritten();
    void EndEarly() noexcept;
    // Just before the workbook file is replaced by written: the written letters pending in the
    // ledger, which is pruned to the letters on the server.
    void RecordPending(const std::string& written);
    // After the replacement: the ledger confirmed (a failure kept to tell: the pending record
    // already says the same), then the attachments, the workbook and the ledger flushed to disk.
    void ConfirmAndSync();
    void Reached(RunStep step);

    MailboxView& view_;
    MailboxSession& session_;
    MailServerConnection& connection_;
    ResultWorkbook& workbook_;
    TIdMessage& message_;
    std::string folder_;
    RunStarter starter_;
    std::vector<LeftLetter> left_;
    std::vector<int> markedRows_;
    std::unique_ptr<RowLedger> ledger_;
    std::string workbookPath_;
    std::map<int, LedgerLetter> listed_;       // the listed letters that have an id, by number
    std::vector<LedgerLetter> writtenLetters_; // written by this run
    std::vector<LedgerLetter> deletedLetters_; // marked for deletion, for the ledger to forget
    bool attachmentSaved_ = false;
    bool deletionSent_ = false;
    RunStepHook stepHook_;
    std::string ledgerFailure_;
    RunCounts counts_;
    std::vector<int> written_; // letters with a row, not yet marked for deletion
    ProcessingRules rules_;
    // The field names of the opened workbook; none while it is not open.
    std::optional<std::vector<std::string>> fieldNames_;
};

} // namespace velmorant
