#pragma once

// The client side that reads letters from and writes letters to its connection: the base of
// the POP3 and SMTP clients. It hands its I/O handler, as line source and sink, to the message
// reader (a letter's lines as a POP3 server sends them after TOP or RETR, into a message) and
// the message writer (a message into the lines of a letter, as an SMTP client sends them after
// DATA, without the final "."). Without a handler every call raises EIdNotConnected.

#include "message/IdMessageReader.h"
#include "message/IdMessageWriter.h"
#include "protocol/IdExplicitTLSClient.h"

#include <functional>
#include <string>

namespace velmorant {

// The connection as the reader's line source, keeping where the reader stopped in an answer:
// at the start of a line, inside one, or right after the "." line that ends a POP3 answer (a
// letter's own lines that start with "." come dot-stuffed, so a bare "." only ends one).
class TIdAnswerPlace final : public TIdLineSource {
public:
    enum class Place { LineStart, MidLine, AfterEnd, Unknown };

    // Reads from source from the start of a line on.
    void Attach(TIdLineSource& source) {
        source_ = &source;
        place_ = Place::LineStart;
    }
    Place Where() const { return place_; }

    std::string_view ReadLine(std::string_view terminator) override {
        place_ = Place::Unknown;
        const std::string_view line = source_->ReadLine(terminator);
        place_ = line == "." ? Place::AfterEnd : Place::LineStart;
        return line;
    }
    std::string_view ReadLinePiece(std::string_view terminator, int maxPiece,
                                   bool& split) override {
        const bool lineStart = place_ != Place::MidLine;
        place_ = Place::Unknown;
        const std::string_view piece = source_->ReadLinePiece(terminator, maxPiece, split);
        if (split) {
            place_ = Place::MidLine;
        } else {
            place_ = lineStart && piece == "." ? Place::AfterEnd : Place::LineStart;
        }
        return piece;
    }
    int CaptureBlock(std::vector<std::string>& destination, std::string_view delimiter,
                     bool dotTransparency) override {
        place_ = Place::Unknown;
        const int lines = source_->CaptureBlock(destination, delimiter, dotTransparency);
        place_ = delimiter == "." ? Place::AfterEnd : Place::LineStart;
        return lines;
    }
    bool EndsReading(const std::exception_ptr& failure) const override {
        return source_->EndsReading(failure);
    }
    void BeginWork(TIdWorkMode mode, std::int64_t countMax) override {
        source_->BeginWork(mode, countMax);
    }
    void EndWork(TIdWorkMode mode) override { source_->EndWork(mode); }

private:
    TIdLineSource* source_ = nullptr;
    Place place_ = Place::LineStart;
};

class TIdMessageClient : public TIdExplicitTLSClient {
public:
    using TIdExplicitTLSClient::TIdExplicitTLSClient;

    // Told when an attachment that failed while it was read has been dropped (the letter is read
    // on without it), with the attachment's name as the letter gives it ("" when it gives none)
    // and the failure as the user reads it (ErrorText: its explanation first when it has one).
    std::function<void(const std::string& name, const std::string& message)> OnAttachmentDropped;
    // Told "Encoding text" before each text and "Encoding attachment" before each attachment
    // is written.
    std::function<void(const std::string& status)> OnWriteStatus;

    // TIdMessageReader::ReadMessageHeader over the connection.
    std::string ReadMessageHeader(TIdMessage& message, const std::string& endLine) {
        place_.Attach(RequireIOHandler());
        reader_.OnAttachmentDropped = OnAttachmentDropped;
        return reader_.ReadMessageHeader(place_, message, endLine);
    }
    // TIdMessageReader::ReadMessageBody over the connection.
    void ReadMessageBody(TIdMessage& message, const std::string& endLine) {
        place_.Attach(RequireIOHandler());
        reader_.OnAttachmentDropped = OnAttachmentDropped;
        reader_.ReadMessageBody(place_, message, endLine);
    }
    static void ApplyHeaders(TIdMessage& message) { TIdMessageReader::ApplyHeaders(message); }

    // The TIdMessageWriter calls of the same names over the connection.
    void WriteMessage(TIdMessage& message, bool headerOnly = false) {
        Writer().WriteMessage(RequireIOHandler(), message, headerOnly);
    }
    void WriteMessageHeader(TIdMessage& message) {
        Writer().WriteMessageHeader(RequireIOHandler(), message);
    }
    void WriteMessageBody(TIdMessage& message) {
        Writer().WriteMessageBody(RequireIOHandler(), message);
    }
    void BuildHeader(TIdMessage& message) { Writer().BuildHeader(message); }
    void WriteBodyText(TIdMessage& message) { Writer().WriteBodyText(RequireIOHandler(), message); }
    void WriteTextPart(TIdText& part, TTransfer mode) {
        Writer().WriteTextPart(RequireIOHandler(), part, mode);
    }

protected:
    // Where the last ReadMessageHeader or ReadMessageBody stopped reading.
    TIdAnswerPlace::Place ReaderPlace() const { return place_.Where(); }

private:
    TIdMessageWriter& Writer() {
        writer_.OnWriteStatus = OnWriteStatus;
        return writer_;
    }

    TIdMessageReader reader_;
    TIdMessageWriter writer_;
    TIdAnswerPlace place_;
};

} // namespace velmorant
