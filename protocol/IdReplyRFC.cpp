/*
 * Reads and writes replies whose lines start with a three-digit code, one separator byte and then
 * text. ParseReply takes the code from the first line alone and the text from each line;
 * BuildLines reverses this and can also put a prefix before the text.
 */
#include "protocol/IdReplyRFC.h"

#include "text/Trim.h"

#include <charconv>

namespace velmorant {

bool TIdReplyRFC::IsValidCode(const std::string& code) const {
    std::string_view trimmed = TrimView(code);
    if (trimmed.empty())
        return true;
    for (char c : trimmed) {
        if (c < '0' || c > '9')
            return false;
    }
    unsigned long value = 0;
    auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    (void)end;
    // A digit string too long for unsigned long sets error and is refused; "099" has the right
    // length but falls below 100.
    return error == std::errc() && value >= 100 && value <= 999;
}

void TIdReplyRFC::ParseReply(const std::vector<std::string>& lines) {
    ClearReply();
    if (lines.empty())
        return;
    // SetCode throws on a bad code such as "25", leaving the reply already cleared and without
    // text.
    SetCode(Trim(std::string_view(lines.front()).substr(0, 3)));
    for (const std::string& line : lines)
        Text().push_back(line.size() > 4 ? line.substr(4) : std::string());
}

bool TIdReplyRFC::IsLastLine(const std::string& line) const {
    return line.size() < 4 || line[3] == ' ';
}

std::vector<std::string> TIdReplyRFC::BuildLines(const std::string& textPrefix) const {
    if (CodeNumber() < 1)
        return Text();
    if (Text().empty()) {
        if (textPrefix.empty())
            return {Code()};
        return {Code() + " " + textPrefix};
    }
    std::vector<std::string> lines;
    lines.reserve(Text().size());
    for (std::size_t i = 0; i < Text().size(); ++i) {
        const bool last = i + 1 == Text().size();
        std::string line = Code() + (last ? " " : "-");
        if (!textPrefix.empty()) {
            line += textPrefix;
            // An empty text gets no trailing blank: code 250 with prefix 2.0.0 ends as "250
            // 2.0.0".
            if (!Text()[i].empty())
                line += ' ';
        }
        line += Text()[i];
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> TIdReplyRFC::ReplyLines() const {
    return BuildLines(std::string());
}

void TIdReplyRFC::ThrowReplyError() const {
    throw EIdReplyRFCError(CodeNumber(), ErrorMessage());
}

std::unique_ptr<TIdReply> TIdReplyRFC::Clone() const {
    return std::make_unique<TIdReplyRFC>(*this);
}

} // namespace velmorant
