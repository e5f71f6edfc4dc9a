#pragma once

// Failures of what a server or a letter sent that the clients and the message reader will not
// take, and of a command that cannot be sent. They live down here beside the exception roots so
// that the one place that turns a failure into the user's text (text/ErrorText.h) can tell them
// apart by class.

#include "base/IdException.h"

#include <string>

namespace velmorant {

// A server's answer longer than the client takes: a reply of more lines than any reply has (or
// only empty lines), a listing or the rest of an unreadable letter past its bound. The
// connection is closed, since the rest of it would be taken for later answers.
class EIdReplyTooLong : public EIdException {
public:
    using EIdException::EIdException;
};

// A command whose text holds a CR or LF: sent, it would be more than one command.
class EIdCommandLineBreak : public EIdException {
public:
    EIdCommandLineBreak()
        : EIdException("A command text holds a line break; the command was not sent.") {}
};

// A letter the reader will not hold in memory: a header line or a whole header, a line it keeps
// whole or the text of the letter past its bound. The rest of the letter is still unread.
class EIdMessageTooLong : public EIdException {
public:
    using EIdException::EIdException;
};

// A letter the reader cannot follow: a part of a kind it does not know, an encoding scheme it
// does not know, damaged encoded data.
class EIdMessageUnreadable : public EIdException {
public:
    using EIdException::EIdException;
};

// Damaged BinHex data: a missing ":" frame, a character outside the alphabet, a header or fork
// cut short, or a CRC that does not match.
class EIdBinHex4Damaged : public EIdMessageUnreadable {
public:
    EIdBinHex4Damaged() : EIdMessageUnreadable("The BinHex 4.0 data is damaged.") {}
};

} // namespace velmorant
