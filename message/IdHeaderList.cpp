/*
 * Finds, reads and rewrites header fields in a flat vector of lines, where a folded header takes
 * several neighbouring elements and those after the first start with a blank or tab. Lookups scan
 * from the top and give an index, which holds only until lines are inserted or deleted before it.
 * Writing turns stray line breaks into blanks, drops the old continuation lines, folds the new
 * text with WrapLine and splits it into elements; reading joins those elements again.
 */
#include "message/IdHeaderList.h"

#include "message/ByteStrings.h"

#include <algorithm>
#include <string_view>

namespace velmorant {

namespace {

bool IsContinuation(const std::string& line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// A header value can span lines only by folding (CR LF and a blank). Any other CR or LF in a
// value, say from a workbook cell or a pasted subject, would start a header line of its own, so
// it becomes a blank.
std::string WithoutLineBreaks(const std::string& value) {
    if (value.find_first_of("\r\n") == std::string::npos)
        return value;
    std::string result;
    result.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A fold needs a character after CR LF, so a line break at the very end of the value is
        // not one. CR and LF are replaced one by one: "a\r\nb" becomes "a", two blanks and "b".
        const bool fold = value[i] == '\r' && i + 2 < value.size() && value[i + 1] == '\n' &&
                          (value[i + 2] == ' ' || value[i + 2] == '\t');
        if (fold) {
            result += "\r\n";
            // Steps over the LF; the blank or tab behind it is copied on the next round.
            ++i;
        } else {
            result += (value[i] == '\r' || value[i] == '\n') ? ' ' : value[i];
        }
    }
    return result;
}

} // namespace

std::size_t TIdHeaderList::NameEnd(const std::string& line) const {
    std::string_view separator = NameSeparator;
    // With the separator ": " the search is for ":" alone, so "Subject:x" is found too. An empty
    // or all-blank separator falls back to ":".
    while (!separator.empty() && separator.back() == ' ')
        separator.remove_suffix(1);
    if (separator.empty())
        separator = ":";
    return line.find(separator);
}

std::string TIdHeaderList::NameAt(std::size_t index) const {
    const std::string& line = lines.at(index);
    std::size_t end = NameEnd(line);
    if (end == std::string::npos)
        return std::string();
    std::string name = line.substr(0, end);
    return NamesCaseSensitive ? name : UpperCase(name);
}

int TIdHeaderList::FindHeader(const std::string& name) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::size_t end = NameEnd(lines[i]);
        // The name of a continuation line keeps its leading blank, so " to: x" is not taken for
        // the header "to".
        if (end != std::string::npos && SameText(std::string_view(lines[i]).substr(0, end), name))
            return static_cast<int>(i);
    }
    return -1;
}

std::string TIdHeaderList::GetValue(const std::string& name) const {
    int found = FindHeader(name);
    if (found < 0)
        return std::string();
    std::size_t index = static_cast<std::size_t>(found);
    const std::string& line = lines[index];
    std::size_t end = NameEnd(line);
    std::string_view separator = NameSeparator;
    while (!separator.empty() && separator.back() == ' ')
        separator.remove_suffix(1);
    // FindHeader returns only lines that have a separator, so end is not npos here. The minimum of
    // 1 steps over the ":" that NameEnd falls back to when nothing is left of the separator.
    std::string value(
        TrimView(std::string_view(line).substr(end + std::max<std::size_t>(separator.size(), 1))));
    if (JoinContinuations) {
        for (std::size_t i = index + 1; i < lines.size() && IsContinuation(lines[i]); ++i) {
            TrimRightInPlace(value);
            value += ' ';
            value.append(TrimView(lines[i]));
        }
    }
    return Trim(value);
}

void TIdHeaderList::RemoveContinuationLines(std::size_t index) {
    std::size_t end = index + 1;
    while (end < lines.size() && IsContinuation(lines[end]))
        ++end;
    if (end > index + 1)
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index + 1),
                    lines.begin() + static_cast<std::ptrdiff_t>(end));
}

