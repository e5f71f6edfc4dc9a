#pragma once

// Header lines of a message or a part: ordered, duplicates allowed, looked up by name ignoring
// letter case. Lines are stored as received or built; values are unfolded when read and folded
// at WrapColumn when written.

#include <cstddef>
#include <string>
#include <vector>

namespace velmorant {

class TIdHeaderList {
public:
    std::string NameSeparator = ": ";
    bool NamesCaseSensitive = false;
    bool JoinContinuations = true;
    bool WrapValues = true;
    int WrapColumn = 78;

    // The text of line index before the first separator (":" for ": "), upper-cased unless
    // NamesCaseSensitive; empty when the line has none.
    std::string NameAt(std::size_t index) const;
    // The first line whose name equals name ignoring case; -1 when none. Names are not trimmed.
    int FindHeader(const std::string& name) const;
    // The value after "name:", with the continuation lines that follow joined by single
    // blanks, trimmed; empty when the header is missing.
    std::string GetValue(const std::string& name) const;
    // Replaces the first line for name in its place, appends it when missing, removes it (with
    // its continuation lines) when value is empty. Long values are folded at WrapColumn. A CR or
    // LF in value that is not part of a fold becomes a blank, so a value never adds header lines.
    void SetValue(const std::string& name, const std::string& value);
    // Removes the continuation lines (starting with a blank or tab) directly after line index.
    void RemoveContinuationLines(std::size_t index);

    void Add(const std::string& line) { lines.push_back(line); }
    void Insert(std::size_t index, const std::string& line);
    void Delete(std::size_t index);
    void Clear() { lines.clear(); }
    std::size_t Count() const { return lines.size(); }
    const std::string& operator[](std::size_t index) const { return lines.at(index); }
    std::string& operator[](std::size_t index) { return lines.at(index); }
    const std::vector<std::string>& Lines() const { return lines; }
    // The lines joined, each followed by CR LF.
    std::string Text() const;

private:
    // Where the name of line ends (the separator without its trailing blanks), npos when none.
    std::size_t NameEnd(const std::string& line) const;

    std::vector<std::string> lines;
};

// Quote-aware line wrapping: breaks after a break character once the column passes maxColumn,
// inserting breakText; text between double quotes is never broken, and a breakText already in
// the line counts as a break.
std::string WrapLine(const std::string& line, const std::string& breakText,
                     const std::string& breakChars, int maxColumn);

} // namespace velmorant
