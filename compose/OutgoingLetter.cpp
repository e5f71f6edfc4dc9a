/*
 * Turns the compose form's letter into the message object that the SMTP client sends. FillMessage
 * starts from a cleared message, so the recipient goes in afterwards through SetRecipient, and a
 * send to a list makes both calls for each address. RemoveAttachments takes the file parts out
 * once the send is over.
 */
#include "compose/OutgoingLetter.h"

#include "text/Trim.h"

#include <algorithm>
#include <stdexcept>

namespace velmorant {

namespace {

constexpr char kPlainText[] = "text/plain; charset=koi8-r";
constexpr char kWithAttachment[] = "multipart/related; type=\"multipart/alternative\"";

} // namespace

std::string SenderAddressText(std::string_view login, std::string_view incomingHost) {
    // Only the first label is dropped: "pop.a.b" gives "a.b", while "localhost", having no dot,
    // stays whole.
    const std::size_t dot = incomingHost.find('.');
    const std::string_view domain =
        dot == std::string_view::npos ? incomingHost : incomingHost.substr(dot + 1);
    std::string text(login);
    text += '@';
    text += domain;
    return Trim(text);
}

void FillMessage(TIdMessage& message, const OutgoingLetter& letter) {
    message.Clear();
    message.ContentType = kPlainText;
    message.From().SetText(letter.sender);
    message.Body = letter.body;
    message.Subject = letter.subject;
    message.Date = letter.date;
    message.OnInitializeISO = [](TTransfer&, char& headerEncoding, std::string& charSet) {
        headerEncoding = 'B';
        charSet = "KOI8-R";
    };
    if (!letter.attachmentPath.empty()) {
        message.CharSet = "koi8-r";
        message.ContentType = kWithAttachment;
        message.Parts().Add<TIdAttachmentFile>(letter.attachmentPath);
    }
}

void SetRecipient(TIdMessage& message, const std::string& address) {
    // A line break would end the address early and could put a command of its own after it.
    if (address.find_first_of("\r\n") != std::string::npos) {
        // Cut to 200 bytes and freed of line breaks, so that the error text stays short and on one
        // line.
        std::string shown = address.substr(0, 200);
        std::replace_if(
            shown.begin(), shown.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        throw std::invalid_argument(kLineBreakInAddressMessage + shown + "\"");
    }
    message.Recipients.SetAddressesText(address);
}

void RemoveAttachments(TIdMessage& message) {
    TIdMessageParts& parts = message.Parts();
    // Runs from the last part down, because a deletion moves up the parts behind it: after
    // deleting 2 of 0, 1, 2 the indexes 1 and 0 still fit.
    for (int index = parts.Count() - 1; index >= 0; --index) {
        if (parts[index].PartKind() == pkAttachment)
            parts.Delete(index);
    }
}

} // namespace velmorant
