#pragma once

// The compose form's letter as the message object carries it to the SMTP client.

#include "message/IdMessage.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmorant {

struct OutgoingLetter {
    // The sender's address text (SenderAddressText).
    std::string sender;
    // KOI8-R bytes, trimmed.
    std::string subject;
    // KOI8-R lines.
    std::vector<std::string> body;
    // The file to attach; empty for a letter without attachment.
    std::string attachmentPath;
    // The letter's date; 0 for the time it is written.
    TDateTime date = 0;
};

// The sender of every letter: the login, "@" and the incoming server's domain from the character
// after its first "." (the whole domain when it has none), the whole trimmed.
std::string SenderAddressText(std::string_view login, std::string_view incomingHost);

// Clears the message and fills it with the letter, without recipients. Its header texts are
// always encoded as KOI8-R with "B", whatever the user's language: the subject is KOI8-R bytes.
void FillMessage(TIdMessage& message, const OutgoingLetter& letter);

// Said for an address that holds a line break, followed by the address and a closing quote.
inline constexpr char kLineBreakInAddressMessage[] = "Неверный адрес (в нём перевод строки): \"";

// Replaces the message's recipients by the address text. An address with a CR or LF is refused
// (std::invalid_argument), the recipients left as they were.
void SetRecipient(TIdMessage& message, const std::string& address);

// Removes the attachment parts from the message; the files they name stay.
void RemoveAttachments(TIdMessage& message);

} // namespace velmorant
