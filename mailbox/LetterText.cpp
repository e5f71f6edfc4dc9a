/*
 * Collects the lines a letter shows, from its body when it has no parts and otherwise from its
 * text parts in order. AppendLines does the copying and, where asked, the KOI8-R conversion.
 */
#include "mailbox/LetterText.h"

#include "message/IdMessage.h"
#include "text/CyrillicCodePages.h"
#include "text/Trim.h"

namespace velmorant {

namespace {

void AppendLines(std::vector<std::string>& out, const std::vector<std::string>& lines,
                 bool fromKoi8r) {
    out.insert(out.end(), lines.begin(), lines.end());
    if (fromKoi8r) {
        // Only the lines just added are converted: with 2 lines present and 3 added, the loop
        // starts at index 2, so earlier parts are not converted twice.
        for (auto line = out.end() - static_cast<std::ptrdiff_t>(lines.size()); line != out.end();
             ++line) {
            Koi_WinConvertInPlace(*line);
        }
    }
}

} // namespace

std::vector<std::string> LetterText(const TIdMessage& message) {
    std::vector<std::string> text;
    const TIdMessageParts& parts = message.Parts();
    if (parts.Count() == 0) {
        if (TrimView(message.ContentType) == "text/plain") {
            AppendLines(text, message.Body, true);
        }
        return text;
    }
    const bool fromKoi8r = message.CharSet == "KOI8-R";
    for (int index = 0; index < parts.Count(); ++index) {
        if (parts[index].PartKind() == pkText) {
            AppendLines(text, static_cast<const TIdText&>(parts[index]).Lines, fromKoi8r);
        }
    }
    return text;
}

} // namespace velmorant
