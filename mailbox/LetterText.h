#pragma once

// The text a fetched letter shows, shared by the letter view and the processing run.

#include <string>
#include <vector>

namespace velmorant {

class TIdMessage;

// The lines of the letter's text:
// - a letter without parts of media type exactly "text/plain": its body, each line converted
//   from KOI8-R to Windows-1251 whatever its charset (a Windows-1251 letter comes out garbled
//   and is turned back by hand);
// - without parts, any other media type: nothing;
// - with parts: the lines of every text part in order, converted from KOI8-R only when the
//   letter's own charset is exactly "KOI8-R" (a charset on a part alone does not count).
std::vector<std::string> LetterText(const TIdMessage& message);

} // namespace velmorant
