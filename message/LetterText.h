#pragma once

// The text a fetched letter shows, as UTF-8 lines: the letter view and the processing run show
// it, the processing run finds the field values in it.
//
// - A letter without parts: a text/plain body, or a text/html one turned into text; any other
//   media type shows nothing. The body is read by the letter's charset; a body that declares
//   none is UTF-8 when it is, and KOI8-R (the program's table) otherwise.
// - A letter with parts: its text parts in order, attachments and the preambles of multipart
//   parts left out. Of a multipart/alternative only one alternative shows: the first plain text,
//   else the first HTML text, else the first alternative that holds text (a multipart/related
//   with its HTML, say). An HTML part is turned into text (HtmlToText); a part's empty lines at
//   its end are left out.
//   Each part is read by its own charset, then by the letter's; a part that declares neither is
//   UTF-8 when it is, and otherwise KOI8-R (the table) when the letter's charset is KOI8-R, and
//   Windows-1251 when not.

#include <string>
#include <vector>

namespace velmorant {

class TIdMessage;

// The text and whether it was read to its end: false when an HTML text stopped early
// (HtmlText::complete) or parts were nested deeper than the text is looked for, so that lines of
// the letter may be missing from it.
struct ShownText {
    std::vector<std::string> lines;
    bool complete = true;
};

ShownText ReadLetterText(const TIdMessage& message);

// The lines of ReadLetterText.
std::vector<std::string> LetterText(const TIdMessage& message);

} // namespace velmorant