void TIdHeaderList::SetValue(const std::string& name, const std::string& rawValue) {
    const std::string value = WithoutLineBreaks(rawValue);
    int found = FindHeader(name);
    if (value.empty()) {
        if (found >= 0) {
            // The continuation lines go first, while the index still names their header; after
            // Delete it would name the line that moved up.
            if (WrapValues)
                RemoveContinuationLines(static_cast<std::size_t>(found));
            Delete(static_cast<std::size_t>(found));
        }
        return;
    }
    if (found < 0) {
        // An empty placeholder gives a new header an index, so appending and replacing share the
        // code below.
        lines.emplace_back();
        found = static_cast<int>(lines.size()) - 1;
    }
    std::size_t index = static_cast<std::size_t>(found);
    if (!WrapValues) {
        lines[index] = name + NameSeparator + value;
        return;
    }
    RemoveContinuationLines(index);
    // The break text ends in a blank, which then starts the next element and marks it as a
    // continuation line for IsContinuation.
    std::string wrapped = WrapLine(name + NameSeparator + value, "\r\n ", "\t ,", WrapColumn);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t breakAt = wrapped.find("\r\n", start);
        std::string_view piece = std::string_view(wrapped).substr(
            start, breakAt == std::string::npos ? std::string::npos : breakAt - start);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t'))
            piece.remove_suffix(1);
        pieces.emplace_back(piece);
        if (breakAt == std::string::npos)
            break;
        // Skips only CR LF and leaves the blank or tab at the head of the next piece.
        start = breakAt + 2;
    }
    // The last piece overwrites the old line and the others go in before it with one insert: for
    // A, B, C, C takes the slot and A, B land ahead of it. The loop adds a piece before it can
    // end, so back() is valid.
    lines[index] = std::move(pieces.back());
    pieces.pop_back();
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index),
                 std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
}

void TIdHeaderList::Insert(std::size_t index, const std::string& line) {
    if (index > lines.size())
        index = lines.size();
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), line);
}

void TIdHeaderList::Delete(std::size_t index) {
    if (index < lines.size())
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string TIdHeaderList::Text() const {
    std::string result;
    for (const std::string& line : lines) {
        result += line;
        result += "\r\n";
    }
    return result;
}

std::string WrapLine(const std::string& line, const std::string& breakText,
                     const std::string& breakChars, int maxColumn) {
    // Positions are 1-based as in the usual description of this algorithm; at(p) is line[p-1].
    const std::size_t length = line.size();
    auto at = [&line](std::size_t position) { return line[position - 1]; };
    auto isBreakChar = [&breakChars](char c) { return breakChars.find(c) != std::string::npos; };
    std::string result;
    result.reserve(length + length / 32 + 8);
    long long column = 1;
    std::size_t position = 1;
    std::size_t linePosition = 1;
    std::size_t breakPosition = 0;
    bool inQuote = false;
    bool existingBreak = false;
    while (position <= length) {
        const char c = at(position);
        if (!breakText.empty() && c == breakText[0] && !inQuote) {
            existingBreak =
                SameText(std::string_view(line).substr(position - 1, breakText.size()), breakText);
            if (existingBreak) {
                // Jumps to the last character of the break already present, so that it is copied
                // whole with the line it ends.
                breakPosition = position + breakText.size() - 1;
                position = breakPosition;
            }
        } else if (isBreakChar(c) && !inQuote) {
            breakPosition = position;
        } else if (c == '"') {
            inQuote = !inQuote;
        }
        ++position;
        ++column;
        // The column keeps growing inside quotes, but a cut waits until the closing quote has been
        // read.
        if (inQuote)
            continue;
        // A cut needs a break character beyond the first position of the current line, so a long
        // word without one runs past maxColumn. With maxColumn 8, "aaaa bbbbbb" passes the limit
        // on reading position 8 and is cut after the blank at 5; the column goes on from 9 - 5 =
        // 4.
        if (!existingBreak && (column <= maxColumn || breakPosition <= linePosition))
            continue;
        column = static_cast<long long>(position) - static_cast<long long>(breakPosition);
        result.append(line, linePosition - 1, breakPosition - linePosition + 1);
        if (c != '"') {
            // Moves only the scan past a run of break characters. They are not lost, because the
            // next line starts right after breakPosition and copies them.
            while (position <= length &&
                   (isBreakChar(at(position)) || at(position) == '\r' || at(position) == '\n'))
                ++position;
        }
        // A break found in the text was copied with the line above, so adding breakText would
        // double it.
        if (!existingBreak && position < length)
            result += breakText;
        ++breakPosition;
        linePosition = breakPosition;
        existingBreak = false;
    }
    if (linePosition <= length)
        result.append(line, linePosition - 1, std::string::npos);
    return result;
}

} // namespace velmorant
