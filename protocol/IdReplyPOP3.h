#pragma once

// POP3 replies: "+OK", "-ERR" and the SASL continuation "+", with the extended response codes
// of RFC 2449 and RFC 3206 ("-ERR [AUTH] invalid password").

#include "protocol/IdReply.h"

namespace velmorant {

// Carries the reply's code text ("-ERR"); the message is the reply's text lines.
class EIdReplyPOP3Error : public EIdReplyError {
public:
    EIdReplyPOP3Error(const std::string& code, const std::string& message)
        : EIdReplyError(message), code_(code) {}
    const std::string& ErrorCode() const { return code_; }

private:
    std::string code_;
};

class EIdPOP3ReplyException : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdPOP3ReplyInvalidEnhancedCode : public EIdPOP3ReplyException {
public:
    using EIdPOP3ReplyException::EIdPOP3ReplyException;
};

class TIdReplyPOP3 : public TIdReply {
public:
    TIdReplyPOP3();

    // An extended response code with its brackets ("[SYS/TEMP]"), or empty.
    const std::string& EnhancedCode() const { return enhancedCode_; }
    // The strict test: an empty value clears the code; otherwise the upper-cased value, put in
    // brackets when they are missing, must be one of the five known codes, else
    // EIdPOP3ReplyInvalidEnhancedCode "Invalid Enhanced Code: <value>".
    void SetEnhancedCode(const std::string& value);

    // A reply without any recognised code becomes "-ERR"; only "-ERR" replies lose a leading
    // extended response code from their text.
    void ParseReply(const std::vector<std::string>& lines) override;
    // The reply goes on only while the byte at the code's separator is "-".
    bool IsLastLine(const std::string& line) const override;
    std::vector<std::string> ReplyLines() const override;
    [[noreturn]] void ThrowReplyError() const override;
    std::unique_ptr<TIdReply> Clone() const override;

    // The loose test used when parsing: blank, or "[...]" whose inside begins, ignoring case,
    // with one of the five known codes.
    static bool IsLooseEnhancedCode(std::string_view word);

protected:
    bool IsValidCode(const std::string& code) const override;
    std::string NormaliseCode(const std::string& code) const override;

private:
    std::string enhancedCode_;
};

} // namespace velmorant
