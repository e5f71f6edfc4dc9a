#pragma once

// MIME boundaries: the stack a message keeps while its body is read or written, and the
// boundary text a writer writes into its letters.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmorant {

// Boundaries in use with the index of the part that opened each (-1: the letter itself),
// innermost first.
class TIdMIMEBoundary {
public:
    void PushBoundary(const std::string& boundary, int parent);
    // Removes the innermost entry; an empty stack stays empty.
    void PopBoundary();
    // The innermost boundary, "" when the stack is empty.
    const std::string& CurrentBoundary() const;
    // The innermost parent index, -1 when the stack is empty.
    int CurrentParent() const;
    int Count() const { return static_cast<int>(entries.size()); }
    // The boundary of a level, 0 the outermost, Count() - 1 the innermost.
    const std::string& BoundaryAt(int level) const { return entries.at(level).boundary; }
    // Removes the inner levels until count remain.
    void PopTo(int count) {
        while (Count() > count && count >= 0)
            entries.pop_back();
    }
    void Clear() { entries.clear(); }

private:
    struct Entry {
        std::string boundary;
        int parent;
    };
    // Innermost last, so pushing and popping never move the other entries.
    std::vector<Entry> entries;
};

// The boundary of every letter a writer writes: 34 letters and digits made once, with "=_" at a
// random place (that pair never occurs in base64 or quoted-printable text).
class TIdMIMEBoundaryStrings {
public:
    // Boundaries made from the random source (fractions in [0, 1)); without one, from a
    // generator seeded by the clock.
    explicit TIdMIMEBoundaryStrings(std::function<double()> random = {});

    // Made on the first call, the same afterwards.
    const std::string& Boundary();
    // One more random letter or digit, appended to a parent boundary for a nested level.
    char NextCharacter();

private:
    std::function<double()> random_;
    std::optional<std::string> boundary_;
};

} // namespace velmorant
