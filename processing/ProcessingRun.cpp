#include "processing/ProcessingRun.h"

#include "mailbox/AttachmentStore.h"
#include "mailbox/LetterIds.h"
#include "mailbox/LetterText.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxCommand.h"
#include "mailbox/MailboxView.h"
#include "mailbox/MessageList.h"
#include "message/IdMessage.h"
#include "platform/workbook/FileInUse.h"
#include "processing/FieldValues.h"
#include "processing/ResultWorkbook.h"
#include "processing/RulesFile.h"
#include "processing/RulesWorkbook.h"
#include "protocol/ConnectionLost.h"
#include "protocol/IdIOHandler.h"
#include "protocol/clients/IdPOP3.h"
#include "text/ErrorText.h"
#include "text/Trim.h"
#include "text/Windows1251Utf8.h"

#include <stdexcept>

namespace velmorant {

namespace {

// A row selected by a click spans the columns up to the size.
constexpr int kLastSelectedColumn = kSizeColumn;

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
            text += " от " + Windows1251ToUtf8(letter.sender);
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
    try {
        view_.SetBusyCursor(true);
        MailServerConnection::VvodHost(view_);
        view_.SetStatusText(kConnectingStatus);
        connection_.ConnectToHost(view_);

        const auto lines = ReadRulesFile(folder_ + kRulesFileName);
        if (!lines) {
            view_.SetBusyCursor(false);
            view_.ShowMessage(kNoRulesFileMessage);
            connection_.Disconnect(false);
            return;
        }
        view_.SetTextLines({});
        ProcessingRules rules;
        for (const RulesLine& line : *lines) {
            if (line.marker == kFieldMarker) {
                rules.fields.push_back(line.value);
            } else if (line.marker == kSenderMarker) {
                rules.sender = line.value;
            } else if (line.marker == kSubjectMarker) {
                rules.subject = line.value;
            }
        }
        const std::string path = WorkbookPath(folder_, Trim(workbookName));
        if (IsFileInUse(path)) {
            view_.ShowMessage(WorkbookInUseMessage(path));
            view_.SetBusyCursor(false);
            connection_.Disconnect(false);
            return;
        }
        const std::vector<std::string> fieldNames = workbook_.Open(path, rules);
        ProcessLetters(fieldNames, rules.subject, rules.sender);

        view_.HideProgress();
        view_.SetStatusText("");
        view_.SetBusyCursor(false);
        workbook_.Save();
    } catch (const std::exception& failure) {
        EndEarly();
        throw std::runtime_error(kRunStoppedMessage + ErrorText(failure));
    } catch (...) {
        EndEarly();
        throw;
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

void ProcessingRun::ProcessLetters(const std::vector<std::string>& fieldNames,
                                   const std::string& subject, const std::string& sender) {
    view_.SetStatusText("Обработка писем...");
    TIdPOP3& pop3 = connection_.Pop3();
    const int count = pop3.MessageCount();
    view_.SetLetterCount(count);
    view_.SetGridRowCount(count + 1);
    view_.ShowProgress(count);
    view_.SetLabelText(MailboxLabel::LetterTotal, LetterTotalText(count));
    view_.RowIds().SetListed(count, pop3.FetchUIDL());

    for (int i = 1; i <= count; ++i) {
        pop3.FetchHeader(i, message_);
        const int size = pop3.MessageSize(i);
        WriteListRow(view_, i, message_, size);
        view_.SetGridRow(i);
        view_.SelectGridRow(kLastSelectedColumn);
        view_.RepaintGrid();
        view_.StepProgress();

        const std::string letterSubject = view_.GridCell(kSubjectColumn, i);
        const std::string letterSender = view_.GridCell(kSenderColumn, i);
        const bool picked = !subject.empty() && letterSubject.find(subject) != std::string::npos &&
                            (sender.empty() || sender == letterSender);
        if (!picked) {
            continue;
        }

        bool served = false;
        try {
            served = pop3.FetchMessage(i, message_);
        } catch (const std::exception& failure) {
            if (IsConnectionLost(failure)) {
                throw;
            }
            left_.push_back({i, letterSender, ErrorText(failure)});
            SkipRestOfLetter(pop3, i, size);
            continue;
        }
        if (!served) {
            left_.push_back({i, letterSender, "сервер не выдал письмо"});
            continue;
        }
        std::vector<std::string> text;
        try {
            text = ShowLetter(i);
        } catch (const std::exception& failure) {
            if (IsConnectionLost(failure)) {
                throw;
            }
            left_.push_back({i, letterSender, ErrorText(failure)});
            continue;
        }

        std::vector<std::string> utf8Lines;
        utf8Lines.reserve(text.size());
        for (const std::string& line : text) {
            utf8Lines.push_back(Windows1251ToUtf8(line));
        }
        workbook_.WriteRow(Windows1251ToUtf8(letterSender), FindFieldValues(fieldNames, utf8Lines));
        pop3.DeleteMessage(i);
        markedRows_.push_back(i);
        view_.SetGridCell(kDeletedColumn, i, DeletedMark());
    }
}

std::vector<std::string> ProcessingRun::ShowLetter(int number) {
    view_.SetLabelText(MailboxLabel::LetterNumber, std::to_string(number));
    view_.SetTextLines({});
    view_.SetLabelText(MailboxLabel::Sender, view_.GridCell(kSenderColumn, number));
    view_.SetLabelText(MailboxLabel::Subject, view_.GridCell(kSubjectColumn, number));

    std::vector<std::string> text = LetterText(message_);
    view_.SetTextLines(text);
    // The list is never emptied here: it collects the attachments of every processed letter.
    AttachmentStore store(folder_);
    SaveLetterAttachments(message_, store, view_);
    return text;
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
