#pragma once

// The password line of the settings file.

#include <string>
#include <string_view>

namespace velmorant {

// The line written for a password: the password protected for the current user, base64-encoded
// on one line. Throws std::runtime_error when the user's key cannot be had.
std::string EncodePasswordLine(std::string_view password);

// The password a line holds. A line that opens with the user's key is the protected form;
// anything else is read as the older form: base64 of a filler letter, the first password
// character, a second filler letter and the rest of the password. Both are base64 as the
// decoder of whole strings reads it (TIdDecoderMIME).
std::string DecodePasswordLine(std::string_view line);

} // namespace velmorant
