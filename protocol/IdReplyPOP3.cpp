/*
 * Turns POP3 reply lines into a code, text lines and an optional bracketed extended code, and
 * builds lines from them again. IsLastLine tells whether a reply is complete; ParseReply takes the
 * code from the first line that has a known one and strips code and separator from all of them.
 * Both rely on SeparatorPosition to find where the code ends. Parsing uses the loose test for
 * extended codes, while SetEnhancedCode demands an exact match.
 */
#include "protocol/IdReplyPOP3.h"

#include "text/AsciiText.h"
#include "text/Trim.h"

#include <algorithm>
#include <array>

namespace velmorant {

namespace {

constexpr std::array<std::string_view, 3> kCodes = {"+OK", "-ERR", "+"};
constexpr std::array<std::string_view, 5> kExtendedCodes = {"IN-USE", "LOGIN-DELAY", "SYS/PERM",
                                                            "SYS/TEMP", "AUTH"};

// The table's spelling of a code, or empty when the text is none of them.
std::string_view KnownCode(std::string_view text) {
    for (std::string_view code : kCodes) {
        if (SameText(text, code))
            return code;
    }
    return {};
}

// Where a line's code ends: at the first space or "-" after a leading "-", else the line's end.
std::size_t SeparatorPosition(std::string_view line) {
    // Skipping the leading "-" keeps "-ERR" whole: "-ERR-more" gives 4, where a search from 0
    // would stop at once.
    std::size_t start = !line.empty() && line.front() == '-' ? 1 : 0;
    std::size_t position = line.find_first_of(" -", start);
    return position == std::string_view::npos ? line.size() : position;
}

std::string_view FirstWord(std::string_view text) {
    return text.substr(0, text.find(' '));
}

} // namespace

TIdReplyPOP3::TIdReplyPOP3() {
    SetCode("+OK");
}

bool TIdReplyPOP3::IsValidCode(const std::string& code) const {
    return TrimView(code).empty() || !KnownCode(code).empty();
}

std::string TIdReplyPOP3::NormaliseCode(const std::string& code) const {
    // Storing the table's spelling turns "-err" into "-ERR", which the exact comparisons in
    // ParseReply and ReplyLines depend on.
    std::string_view known = KnownCode(code);
    return known.empty() ? code : std::string(known);
}

bool TIdReplyPOP3::IsLooseEnhancedCode(std::string_view word) {
    if (TrimView(word).empty())
        return true;
    if (word.size() < 2 || word.front() != '[' || word.back() != ']')
        return false;
    std::string_view inside = word.substr(1, word.find(']') - 1);
    return std::any_of(kExtendedCodes.begin(), kExtendedCodes.end(),
                       [&](std::string_view code) { return StartsWithText(inside, code); });
}

void TIdReplyPOP3::SetEnhancedCode(const std::string& value) {
    if (value.empty()) {
        enhancedCode_.clear();
        return;
    }
    std::string code = value;
    code = UpperCase(code);
    if (code.front() != '[')
        code.insert(code.begin(), '[');
    if (code.back() != ']')
        code.push_back(']');
    // Both brackets are in place here, so the code has at least two characters and the subtraction
    // cannot wrap; "auth" has become "[AUTH]" and is looked up as "AUTH".
    std::string_view inside = std::string_view(code).substr(1, code.size() - 2);
    if (std::find(kExtendedCodes.begin(), kExtendedCodes.end(), inside) == kExtendedCodes.end())
        throw EIdPOP3ReplyInvalidEnhancedCode("Invalid Enhanced Code: " + value);
    enhancedCode_ = code;
}

bool TIdReplyPOP3::IsLastLine(const std::string& line) const {
    std::size_t separator = SeparatorPosition(line);
    return separator >= line.size() || line[separator] != '-';
}

void TIdReplyPOP3::ParseReply(const std::vector<std::string>& lines) {
    ClearReply();
    if (lines.empty())
        return;
    for (const std::string& line : lines) {
        std::string_view code =
            KnownCode(std::string_view(line).substr(0, SeparatorPosition(line)));
        if (!code.empty()) {
            SetCode(std::string(code));
            break;
        }
    }
    // Taken before the "-ERR" fallback below, so a reply with no known code keeps any bracketed
    // word in its text.
    const bool error = Code() == "-ERR";
    for (const std::string& line : lines) {
        std::size_t separator = SeparatorPosition(line);
        std::string text = separator < line.size() ? line.substr(separator + 1) : std::string();
        if (error) {
            std::string_view word = FirstWord(text);
            if (IsLooseEnhancedCode(word)) {
                // word points into text, so it is copied before the erase. From "-ERR [AUTH] bad"
                // the text is "[AUTH] bad"; erasing 6 + 1 characters leaves "bad".
                enhancedCode_ = std::string(word);
                text.erase(0, std::min(text.size(), word.size() + 1));
            }
        }
        Text().push_back(std::move(text));
    }
    if (Code().empty())
        SetCode("-ERR");
}

std::vector<std::string> TIdReplyPOP3::ReplyLines() const {
    if (Code().empty())
        return Text();
    if (Text().empty())
        return {Code()};
    std::string prefix;
    if (Code() == "-ERR" && !enhancedCode_.empty())
        prefix = enhancedCode_ + " ";
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < Text().size(); ++i) {
        const bool last = i + 1 == Text().size();
        // With two text lines and [AUTH] this gives "-ERR-[AUTH] first" and "-ERR [AUTH] second",
        // the form IsLastLine reads back.
        lines.push_back(Code() + (last ? " " : "-") + prefix + Text()[i]);
    }
    return lines;
}

void TIdReplyPOP3::ThrowReplyError() const {
    throw EIdReplyPOP3Error(Code(), ErrorMessage());
}

std::unique_ptr<TIdReply> TIdReplyPOP3::Clone() const {
    return std::make_unique<TIdReplyPOP3>(*this);
}

} // namespace velmorant
