#pragma once

// Reading and writing letters in tests through the in-memory I/O handler, as a POP3 server
// would send them and an SMTP client would write them.

#include "tests/support/LetterStream.h"
#include "tests/support/TestFiles.h"

#include <cstdlib>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace velmorant::test {

// A fixture letter from tests/message/letters/.
inline std::string Letter(const std::string& name) {
    return ReadBytes(SourceDir() + "/tests/message/letters/" + name);
}

// Reads the letter bytes (already framed as after RETR) into message.
inline void ReadRetrieved(TIdMessage& message, const std::string& retrieved) {
    LetterStream letter(retrieved);
    letter.Read(message);
}

// The content file of an attachment, whole.
inline std::string ContentOf(const TIdMessagePart& part) {
    const auto& file = dynamic_cast<const TIdAttachmentFile&>(part);
    return ReadBytes(file.ContentPath);
}

// Writes message as the SMTP client does after DATA and returns the bytes; with boundaries
// given, its boundaries come from them, else from strings every call shares, as the letters one
// client writes share its writer's.
inline std::string Written(TIdMessage& message, TIdMIMEBoundaryStrings* boundaries = nullptr) {
    static TIdMIMEBoundaryStrings oneClient;
    LetterStream letter;
    letter.Writer().SetBoundaryStrings(boundaries != nullptr ? *boundaries : oneClient);
    letter.WriteMessage(message);
    return letter.Handler().Written();
}

} // namespace velmorant::test
