#include "processing/ProcessingRun.h"

#include "base/CommandRefused.h"
#include "base/ScopeGuard.h"
#include "clients/IdPOP3.h"
#include "mailbox/AttachmentStore.h"
#include "mailbox/DroppedAttachments.h"
#include "mailbox/LetterList.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/MailboxView.h"
#include "mailbox/MessageList.h"
#include "mailbox/ViewLetter.h"
#include "message/IdMessage.h"
#include "message/IdMessageParts.h"
#include "platform/system/FileIdentity.h"
#include "platform/system/RunLock.h"
#include "platform/system/TextFile.h"
#include "platform/workbook/FileInUse.h"
#include "processing/FieldValues.h"
#include "processing/ResultWorkbook.h"
#include "processing/RowLedger.h"
#include "processing/RulesFile.h"
#include "processing/RulesWorkbook.h"
#include "protocol/ConnectionLost.h"
#include "protocol/IdIOHandler.h"
#include "text/ErrorText.h"
#include "text/Trim.h"
#include "text/Windows1251Utf8.h"

#include <ctime>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <unistd.h>

namespace velmorant {

namespace {

// What the lock file says of the run holding it: "процесс 1234 (окно), начата 2025-03-01
// 09:30:00".
std::string LockHolderText(RunStarter starter) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char started[32] = "";
    if (::localtime_r(&now, &local) != nullptr) {
        std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S", &local);
    }
    return "процесс " + std::to_string(::getpid()) +
           (starter == RunStarter::Window ? " (окно)" : " (команда velmorant --process)") +
           ", начата " + started + "\n";
}

// After the reader gave up inside a letter, the client has skipped the rest of the RETR answer,
// or closed the connection when it could not tell where that answer ends; then the run ends.
void RequireConnection(TIdPOP3& pop3) {
    const TIdIOHandler* io = pop3.IOHandler();
    if (io == nullptr || !io->Opened()) {
        throw std::runtime_error("Нет соединения с сервером входящих сообщений.");
    }
}

bool HasAttachment(const TIdMessage& message) {
    for (int index = 0; index < message.Parts().Count(); ++index) {
        if (message.Parts()[index].PartKind() == pkAttachment) {
            return true;
        }
    }
    return false;
}

// Whether the run read anything from the letter that a row or a saved file could keep: a text
// line with more than blanks, or an attachment.
bool ReadSomething(const std::vector<std::string>& text, const TIdMessage& message) {
    for (const std::string& line : text) {
        if (!TrimView(line).empty()) {
            return true;
        }
    }
    return HasAttachment(message);
}

std::string NothingReadReason(const TIdMessage& message) {
    std::string reason = "из письма не прочитано ни строки текста, ни одного вложения";
    const std::string_view type = TrimView(message.ContentType);
    if (message.Parts().Count() == 0 && !message.Body.empty() && type != "text/plain") {
        reason += " (текст вида «" + Windows1251ToUtf8(type) + "» не читается)";
    }
    return reason;
}

// The folder of the file at the path, where the ledger is too.
std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

constexpr std::pair<RunStep, const char*> kRunStepNames[] = {
    {RunStep::AttachmentSaved, "attachment-saved"},
    {RunStep::LedgerPending, "ledger-pending"},
    {RunStep::WorkbookReplaced, "workbook-replaced"},
    {RunStep::LedgerConfirmed, "ledger-confirmed"},
    {RunStep::DeletionSent, "dele-sent"},
    {RunStep::BeforeGoodbye, "before-quit"},
};

} // namespace

const char* RunStepName(RunStep step) {
    for (const auto& [known, name] : kRunStepNames) {
        if (known == step) {
            return name;
        }
    }
    return "";
}

std::optional<RunStep> RunStepNamed(const std::string& name) {
    for (const auto& [step, known] : kRunStepNames) {
        if (name == known) {
            return step;
        }
    }
    return std::nullopt;
}

std::string WorkbookInUseMessage(const std::string& path) {
    return "Файл " + path + " открыт! Закройте его и запустите обработку снова.";
}

std::string RunLockedMessage(const std::string& holder) {
    const std::string line = Trim(holder.substr(0, holder.find('\n')));
    return "Обработка писем уже идёт: " + (line.empty() ? std::string("другой процесс") : line) +
           ". Дождитесь её окончания и запустите обработку снова.";
}

std::string LeftLettersMessage(const std::vector<LeftLetter>& letters) {
    std::string text = "Писем оставлено на сервере: " + std::to_string(letters.size()) + ".";
    for (const LeftLetter& letter : letters) {
        text += "\nПисьмо " + std::to_string(letter.number);
        if (!letter.sender.empty()) {
            text += " от " + letter.sender;
        }
        text += ": " + letter.reason;
    }
    return text;
}

