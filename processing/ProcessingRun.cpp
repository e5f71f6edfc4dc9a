#include "processing/ProcessingRun.h"

#include "base/ScopeGuard.h"
#include "clients/IdPOP3.h"
#include "mailbox/AttachmentStore.h"
#include "mailbox/LetterIds.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxView.h"
#include "mailbox/MessageList.h"
#include "mailbox/ViewLetter.h"
#include "message/IdMessage.h"
#include "platform/workbook/FileInUse.h"
#include "processing/FieldValues.h"
#include "processing/ResultWorkbook.h"
#include "processing/RulesFile.h"
#include "processing/RulesWorkbook.h"
#include "protocol/ConnectionLost.h"
#include "protocol/IdIOHandler.h"
#include "text/ErrorText.h"
#include "text/Trim.h"
#include "text/Windows1251Utf8.h"

#include <stdexcept>

namespace velmorant {

namespace {

// After the reader gave up inside a letter, the rest of the RETR answer may still be on the
// connection. LIST n is sent and everything up to its answer skipped: the answer comes first
// when the reader had read the letter to its end, otherwise right after the letter's closing
// ".". Anything else means the connection can no longer be trusted, which ends the run.
void SkipRestOfLetter(TIdPOP3& pop3, int number, int size) {
    TIdIOHandler* io = pop3.IOHandler();
    if (io == nullptr) {
        throw std::runtime_error("Нет соединения с сервером входящих сообщений.");
    }
    const std::string answer = "+OK " + std::to_string(number) + " ";
    const auto isAnswer = [&](const std::string& line) {
        return size >= 0 ? line == answer + std::to_string(size) : line.starts_with(answer);
    };
    io->WriteLine("LIST " + std::to_string(number));
    std::string line = io->ReceiveLine();
    if (isAnswer(line)) {
        return;
    }
    while (line != ".") {
        line = io->ReceiveLine();
    }
    if (!isAnswer(io->ReceiveLine())) {
        throw std::runtime_error("Сервер входящих сообщений ответил не то, что ожидалось, после "
                                 "письма " +
                                 std::to_string(number) + "; обработка прервана.");
    }
}

} // namespace

std::string WorkbookInUseMessage(const std::string& path) {
    return "Файл " + path + " открыт! Закройте его и запустите обработку снова.";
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

ProcessingRun::ProcessingRun(MailboxView& view, MailServerConnection& connection,
                             ResultWorkbook& workbook, TIdMessage& message,
                             std::string programFolder)
    : view_(view), connection_(connection), workbook_(workbook), message_(message),
      folder_(std::move(programFolder)) {}

void ProcessingRun::Run(const std::string& workbookName) {
    left_.clear();
    markedRows_.clear();
    {
        const OnScopeFailure endEarly([this]() noexcept { EndEarly(); });
        try {
            if (!ProcessAndSave(workbookName)) {
                return;
            }
        } catch (const std::exception& failure) {
            throw std::runtime_error(kRunStoppedMessage + ErrorText(failure));
        }
    }
    // The rows are saved: the goodbye may now make the deletions final.
    try {
        connection_.Pop3().Disconnect(true);
    } catch (const std::exception& failure) {
        // Whether the server removed the letters is unknown; the rows are safe either way.
        connection_.Disconnect(false);
        throw std::runtime_error(kDeletionsUnconfirmedMessage + ErrorText(failure));
    }
    connection_.Disconnect(true);
    if (!markedRows_.empty()) {
        view_.RowIds().DeletionMadeFinal();
    }
    if (!left_.empty()) {
        view_.ShowMessage(LeftLettersMessage(left_));
    }
}

bool ProcessingRun::ProcessAndSave(const std::string& workbookName) {
    // The outcome is not tested: without a POP3 connection the first request fails.
    connection_.Open(view_, {ConnectStep::Busy, ConnectStep::CheckSettings, ConnectStep::Status,
                             ConnectStep::Connect});

    const auto lines = ReadRulesFile(folder_ + kRulesFileName);
    if (!lines) {
        view_.SetBusyCursor(false);
        view_.ShowMessage(kNoRulesFileMessage);
        connection_.Disconnect(false);
        return false;
    }
    view_.SetTextLines({});
    RulesFileValues values = CollectRules(*lines);
    ProcessingRules rules;
    rules.subject = values.subject.value_or("");
    rules.sender = values.sender.value_or("");
    rules.fields = std::move(values.fields);
    const std::string path = WorkbookPath(folder_, Trim(workbookName));
    if (IsFileInUse(path)) {
        view_.ShowMessage(WorkbookInUseMessage(path));
        view_.SetBusyCursor(false);
        connection_.Disconnect(false);
        return false;
    }
    const std::vector<std::string> fieldNames = workbook_.Open(path, rules);
    ProcessLetters(rules, fieldNames);

    view_.HideProgress();
    view_.SetStatusText("");
    view_.SetBusyCursor(false);
    workbook_.Save();
    return true;
}

void ProcessingRun::ProcessLetters(const ProcessingRules& rules,
                                   const std::vector<std::string>& fieldNames) {
    view_.SetStatusText("Обработка писем...");
    // The rules file is Windows-1251; the rows hold the letters decoded.
    const LetterPick pick{Windows1251ToUtf8(rules.subject), Windows1251ToUtf8(rules.sender)};
    ListLetters(view_, connection_.Pop3(), message_,
                {.selectEachRow = true, .afterRow = [&](int number, int size, const ListRow& row) {
                     ProcessLetter(pick, fieldNames, number, size, row);
                 }});
}

void ProcessingRun::ProcessLetter(const LetterPick& pick,
                                  const std::vector<std::string>& fieldNames, int number, int size,
                                  const ListRow& row) {
    const bool picked = !pick.subject.empty() &&
                        row.subject.find(pick.subject) != std::string::npos &&
                        (pick.sender.empty() || pick.sender == row.sender);
    if (!picked) {
        return;
    }
    TIdPOP3& pop3 = connection_.Pop3();
    bool served = false;
    try {
        served = pop3.FetchMessage(number, message_);
    } catch (const std::exception& failure) {
        if (IsConnectionLost(failure)) {
            throw;
        }
        left_.push_back({number, row.sender, ErrorText(failure)});
        SkipRestOfLetter(pop3, number, size);
        return;
    }
    if (!served) {
        left_.push_back({number, row.sender, "сервер не выдал письмо"});
        return;
    }
    std::vector<std::string> text;
    try {
        ShowLetterHeading(view_, number, ReceivedLabel::Untouched);
        // The list is never emptied here: it collects the attachments of every processed letter.
        AttachmentStore store(folder_);
        text = ShowLetterContent(view_, message_, store);
    } catch (const std::exception& failure) {
        if (IsConnectionLost(failure)) {
            throw;
        }
        left_.push_back({number, row.sender, ErrorText(failure)});
        return;
    }

    workbook_.WriteRow(row.sender, FindFieldValues(fieldNames, text));
    pop3.DeleteMessage(number);
    markedRows_.push_back(number);
    view_.SetGridCell(kDeletedColumn, number, DeletedMark());
}

void ProcessingRun::EndEarly() noexcept {
    workbook_.Discard();
    try {
        // Without the goodbye the server keeps every letter, the marked ones included.
        connection_.Disconnect(false);
        for (int row : markedRows_) {
            view_.SetGridCell(kDeletedColumn, row, "");
        }
        view_.HideProgress();
        view_.SetStatusText("");
        view_.SetBusyCursor(false);
    } catch (const std::exception&) {
        // The error that ended the run is the one to show.
    }
}

} // namespace velmorant
