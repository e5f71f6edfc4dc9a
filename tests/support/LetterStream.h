#pragma once

// Letters through the message reader and writer over bytes in memory or in a file, as a POP3
// server would send them and an SMTP client would write them: for the tests and benchmarks of
// the message layer.

#include "clients/DotFraming.h"
#include "message/IdMessageReader.h"
#include "message/IdMessageWriter.h"
#include "tests/support/IdIOHandlerBytes.h"

#include <cstddef>
#include <memory>
#include <string>

namespace velmorant::test {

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

// Letter bytes as a server sends them that adds a CR to lines already ending in CR LF (Maildir
// files copied from Windows): every CR LF becomes CR CR LF.
inline std::string WithDoubledCarriageReturns(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 32);
    for (const char c : bytes) {
        if (c == '\n' && !out.empty() && out.back() == '\r')
            out += '\r';
        out += c;
    }
    return out;
}

// The reader and writer over a handler of bytes, called as the mail clients call them: the
// reader reads one answer of a POP3 server (up to its "."), the writer writes inside SMTP DATA.
class LetterStream {
public:
    explicit LetterStream(std::string source = std::string(),
                          TIdIOHandlerBytes::Output output = TIdIOHandlerBytes::Output::Keep)
        : LetterStream(std::make_unique<TIdIOHandlerBytes>(std::move(source), output)) {}
    explicit LetterStream(std::unique_ptr<TIdIOHandlerBytes> own)
        : handler(std::move(own)), answer(*handler), data(*handler) {
        handler->Open();
    }

    // Reads a whole letter the way a RETR fetch does.
    void Read(TIdMessage& message) {
        message.Clear();
        reader.ReadMessage(answer, message);
    }
    // Reads the header the way a TOP fetch does: the rest of the answer is dropped.
    void ReadHeaderAnswer(TIdMessage& message) {
        reader.ReadMessageHeader(answer, message);
        answer.Drain(std::size_t{256} << 20);
    }

    bool ReadMessageHeader(TIdMessage& message) {
        return reader.ReadMessageHeader(answer, message);
    }
    void ReadMessageBody(TIdMessage& message) { reader.ReadMessageBody(answer, message); }
    void WriteMessage(TIdMessage& message, bool headerOnly = false) {
        writer.WriteMessage(data, message, headerOnly);
    }
    void WriteMessageHeader(TIdMessage& message) { writer.WriteMessageHeader(data, message); }
    void WriteMessageBody(TIdMessage& message) { writer.WriteMessageBody(data, message); }

    TIdIOHandlerBytes& Handler() { return *handler; }
    TIdMessageReader& Reader() { return reader; }
    TIdMessageWriter& Writer() { return writer; }

private:
    std::unique_ptr<TIdIOHandlerBytes> handler;
    TIdDotTerminatedSource answer;
    TIdDotStuffingSink data;
    TIdMessageReader reader;
    TIdMessageWriter writer;
};

} // namespace velmorant::test
