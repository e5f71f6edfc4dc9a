#pragma once

// Everything the reader made of a letter as one text, for tests that compare two readings: the
// body, then each part with its kind, type, parent, name and content.

#include "message/IdAttachmentFile.h"
#include "message/IdMessage.h"
#include "tests/support/TestFiles.h"

#include <string>
#include <vector>

namespace velmorant::test {

inline std::string JoinedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? "" : "|") + line;
    return out;
}

// One line per item: "body [...]", then "text TYPE PARENT [...]" or "file TYPE PARENT NAME
// [content]" for each part.
inline std::string MessageSummary(const TIdMessage& message) {
    std::string out = "body [" + JoinedLines(message.Body) + "]\n";
    for (int i = 0; i < message.Parts().Count(); ++i) {
        const TIdMessagePart& part = message.Parts()[i];
        if (const auto* text = dynamic_cast<const TIdText*>(&part)) {
            out += "text " + part.ContentType + " " + std::to_string(part.ParentPart) + " [" +
                   JoinedLines(text->Lines) + "]\n";
        } else {
            const auto& file = dynamic_cast<const TIdAttachmentFile&>(part);
            out += "file " + part.ContentType + " " + std::to_string(part.ParentPart) + " " +
                   file.AttachmentName + " [" + ReadBytes(file.ContentPath) + "]\n";
        }
    }
    return out;
}

} // namespace velmorant::test
