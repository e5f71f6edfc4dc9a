#include "message/LetterText.h"

#include "message/IdMessage.h"
#include "message/LetterCharset.h"
#include "text/AsciiText.h"
#include "text/HtmlText.h"
#include "text/JoinLines.h"
#include "text/Trim.h"

#include <string_view>

namespace velmorant {

namespace {

void AppendSplit(std::vector<std::string>& out, std::string_view text) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        out.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return;
        }
        start = end + 1;
    }
}

// The lines of one text: decoded, and turned from HTML into text when it is HTML.
void AppendText(ShownText& out, const std::vector<std::string>& lines, std::string_view mediaType,
                std::string_view charset, UndeclaredText undeclared) {
    if (lines.empty()) {
        return;
    }
    const std::string text = LetterBytesToUtf8(JoinLines(lines, "\n"), charset, undeclared);
    if (SameText(TrimView(mediaType), "text/html")) {
        const HtmlText shown = HtmlToText(text);
        out.complete = out.complete && shown.complete;
        if (!shown.text.empty()) {
            AppendSplit(out.lines, shown.text);
        }
        return;
    }
    AppendSplit(out.lines, text);
}

// A part's text without the empty lines at its end: where a part's text ends depends on its
// transfer encoding (the line break before a delimiter belongs to the delimiter unless it was
// encoded), so they are no text of the letter and would only part the texts unevenly.
void AppendPartText(ShownText& out, const std::vector<std::string>& lines,
                    std::string_view mediaType, std::string_view charset,
                    UndeclaredText undeclared) {
    const std::size_t start = out.lines.size();
    AppendText(out, lines, mediaType, charset, undeclared);
    while (out.lines.size() > start && out.lines.back().empty()) {
        out.lines.pop_back();
    }
}

bool IsMultipart(const TIdMessagePart& part) {
    return StartsWithText(part.ContentType, "multipart/");
}

// Multipart levels the text is looked for in. Real letters nest a few levels; a hostile one may
// nest thousands, which would only cost stack and time.
constexpr int kMaxNesting = 64;

// The parts of a letter as the tree their ParentPart links make.
class PartTree {
public:
    explicit PartTree(const TIdMessage& message) : message_(message), parts_(message.Parts()) {
        children_.resize(static_cast<std::size_t>(parts_.Count()) + 1);
        for (int index = 0; index < parts_.Count(); ++index) {
            const int parent = parts_[index].ParentPart;
            // A link that points nowhere sensible counts as the top level.
            const bool valid = parent >= 0 && parent < index && IsMultipart(parts_[parent]);
            children_[Slot(valid ? parent : -1)].push_back(index);
        }
        undeclared_ =
            IsKoi8rCharset(message.CharSet) ? UndeclaredText::Koi8r : UndeclaredText::Windows1251;
    }

    void Show(int container, ShownText& out, int depth = 0) const {
        if (depth > kMaxNesting) {
            // Whatever text is in there is not shown: the letter is not read to its end.
            out.complete = false;
            return;
        }
        // The letter itself is the outermost container.
        const std::string& type =
            container >= 0 ? parts_[container].ContentType : message_.ContentType;
        const bool alternative = StartsWithText(type, "multipart/alternative");
        if (alternative) {
            if (const int chosen = ChosenAlternative(container, depth); chosen >= 0) {
                ShowPart(chosen, out, depth);
            }
            return;
        }
        for (const int child : Children(container)) {
            ShowPart(child, out, depth);
        }
    }

private:
    static std::size_t Slot(int container) { return static_cast<std::size_t>(container + 1); }
    const std::vector<int>& Children(int container) const { return children_[Slot(container)]; }

    bool IsText(int index) const { return parts_[index].PartKind() == pkText; }
    bool IsLeafOf(int index, std::string_view type) const {
        return IsText(index) && SameText(TrimView(parts_[index].ContentType), type);
    }

    // Whether the part shows any text: a text leaf, or a multipart that holds one.
    bool HoldsText(int index, int depth) const {
        if (!IsText(index) || depth > kMaxNesting) {
            return false;
        }
        if (!IsMultipart(parts_[index])) {
            return true;
        }
        for (const int child : Children(index)) {
            if (HoldsText(child, depth + 1)) {
                return true;
            }
        }
        return false;
    }

    int ChosenAlternative(int container, int depth) const {
        for (const std::string_view type : {"text/plain", "text/html"}) {
            for (const int child : Children(container)) {
                if (IsLeafOf(child, type)) {
                    return child;
                }
            }
        }
        for (const int child : Children(container)) {
            if (HoldsText(child, depth + 1)) {
                return child;
            }
        }
        return -1;
    }

    void ShowPart(int index, ShownText& out, int depth) const {
        const TIdMessagePart& part = parts_[index];
        if (!IsText(index)) {
            return;
        }
        if (IsMultipart(part)) {
            Show(index, out, depth + 1);
            return;
        }
        const std::string& charset = part.CharSet.empty() ? message_.CharSet : part.CharSet;
        AppendPartText(out, static_cast<const TIdText&>(part).Lines, part.ContentType, charset,
                       undeclared_);
    }

    const TIdMessage& message_;
    const TIdMessageParts& parts_;
    std::vector<std::vector<int>> children_;
    UndeclaredText undeclared_ = UndeclaredText::Windows1251;
};

} // namespace

ShownText ReadLetterText(const TIdMessage& message) {
    ShownText text;
    if (message.Parts().Count() == 0) {
        const std::string_view type = TrimView(message.ContentType);
        if (type == "text/plain" || SameText(type, "text/html")) {
            AppendText(text, message.Body, type, message.CharSet, UndeclaredText::Koi8r);
        }
        return text;
    }
    PartTree(message).Show(-1, text);
    return text;
}

std::vector<std::string> LetterText(const TIdMessage& message) {
    return ReadLetterText(message).lines;
}

} // namespace velmorant
