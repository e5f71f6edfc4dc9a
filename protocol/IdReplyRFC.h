#pragma once

// Numeric replies of the SMTP family: "250-first" continues a reply, "250 last" ends it.

#include "protocol/IdReply.h"

namespace velmorant {

class EIdReplyRFCError : public EIdReplyError {
public:
    EIdReplyRFCError(int codeNumber, const std::string& message)
        : EIdReplyError(message), codeNumber_(codeNumber) {}
    int ErrorCode() const { return codeNumber_; }

private:
    int codeNumber_;
};

class TIdReplyRFC : public TIdReply {
public:
    void ParseReply(const std::vector<std::string>& lines) override;
    // A line shorter than four bytes ends the reply, as does one whose fourth byte is a space.
    bool IsLastLine(const std::string& line) const override;
    std::vector<std::string> ReplyLines() const override;
    [[noreturn]] void ThrowReplyError() const override;
    std::unique_ptr<TIdReply> Clone() const override;

protected:
    // Valid: a whole number from 100 to 999, or blank.
    bool IsValidCode(const std::string& code) const override;
    // The reply's lines with a prefix between separator and text on every line (the SMTP
    // enhanced code); the code alone when there is neither text nor prefix.
    std::vector<std::string> BuildLines(const std::string& textPrefix) const;
};

} // namespace velmorant
