#pragma once

// The one way a failure becomes the text the user reads. The program's own messages and paths
// are UTF-8; a failure whose text is not valid UTF-8 carries a server's or a letter's own words,
// which are read as Windows-1251. The result is always UTF-8.
//
// These failures carry an English technical text; told by their class, they are shown as a
// Russian sentence of what failed and what to do, with that text on the next line:
// - of the connection to a server: each kind of the table of text/ConnectionFailures.h (a
//   socket, name-lookup, TLS or certificate failure, a TLS the server would not give, a lost
//   connection, a timeout), with that table's explanation;
// - of what a server sent or was to be sent: an answer longer than the client takes, a command
//   that would hold a line break;
// - of a letter: one too long to read, or of a form the reader cannot follow (damaged BinHex
//   data, an unknown encoding scheme or part).
// Every other failure, a server's own reply included, is shown as its text stands.

#include <exception>
#include <string>
#include <string_view>

namespace velmorant {

// The text shown for a failure's what(), in UTF-8.
std::string ErrorText(std::string_view what);
// The text shown for a failure, its explanation first when it has one.
std::string ErrorText(const std::exception& failure);

// What failed and what to do, in Russian, for a failure of those classes; "" for any other.
std::string FailureExplanation(const std::exception& failure);

} // namespace velmorant