ProcessingRun::ProcessingRun(MailboxView& view, MailboxSession& session, ResultWorkbook& workbook,
                             std::string programFolder, RunStarter starter)
    : view_(view), session_(session), connection_(session.Connection()), workbook_(workbook),
      message_(session.Message()), folder_(std::move(programFolder)), starter_(starter) {}

ProcessingRun::~ProcessingRun() = default;

void ProcessingRun::Run(const std::string& workbookName) {
    left_.clear();
    markedRows_.clear();
    ledger_.reset();
    workbookPath_.clear();
    listed_.clear();
    writtenLetters_.clear();
    deletedLetters_.clear();
    attachmentSaved_ = false;
    deletionSent_ = false;
    ledgerFailure_.clear();
    counts_ = {};
    written_.clear();
    fieldNames_.reset();
    RunLock lock;
    std::string holder;
    bool taken = false;
    try {
        taken = lock.TryTake(folder_ + kRunLockFileName, LockHolderText(starter_), holder);
    } catch (const std::exception& failure) {
        throw std::runtime_error(kRunStoppedMessage + ErrorText(failure));
    }
    if (!taken) {
        // Another run holds the folder: nothing of this one has begun.
        throw CommandRefused(RunLockedMessage(holder));
    }
    {
        const OnScopeFailure endEarly([this]() noexcept { EndEarly(); });
        try {
            ProcessAndSave(workbookName);
        } catch (const CommandRefused&) {
            throw;
        } catch (const std::exception& failure) {
            throw std::runtime_error(kRunStoppedMessage + ErrorText(failure));
        }
    }
    ConfirmAndSync();
    Reached(RunStep::BeforeGoodbye);
    // The rows are saved: the goodbye may now make the deletions final.
    const bool recorded = ledger_ != nullptr && counts_.lettersIdentified;
    try {
        connection_.Pop3().Disconnect(true);
    } catch (const std::exception& failure) {
        // Whether the server removed the letters is unknown; the rows are safe either way, and
        // the ledger keeps the next run from writing them again.
        connection_.Disconnect(false);
        throw std::runtime_error(
            (recorded ? kDeletionsUnconfirmedMessage : kDeletionsUnconfirmedUnrecordedMessage) +
            ErrorText(failure));
    }
    connection_.Disconnect(true);
    if (recorded && ledgerFailure_.empty()) {
        // The deletions are final: those letters are gone, and their ids free for new ones.
        try {
            ledger_->Forget(deletedLetters_);
        } catch (const std::exception& failure) {
            ledgerFailure_ =
                "Письма удалены, но учёт записанных писем не обновлён: " + ErrorText(failure);
        }
    }
    if (!markedRows_.empty()) {
        session_.Letters().DeletionMadeFinal();
    }
    if (!counts_.lettersIdentified) {
        view_.SetStatusText(kNoLetterIdsMessage);
    }
    if (!ledgerFailure_.empty()) {
        view_.ShowMessage(ledgerFailure_);
    }
    if (!left_.empty()) {
        view_.ShowMessage(LeftLettersMessage(left_));
    }
}

void ProcessingRun::Reached(RunStep step) {
    if (stepHook_) {
        stepHook_(step);
    }
}

void ProcessingRun::RecordPending(const std::string& written) {
    if (!counts_.lettersIdentified || !ledger_) {
        return;
    }
    // Every listed id, those of letters whose header could not be read too.
    std::set<std::string> onServer;
    const LetterList& ids = session_.Letters();
    for (int row = 1; row <= ids.ListedCount(); ++row) {
        if (std::optional<std::string> id = ids.RowId(row)) {
            onServer.insert(std::move(*id));
        }
    }
    const std::optional<FileIdentity> newWorkbook = IdentityOf(written);
    if (!newWorkbook) {
        throw std::runtime_error("Записанный файл рабочей книги " + written + " не найден.");
    }
    ledger_->RecordPending(onServer, writtenLetters_, *newWorkbook);
    // On disk before the new workbook takes its place, so that no crash can keep the one and
    // lose the other.
    SyncToDisk(FolderOf(workbookPath_));
    Reached(RunStep::LedgerPending);
}

