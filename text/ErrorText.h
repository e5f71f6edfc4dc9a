#pragma once

// The one way a failure becomes the text the user reads. The program's own messages and paths
// are UTF-8; a failure whose text is not valid UTF-8 carries a server's or a letter's own words,
// which are read as Windows-1251. The result is always UTF-8.
//
// A failure of the connection to a server (a socket, name-lookup, TLS or certificate failure, a
// lost connection, a timeout) carries the transport's English text; told by its class, it is
// shown as a Russian sentence of what failed and what to do, with that text on the next line.
// Every other failure, a server's own reply included, is shown as its text stands.

#include <exception>
#include <string>
#include <string_view>

namespace velmorant {

// The text shown for a failure's what(), in UTF-8.
std::string ErrorText(std::string_view what);
// The text shown for a failure, its explanation first when it has one.
std::string ErrorText(const std::exception& failure);

// What failed and what to do, in Russian, for a failure of the connection to a server; "" for
// any other failure.
std::string ConnectionFailureExplanation(const std::exception& failure);

} // namespace velmorant
