#pragma once

// Reading and writing letters in tests through the in-memory I/O handler, as a POP3 server
// would send them and an SMTP client would write them.

#include "message/IdIOHandlerBytes.h"
#include "message/IdMessageClient.h"
#include "protocol/IdReplyRFC.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace velmorant::test {

inline std::string SourceDir() {
    const char* dir = std::getenv("VELMORANT_SOURCE_DIR");
    return dir != nullptr ? dir : ".";
}

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fixture letter from tests/message/letters/.
inline std::string Letter(const std::string& name) {
    return ReadFileBytes(SourceDir() + "/tests/message/letters/" + name);
}

// Text with LF or CR LF line ends as a POP3 server sends it after RETR: CR LF line ends, a line
// beginning with "." doubled, then the line ".".
inline std::string AsRetrieved(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 8);
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (lineStart && c == '.')
            out += '.';
        lineStart = false;
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\n') {
            out += "\r\n";
            lineStart = true;
        } else {
            out += c;
        }
    }
    if (!lineStart)
        out += "\r\n";
    return out + ".\r\n";
}

// The client side of the tests: a message client over a handler of bytes.
class LetterClient {
public:
    explicit LetterClient(std::string source = std::string(),
                          TIdIOHandlerBytes::Output output = TIdIOHandlerBytes::Output::Keep)
        : handler(std::make_unique<TIdIOHandlerBytes>(std::move(source), output)),
          client(std::make_unique<TIdReplyRFC>(), 110, 995) {
        handler->Open();
        client.SetIOHandler(handler.get());
    }
    explicit LetterClient(std::unique_ptr<TIdIOHandlerBytes> own)
        : handler(std::move(own)), client(std::make_unique<TIdReplyRFC>(), 110, 995) {
        handler->Open();
        client.SetIOHandler(handler.get());
    }

    // Reads a whole letter the way a RETR fetch does.
    void Read(TIdMessage& message) {
        message.Clear();
        if (client.ReadMessageHeader(message, "").empty())
            client.ReadMessageBody(message, ".");
    }

    TIdIOHandlerBytes& Handler() { return *handler; }
    TIdMessageClient& Client() { return client; }

private:
    std::unique_ptr<TIdIOHandlerBytes> handler;
    TIdMessageClient client;
};

// Reads the letter bytes (already framed as after RETR) into message.
inline void ReadRetrieved(TIdMessage& message, const std::string& retrieved) {
    LetterClient letter(retrieved);
    letter.Read(message);
}

// The content file of an attachment, whole.
inline std::string ContentOf(const TIdMessagePart& part) {
    const auto& file = dynamic_cast<const TIdAttachmentFile&>(part);
    return ReadFileBytes(file.ContentPath);
}

// Writes message as the SMTP client does after DATA and returns the bytes.
inline std::string Written(TIdMessage& message) {
    LetterClient letter;
    letter.Client().WriteMessage(message);
    return letter.Handler().Written();
}

} // namespace velmorant::test
