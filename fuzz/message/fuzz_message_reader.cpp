// The message reader over arbitrary bytes, read as an ordinary source to their end: every input
// ends in a message or in one of the reader's exceptions, the message is the same however
// the bytes arrive, and the content files of its attachments go with the message. What the
// program shows of it (the decoded subject and sender, the text) is well-formed UTF-8.
#include "message/HeaderText.h"
#include "message/IdMessageReader.h"
#include "message/LetterText.h"
#include "tests/support/FuzzCheck.h"
#include "tests/support/IdIOHandlerBytes.h"
#include "tests/support/TestFiles.h"
#include "text/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

// Content files go into a folder of this process alone, so that the check that they are gone
// cannot see a file another process made under a freed name.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const velmorant::test::TestFolder folder;
    ::setenv("TMPDIR", folder.Path().c_str(), 1);
    return 0;
}

namespace {

using namespace velmorant;

// Everything read from a letter: the failure, the fields the program uses, the body, and each
// part with its content.
struct Reading {
    std::string failure;
    std::string text;
    std::vector<std::string> contentFiles;
};

Reading Read(std::string_view letter, int receiveSize) {
    auto handler = TIdIOHandlerBytes::Borrowing(letter);
    if (receiveSize > 0)
        handler->SetRecvBufferSize(receiveSize);
    handler->Open();
    TIdMessageReader reader;
    Reading reading;
    TIdMessage message;
    try {
        reader.ReadMessage(*handler, message);
    } catch (const EIdException& error) {
        // A failure of the letter or of the connection is a result too.
        reading.failure = error.what();
    }
    std::string& text = reading.text;
    text = message.Subject + "\n" + message.ContentType + "\n" + message.FromList.AddressesText();
    for (const std::string& line : message.Body)
        text += "\nbody " + line;
    message.Parts().CountParts();
    for (int i = 0; i < message.Parts().Count(); ++i) {
        const TIdMessagePart& part = message.Parts()[i];
        text += "\npart " + part.ContentType + " " + std::to_string(part.ParentPart);
        if (const auto* lines = dynamic_cast<const TIdText*>(&part)) {
            for (const std::string& line : lines->Lines)
                text += "\n  " + line;
        } else if (const auto* file = dynamic_cast<const TIdAttachmentFile*>(&part)) {
            FUZZ_CHECK(file->OwnsFile);
            FUZZ_CHECK(::access(file->ContentPath.c_str(), F_OK) == 0);
            reading.contentFiles.push_back(file->ContentPath);
            text += " " + file->AttachmentName + "\n" + test::ReadBytes(file->ContentPath);
        }
    }
    const DecodedMailbox sender = DecodedSender(message);
    std::vector<std::string> shown = LetterText(message);
    shown.push_back(DecodedSubject(message));
    shown.push_back(sender.address);
    shown.push_back(sender.name);
    for (const std::string& line : shown) {
        FUZZ_CHECK(IsValidUtf8(line));
        text += "\nshown " + line;
    }
    return reading;
}

} // namespace

// The input is the letter; its first byte also chooses how many bytes each receive hands over
// (1 to 16), and the letter must read the same as with whole buffers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view letter(reinterpret_cast<const char*>(data), size);
    const int receiveSize = size > 0 ? 1 + data[0] % 16 : 1;
    const Reading whole = Read(letter, 0);
    const Reading pieces = Read(letter, receiveSize);
    FUZZ_CHECK(whole.failure == pieces.failure);
    FUZZ_CHECK(whole.text == pieces.text);
    for (const Reading* reading : {&whole, &pieces}) {
        for (const std::string& path : reading->contentFiles)
            FUZZ_CHECK(::access(path.c_str(), F_OK) != 0);
    }
    return 0;
}
