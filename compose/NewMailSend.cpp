#include "compose/NewMailSend.h"

#include "base/CommandRefused.h"
#include "base/UniqueFd.h"
#include "clients/IdSMTP.h"
#include "compose/OutgoingLetter.h"
#include "compose/SentLettersLog.h"
#include "mailbox/MailServerConnection.h"
#include "message/IdMessage.h"
#include "protocol/ConnectionLost.h"
#include "text/CyrillicCodePages.h"
#include "text/ErrorText.h"
#include "text/Trim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorant {

namespace {

// Whether the path names a regular file this process can open for reading.
bool IsReadableFile(const std::string& path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    return file && ::fstat(file.Get(), &status) == 0 && S_ISREG(status.st_mode);
}

// A server's reply text ends in a line break, which the message box would show as a blank line.
std::string SendErrorText(const std::exception& error) {
    return "ERROR: " + std::string(TrimRightView(ErrorText(error)));
}

} // namespace

NewMailSend::NewMailSend(NewMailView& view, MailServerConnection& connection, TIdMessage& message,
                         std::string folder, AddressListReader readAddresses)
    : view_(view), connection_(connection), message_(message), folder_(std::move(folder)),
      readAddresses_(std::move(readAddresses)) {}

NewMailSend::Input NewMailSend::CheckedInput() {
    if (!connection_.IsConnectedToInternet()) {
        throw CommandRefused(kNoInternetMessage);
    }
    Input input;
    input.oneAddress = view_.OneAddressMode();
    input.recipient = Trim(view_.RecipientText());
    input.workbook = Trim(view_.AddressWorkbookPath());
    if (input.oneAddress && input.recipient.empty()) {
        throw CommandRefused(kNoRecipientMessage);
    }
    if (!input.oneAddress && input.workbook.empty()) {
        throw CommandRefused(kNoRecipientsMessage);
    }
    // Checked once here: a missing file would otherwise fail every letter of the list in turn.
    input.attachmentPath = Trim(view_.AttachmentPath());
    if (!input.attachmentPath.empty() && !IsReadableFile(input.attachmentPath)) {
        throw CommandRefused("Файл для вложения не найден или не читается: " +
                             input.attachmentPath);
    }
    input.attachmentText = view_.AttachmentText();
    input.subject = view_.SubjectText();
    input.lines = view_.TextLines();
    return input;
}

SendReport NewMailSend::Run() {
    const Input input = CheckedInput();
    connection_.Open(view_, {ConnectStep::Busy, ConnectStep::SigningIn, ConnectStep::Repaint,
                             ConnectStep::Connect});
    if (!connection_.Smtp().IsConnected()) {
        // The connection has said why.
        view_.SetBusyCursor(false);
        connection_.Disconnect();
        return {};
    }
    // Before the first letter: a server that cannot protect the sign-in ends the send here, with
    // one message, and no letter is tried.
    connection_.Smtp().StartTLSIfAsked();
    view_.SetStatusText("Отправление писем...");
    view_.ProcessPendingEvents();

    const ConnectionSettings settings = view_.Settings();
    OutgoingLetter letter;
    letter.sender = SenderAddressText(TrimView(settings.login), TrimView(settings.incomingHost));
    // The form shows its text as it comes back through both tables.
    std::vector<std::string> lines = input.lines;
    for (std::string& line : lines) {
        Win_KoiConvertInPlace(line);
        letter.body.push_back(line);
        Koi_WinConvertInPlace(line);
    }
    view_.SetTextLines(lines);
    letter.subject = Win_KoiConvert(TrimView(input.subject));
    letter.attachmentPath = input.attachmentPath;
    // One date for the whole send, so that every recipient gets the same letter.
    letter.date = LocalNow();
    FillMessage(message_, letter);

    const std::vector<std::string> addresses = input.oneAddress
                                                   ? std::vector<std::string>{input.recipient}
                                                   : readAddresses_(input.workbook);
    SentLetterRecord record;
    record.subject = input.subject;
    record.attachment = input.attachmentText;
    record.lines = lines;

    SendReport report;
    report.total = static_cast<int>(addresses.size());
    bool connectionLost = false;
    // The log is synced once when the send ends, not after every letter of a long list.
    bool logged = false;
    for (std::size_t index = 0; index < addresses.size(); ++index) {
        // Writing a letter changes the message, so each letter starts again from the form's.
        if (index > 0)
            FillMessage(message_, letter);
        try {
            SetRecipient(message_, addresses[index]);
            connection_.Smtp().SendMessage(message_);
        } catch (const std::exception& error) {
            view_.ShowMessage(SendErrorText(error));
            if (IsConnectionLost(error)) {
                // The next addresses would only fail the same way, one message each.
                connectionLost = true;
                break;
            }
            continue;
        }
        ++report.sent;
        try {
            record.sentAt = LocalDateTimeText();
            record.from = message_.From().Address;
            record.to = message_.Recipients.AddressesText();
            SaveLetterTo(folder_, record, RecordSync::Caller);
            logged = true;
        } catch (const std::exception& error) {
            view_.ShowMessage(SendErrorText(error));
        }
        view_.SetStatusText(input.oneAddress
                                ? "Отправление 1 письма... "
                                : "Отправление " + std::to_string(index + 1) + "-го письма... ");
        view_.ProcessPendingEvents();
    }
    if (logged) {
        try {
            SyncSentLettersLog(folder_);
        } catch (const std::exception& error) {
            view_.ShowMessage(SendErrorText(error));
        }
    }

    view_.SetBusyCursor(false);
    const std::string sent = std::to_string(report.sent);
    if (report.sent == report.total) {
        view_.SetStatusText("Отправлено " + sent + " писем. ");
        view_.ShowMessage(kMailSentMessage);
    } else {
        const std::string partial =
            "Отправлено " + sent + " из " + std::to_string(report.total) + " писем.";
        view_.SetStatusText(partial + " ");
        view_.ShowMessage(partial);
    }
    RemoveAttachments(message_);
    // A connection that is gone or hangs gets no goodbye.
    connection_.Disconnect(!connectionLost);
    return report;
}

} // namespace velmorant
