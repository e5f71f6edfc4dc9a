#pragma once

// Sending from the compose form: the input checks, the letter filled from the form, one letter
// to one address or to every address of a workbook's first column, the status texts, the log of
// sent letters and the end report. The form implements NewMailView; tests fake it.

#include "mailbox/MailboxView.h"

#include <functional>
#include <string>
#include <vector>

namespace velmorant {

class MailServerConnection;
class TIdMessage;

inline constexpr char kNoRecipientMessage[] = "Не введен адрес получателя письма!";
inline constexpr char kNoRecipientsMessage[] = "Не введены адреса получателей письма!";
inline constexpr char kMailSentMessage[] = "Почта отправлена!";

// The compose form as the send sees it. Its status line, cursor and messages are the form's; its
// settings are the main window's. Field texts are Windows-1251 except the two file names, which
// are the file system's (UTF-8).
class NewMailView : public ConnectionView {
public:
    // Whether the letter goes to the one address typed; otherwise to every address of a workbook.
    virtual bool OneAddressMode() const = 0;
    virtual std::string RecipientText() const = 0;
    virtual std::string AddressWorkbookPath() const = 0;
    // The subject as typed.
    virtual std::string SubjectText() const = 0;
    // The file to attach, as a file name, and as the log shows it (Windows-1251).
    virtual std::string AttachmentPath() const = 0;
    virtual std::string AttachmentText() const = 0;
    // The letter's text, one string per line.
    virtual std::vector<std::string> TextLines() const = 0;
    virtual void SetTextLines(const std::vector<std::string>& lines) = 0;
};

// The addresses of the workbook at a path (ReadAddressColumn in the program).
using AddressListReader = std::function<std::vector<std::string>(const std::string& path)>;

// How one send ended.
struct SendReport {
    // Letters the server accepted.
    int sent = 0;
    // Letters there were to send.
    int total = 0;
};

class NewMailSend {
public:
    // folder: where LettersTo.txt lives (ending in "/").
    NewMailSend(NewMailView& view, MailServerConnection& connection, TIdMessage& message,
                std::string folder, AddressListReader readAddresses);

    // The send of the form's button. A form that cannot be sent (no internet, no recipient, an
    // attachment that cannot be read) is refused (CommandRefused) before anything is sent.
    // Failures to connect or to read the address workbook are thrown and end the send; a letter
    // the server refuses is reported and the next address is served; a lost connection reports
    // once and ends the send. Returns what was sent.
    SendReport Run();

private:
    // The form's fields, read once when the send starts: it lets pending events through, and
    // what is typed meanwhile belongs to the next send.
    struct Input {
        bool oneAddress = true;
        std::string recipient;
        std::string workbook;
        std::string subject;
        std::string attachmentPath;
        std::string attachmentText;
        std::vector<std::string> lines;
    };

    // The checks, in order, refusing at the first that fails; the input when all pass.
    Input CheckedInput();

    NewMailView& view_;
    MailServerConnection& connection_;
    TIdMessage& message_;
    std::string folder_;
    AddressListReader readAddresses_;
};

} // namespace velmorant
