/*
 * Stores a reply's code and text for the reply classes, which decide through IsValidCode and
 * NormaliseCode what SetCode accepts and in which spelling it is kept.
 */
#include "protocol/IdReply.h"

#include <charconv>

namespace velmorant {

void TIdReply::SetCode(const std::string& code) {
    if (!IsValidCode(code))
        throw EIdException("Reply Code is not valid: " + code);
    code_ = NormaliseCode(code);
}

int TIdReply::CodeNumber() const {
    int value = 0;
    const char* first = code_.data();
    const char* last = first + code_.size();
    // Parsing stops at the first non-digit, so "25x" leaves end short of last and yields 0, as
    // does "+OK".
    auto [end, error] = std::from_chars(first, last, value);
    if (code_.empty() || error != std::errc() || end != last)
        return 0;
    return value;
}

void TIdReply::ClearReply() {
    code_.clear();
    text_.clear();
}

std::string TIdReply::ErrorMessage() const {
    std::string message;
    for (const std::string& line : text_) {
        message += line;
        message += "\r\n";
    }
    return message;
}

} // namespace velmorant