void ProcessingRun::ConfirmAndSync() {
    if (counts_.lettersIdentified && ledger_) {
        try {
            ledger_->Confirm();
            Reached(RunStep::LedgerConfirmed);
        } catch (const std::exception& failure) {
            // The goodbye still follows: the pending record names the new workbook, so the next
            // run reads those letters as written all the same.
            ledgerFailure_ = "Рабочая книга сохранена, но учёт записанных писем не обновлён: " +
                             ErrorText(failure);
        }
    }
    // The letters go for good at the goodbye: what was made of them must be on disk first.
    try {
        if (attachmentSaved_) {
            SyncToDisk(AttachmentStore(folder_).Folder());
        }
        // The ledger is beside the workbook.
        SyncToDisk(FolderOf(workbookPath_));
    } catch (const std::exception& failure) {
        EndEarly();
        throw std::runtime_error(kSavedNotOnDiskMessage + ErrorText(failure));
    }
}

void ProcessingRun::ProcessAndSave(const std::string& workbookName) {
    // The outcome is not tested: without a POP3 connection the first request fails. The run reads
    // the mailbox alone; the outgoing server is for sending.
    connection_.Open(view_, {ConnectStep::Busy, ConnectStep::CheckIncomingSettings,
                             ConnectStep::Status, ConnectStep::ConnectIncoming});

    const auto lines = ReadRulesFile(folder_ + kRulesFileName);
    if (!lines) {
        throw CommandRefused(kNoRulesFileMessage);
    }
    session_.Shown().lines.clear();
    view_.ShownLetterChanged();
    RulesFileValues values = CollectRules(*lines);
    rules_.subject = values.subject.value_or("");
    rules_.sender = values.sender.value_or("");
    rules_.fields = std::move(values.fields);
    const std::string path = WorkbookPath(folder_, Trim(workbookName));
    workbookPath_ = path;
    if (IsFileInUse(path)) {
        throw CommandRefused(WorkbookInUseMessage(path));
    }
    ledger_ = std::make_unique<RowLedger>(
        RowLedger::Read(path, RowLedger::MailboxName(view_.Settings())));
    ProcessLetters();

    view_.HideProgress();
    view_.SetStatusText("");
    view_.SetBusyCursor(false);
    if (fieldNames_) {
        workbook_.Save([this](const std::string& written) { RecordPending(written); });
        Reached(RunStep::WorkbookReplaced);
    }
}

void ProcessingRun::ProcessLetters() {
    view_.SetStatusText("Обработка писем...");
    // The rules file is Windows-1251; the rows hold the letters decoded.
    const LetterPick pick{Windows1251ToUtf8(rules_.subject), Windows1251ToUtf8(rules_.sender)};
    std::vector<ListedLetter> batch;
    counts_.listed =
        ListLetters(view_, session_, connection_.Pop3(),
                    {.selectEachRow = true,
                     .afterRow =
                         [&](const LetterRow& row, const std::string& headerDigest) {
                             if (row.number == 1) {
                                 counts_.listed = session_.LetterCount();
                                 // A server without UIDL gives no row an id.
                                 counts_.lettersIdentified = row.id.has_value();
                             }
                             batch.push_back({row, headerDigest});
                             if (std::optional<LedgerLetter> known = KnownAs(batch.back())) {
                                 listed_.emplace(row.number, std::move(*known));
                             }
                         },
                     // Whether the rules would pick it cannot be told: it stays on the server.
                     .unreadableRow =
                         [&](int number, int, const std::string& reason) {
                             left_.push_back({number, "", kUnreadableHeaderReason + reason});
                         },
                     .afterBatch =
                         [&] {
                             ProcessBatch(pick, batch);
                             batch.clear();
                             DeleteWritten();
                         }});
}

void ProcessingRun::ProcessBatch(const LetterPick& pick, const std::vector<ListedLetter>& batch) {
    std::vector<const ListedLetter*> picked;
    std::vector<std::string> fetches;
    for (const ListedLetter& letter : batch) {
        const bool picks = !pick.subject.empty() &&
                           letter.row.subject.find(pick.subject) != std::string::npos &&
                           (pick.sender.empty() || pick.sender == letter.row.sender);
        if (picks) {
            picked.push_back(&letter);
            if (!AlreadyWritten(letter)) {
                fetches.push_back("RETR " + std::to_string(letter.row.number));
            }
        }
    }
    TIdPOP3& pop3 = connection_.Pop3();
    // The first letter to fetch starts the office, which then starts while the server sends.
    if (!fetches.empty()) {
        workbook_.StartOffice();
    }
    if (fetches.size() > 1 && pop3.OffersPipelining()) {
        pop3.SendAhead(fetches);
    }
    if (!fetches.empty() && !fieldNames_) {
        fieldNames_ = workbook_.Open(workbookPath_, rules_);
    }
    for (const ListedLetter* letter : picked) {
        ProcessLetter(*letter);
    }
}

