#pragma once

// A server reply: a code and text lines. Each reply class knows where a reply ends, how its
// lines split into code and text, and which exception carries its text to the user.

#include "base/IdException.h"

#include <memory>
#include <string>
#include <vector>

namespace velmorant {

// Raised for a reply whose code the caller does not allow; the message is the reply's text
// lines, each followed by CR LF.
class EIdReplyError : public EIdException {
public:
    using EIdException::EIdException;
};

class TIdReply {
public:
    virtual ~TIdReply() = default;

    const std::string& Code() const { return code_; }
    // Runs the class's code test; an invalid code raises EIdException
    // "Reply Code is not valid: <code>" and leaves the code unchanged.
    void SetCode(const std::string& code);

    std::vector<std::string>& Text() { return text_; }
    const std::vector<std::string>& Text() const { return text_; }

    // The code as a decimal number; 0 when it is empty or not a number.
    int CodeNumber() const;

    // Empties Code and Text; an enhanced code of a derived class is kept.
    virtual void ClearReply();
    virtual void ParseReply(const std::vector<std::string>& lines) = 0;
    // The end-of-reply test on a line just read.
    virtual bool IsLastLine(const std::string& line) const = 0;
    // The reply's lines rebuilt from code, enhanced code and text.
    virtual std::vector<std::string> ReplyLines() const = 0;
    [[noreturn]] virtual void ThrowReplyError() const = 0;
    virtual std::unique_ptr<TIdReply> Clone() const = 0;

protected:
    virtual bool IsValidCode(const std::string& code) const = 0;
    // Lets a class store a normalised form of a valid code.
    virtual std::string NormaliseCode(const std::string& code) const { return code; }
    // The text lines, each followed by CR LF: the message of a reply error.
    std::string ErrorMessage() const;

private:
    std::string code_;
    std::vector<std::string> text_;
};

} // namespace velmorant
