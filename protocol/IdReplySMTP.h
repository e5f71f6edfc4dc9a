#pragma once

// SMTP replies: numeric replies whose text may begin with an RFC 3463 enhanced status code
// ("550 5.1.1 user unknown"), which is taken out of the text.

#include "protocol/IdReplyRFC.h"

#include <cstdint>

namespace velmorant {

class EIdSMTPReply : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdSMTPReplyInvalidReplyString : public EIdSMTPReply {
public:
    EIdSMTPReplyInvalidReplyString() : EIdSMTPReply("Invalid Reply String.") {}
};

class EIdSMTPReplyInvalidClass : public EIdSMTPReply {
public:
    EIdSMTPReplyInvalidClass() : EIdSMTPReply("Invalid Reply Class.") {}
};

// An enhanced status code class.subject.detail.
class TIdSMTPEnhancedCode {
public:
    std::uint32_t StatusClass() const { return statusClass_; }
    // Only 2, 4 and 5 are classes; anything else raises EIdSMTPReplyInvalidClass.
    void SetStatusClass(std::uint32_t value);
    std::uint32_t Subject() const { return subject_; }
    void SetSubject(std::uint32_t value) { subject_ = value; }
    std::uint32_t Details() const { return details_; }
    void SetDetails(std::uint32_t value) { details_ = value; }

    bool Available() const { return available_; }
    // Becoming available resets the code to 2.0.0.
    void SetAvailable(bool value);

    // "5.1.1"; empty when not available. Subject and details show at most three digits.
    std::string ReplyAsStr() const;
    // Takes a code in text form: a blank value makes the code unavailable; a value that fails
    // IsValidReplyString raises EIdSMTPReplyInvalidReplyString.
    void SetReplyAsStr(const std::string& value);

    // The enhanced-code test: blank, or a first word "c.n.n" with c one of 2, 4, 5 and both
    // later parts whole numbers.
    static bool IsValidReplyString(std::string_view value);

private:
    std::uint32_t statusClass_ = 2;
    std::uint32_t subject_ = 0;
    std::uint32_t details_ = 0;
    bool available_ = false;
};

class EIdSMTPReplyError : public EIdReplyRFCError {
public:
    EIdSMTPReplyError(int codeNumber, const TIdSMTPEnhancedCode& enhancedCode,
                      const std::string& message)
        : EIdReplyRFCError(codeNumber, message), enhancedCode_(enhancedCode) {}
    const TIdSMTPEnhancedCode& EnhancedCode() const { return enhancedCode_; }

private:
    TIdSMTPEnhancedCode enhancedCode_;
};

class TIdReplySMTP : public TIdReplyRFC {
public:
    TIdSMTPEnhancedCode& EnhancedCode() { return enhancedCode_; }
    const TIdSMTPEnhancedCode& EnhancedCode() const { return enhancedCode_; }

    // Keeps the enhanced code of the previous reply unless a line carries a new one.
    void ParseReply(const std::vector<std::string>& lines) override;
    std::vector<std::string> ReplyLines() const override;
    [[noreturn]] void ThrowReplyError() const override;
    std::unique_ptr<TIdReply> Clone() const override;

private:
    TIdSMTPEnhancedCode enhancedCode_;
};

} // namespace velmorant