std::optional<LedgerLetter> ProcessingRun::KnownAs(const ListedLetter& letter) const {
    if (!letter.row.id) {
        return std::nullopt;
    }
    return LedgerLetter{*letter.row.id, letter.row.size, letter.headerDigest};
}

bool ProcessingRun::AlreadyWritten(const ListedLetter& letter) const {
    const auto known = listed_.find(letter.row.number);
    return known != listed_.end() && ledger_->Contains(known->second);
}

void ProcessingRun::DeleteWritten() {
    TIdPOP3& pop3 = connection_.Pop3();
    if (pop3.OffersPipelining()) {
        std::vector<std::string> commands;
        for (const int number : written_) {
            commands.push_back("DELE " + std::to_string(number));
        }
        pop3.SendAhead(commands);
    }
    for (const int number : written_) {
        pop3.DeleteMessage(number);
        markedRows_.push_back(number);
        session_.Letters().Row(number).deleted = true;
        view_.LetterRowsChanged(number, number);
        if (const auto known = listed_.find(number); known != listed_.end()) {
            deletedLetters_.push_back(known->second);
        }
        if (!deletionSent_) {
            deletionSent_ = true;
            Reached(RunStep::DeletionSent);
        }
    }
    written_.clear();
}

void ProcessingRun::ProcessLetter(const ListedLetter& letter) {
    const int number = letter.row.number;
    const LetterRow& row = letter.row;
    ++counts_.picked;
    TIdPOP3& pop3 = connection_.Pop3();
    if (AlreadyWritten(letter)) {
        // Its row was saved by a run whose goodbye failed: only the deletion is left to do.
        written_.push_back(number);
        ++counts_.alreadyWritten;
        return;
    }
    DroppedAttachmentWatch dropped(pop3);
    bool served = false;
    try {
        served = pop3.FetchMessage(number, message_);
    } catch (const std::exception& failure) {
        if (IsConnectionLost(failure)) {
            throw;
        }
        left_.push_back({number, row.sender, ErrorText(failure)});
        RequireConnection(pop3);
        return;
    }
    if (!served) {
        left_.push_back({number, row.sender, "сервер не выдал письмо"});
        return;
    }
    if (!dropped.Dropped().empty()) {
        // A row and the deletion would lose those attachments for good.
        left_.push_back({number, row.sender, DroppedAttachmentsReason(dropped.Dropped())});
        return;
    }
    if (const std::optional<std::string> past = PastLetterBounds(message_)) {
        left_.push_back({number, row.sender, *past});
        return;
    }
    ShownText shown;
    try {
        ShowLetterHeading(session_, number, ReceivedLabel::Untouched);
        // The list is never emptied here: it collects the attachments of every processed letter.
        AttachmentStore store(folder_);
        shown = ShowLetterContent(view_, session_, store);
    } catch (const std::exception& failure) {
        if (IsConnectionLost(failure)) {
            throw;
        }
        left_.push_back({number, row.sender, ErrorText(failure)});
        return;
    }
    if (HasAttachment(message_) && !attachmentSaved_) {
        attachmentSaved_ = true;
        Reached(RunStep::AttachmentSaved);
    }
    const std::vector<std::string>& text = shown.lines;
    if (!shown.complete) {
        // A row of the fields found so far, and the deletion, would lose the rest of the text.
        left_.push_back({number, row.sender, kTextNotReadReason});
        return;
    }

    if (!ReadSomething(text, message_)) {
        // A row of the sender alone, and the deletion, would lose whatever the letter holds.
        left_.push_back({number, row.sender, NothingReadReason(message_)});
        return;
    }

    try {
        workbook_.WriteRow(row.sender, FindFieldValues(*fieldNames_, text));
    } catch (const ValueTooLongError& tooLong) {
        left_.push_back({number, row.sender, tooLong.what()});
        return;
    }
    if (const auto known = listed_.find(number); known != listed_.end()) {
        writtenLetters_.push_back(known->second);
    }
    ++counts_.written;
    written_.push_back(number);
}

void ProcessingRun::EndEarly() noexcept {
    workbook_.Discard();
    try {
        // Without the goodbye the server keeps every letter, the marked ones included.
        connection_.Disconnect(false);
        for (int row : markedRows_) {
            session_.Letters().Row(row).deleted = false;
            view_.LetterRowsChanged(row, row);
        }
        view_.HideProgress();
        view_.SetStatusText("");
        view_.SetBusyCursor(false);
    } catch (const std::exception&) {
        // The error that ended the run is the one to show.
    }
}

} // namespace velmorant
