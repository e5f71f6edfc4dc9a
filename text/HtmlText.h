#pragma once

// HTML as a mail service or a web form sends it (a whole document or a fragment, often broken)
// turned into plain text by libxml2's HTML parser, read as a stream of tags and text:
// - the content of head, script, style, title and template is dropped, and so are comments;
// - entities are decoded; a no-break space becomes a blank that never merges with others, which
//   is how a block holding only "&nbsp;" still makes an empty line;
// - block elements (p, div, li, tr, table, h1-h6, ...) start and end a line, and <br> ends one;
//   never more than one empty line comes in a row, and none at the start or the end;
// - the cells of a table row read as one line, separated by a blank, so
//   <td><b>Имя:</b></td><td>Олег</td> reads "Имя: Олег";
// - runs of blanks, tabs and line ends collapse to one blank, and a line has no blank at its
//   start or end, except inside <pre>, whose lines are kept as they stand;
// - a list item starts with "- ", or with its number in an ordered list.
// Lines end with LF. Nothing is ever fetched from outside. libxml2 reads HTML 4 where browsers
// read HTML5: entities without their semicolon stay as written, and Outlook's <![if ...]> marks
// and CDATA sections show as text.

#include <string>
#include <string_view>

namespace velmorant {

struct HtmlText {
    std::string text;
    // False when the text stops early: the elements were nested deeper than the parser follows
    // (kMaxHtmlDepth), the document used hundreds of different element and attribute names, or
    // it was broken nearly everywhere (a complaint of the parser for every eight bytes). Real
    // letters do none of these; hostile ones cannot make the parser slow this way.
    bool complete = true;
};

// Elements open at once beyond which the parser stops. libxml2 searches the open elements on
// every end tag that does not match the innermost, so this bounds the work a hostile text can
// cause; real letters stay far below it.
inline constexpr int kMaxHtmlDepth = 256;

// The text of html, which is UTF-8 (the caller decodes the part's charset first: a charset the
// document declares itself is ignored). Bytes that are not UTF-8 read as U+FFFD, control
// characters other than tabs and line ends are dropped.
HtmlText HtmlToText(std::string_view html);

} // namespace velmorant
