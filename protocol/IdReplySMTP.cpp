/*
 * Handles SMTP replies that may carry an enhanced code such as "2.1.0" at the start of their text.
 * ParseReply takes the three-digit code from the first line, then moves an enhanced code out of
 * each line's text into enhancedCode_; ReplyLines puts it back as a prefix. TIdSMTPEnhancedCode
 * checks, stores and prints the three numbers, and its available flag tells a missing code from
 * 2.0.0.
 */
#include "protocol/IdReplySMTP.h"

#include "text/Trim.h"

#include <charconv>

namespace velmorant {

namespace {

bool IsWholeNumber(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::uint32_t NumberOrZero(std::string_view text) {
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

std::string_view FirstWord(std::string_view text) {
    return text.substr(0, text.find(' '));
}

struct CodeParts {
    std::string_view statusClass;
    std::string_view subject;
    std::string_view details;
    bool complete = false;
};

// Splits "c.s.d" at the first two dots; the details are everything after the second dot.
CodeParts SplitCode(std::string_view word) {
    CodeParts parts;
    std::size_t firstDot = word.find('.');
    parts.statusClass = word.substr(0, firstDot);
    if (firstDot == std::string_view::npos)
        return parts;
    std::size_t secondDot = word.find('.', firstDot + 1);
    // Without a second dot the count is huge and substr clips it to the end: "2.1" gives subject
    // "1" and stays incomplete.
    parts.subject = word.substr(firstDot + 1, secondDot - (firstDot + 1));
    if (secondDot == std::string_view::npos)
        return parts;
    parts.details = word.substr(secondDot + 1);
    parts.complete = true;
    return parts;
}

} // namespace

void TIdSMTPEnhancedCode::SetStatusClass(std::uint32_t value) {
    if (value != 2 && value != 4 && value != 5)
        throw EIdSMTPReplyInvalidClass();
    statusClass_ = value;
}

void TIdSMTPEnhancedCode::SetAvailable(bool value) {
    // Defaults to 2.0.0 on the change from absent to available; setting true again keeps the
    // numbers.
    if (value && !available_) {
        statusClass_ = 2;
        subject_ = 0;
        details_ = 0;
    }
    available_ = value;
}

bool TIdSMTPEnhancedCode::IsValidReplyString(std::string_view value) {
    if (TrimView(value).empty())
        return true;
    CodeParts parts = SplitCode(FirstWord(value));
    if (parts.statusClass.empty())
        return false;
    char classDigit = parts.statusClass.front();
    if (classDigit != '2' && classDigit != '4' && classDigit != '5')
        return false;
    return parts.complete && IsWholeNumber(parts.subject) && IsWholeNumber(parts.details);
}

std::string TIdSMTPEnhancedCode::ReplyAsStr() const {
    if (!available_)
        return std::string();
    // Longer numbers are cut, keeping their leading digits: a subject of 1234 prints as 123.
    return std::to_string(statusClass_).substr(0, 1) + "." + std::to_string(subject_).substr(0, 3) +
           "." + std::to_string(details_).substr(0, 3);
}

void TIdSMTPEnhancedCode::SetReplyAsStr(const std::string& value) {
    // Checked before any change, so a refused string leaves the stored code as it was.
    if (!IsValidReplyString(value))
        throw EIdSMTPReplyInvalidReplyString();
    std::string_view word = FirstWord(value);
    if (word.empty()) {
        SetAvailable(false);
        return;
    }
    CodeParts parts = SplitCode(word);
    // Comes before the three assignments, since switching from absent resets the numbers to 2.0.0.
    SetAvailable(true);
    // The class is stored as sent: only a class set on its own is checked.
    statusClass_ = NumberOrZero(parts.statusClass);
    subject_ = NumberOrZero(parts.subject);
    details_ = NumberOrZero(parts.details);
}

void TIdReplySMTP::ParseReply(const std::vector<std::string>& lines) {
    ClearReply();
    if (lines.empty())
        return;
    std::string code = Trim(std::string_view(lines.front()).substr(0, 4));
    // For "250-first" the four bytes are "250-", so the hyphen is cut; for "250 last" Trim has
    // already removed the space.
    if (code.size() == 4 && code[3] == '-')
        code.resize(3);
    SetCode(code);
    for (const std::string& line : lines) {
        std::string text = line.size() > 4 ? line.substr(4) : std::string();
        std::string_view word = FirstWord(text);
        if (TIdSMTPEnhancedCode::IsValidReplyString(word)) {
            // word points into text, so it is copied before the erase. "2.1.0 Ok" loses 5 + 1
            // characters and leaves "Ok".
            std::string codeText(word);
            text.erase(0, std::min(text.size(), word.size() + 1));
            enhancedCode_.SetReplyAsStr(codeText);
        }
        Text().push_back(std::move(text));
    }
}

std::vector<std::string> TIdReplySMTP::ReplyLines() const {
    return BuildLines(enhancedCode_.ReplyAsStr());
}

void TIdReplySMTP::ThrowReplyError() const {
    TIdSMTPEnhancedCode copy;
    // An absent code prints as an empty string, which marks the copy absent too.
    copy.SetReplyAsStr(enhancedCode_.ReplyAsStr());
    throw EIdSMTPReplyError(CodeNumber(), copy, ErrorMessage());
}

std::unique_ptr<TIdReply> TIdReplySMTP::Clone() const {
    return std::make_unique<TIdReplySMTP>(*this);
}

} // namespace velmorant
