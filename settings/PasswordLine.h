#pragma once

// The password line of the settings file.

#include <optional>
#include <string>
#include <string_view>

namespace velmorant {

// The line written for a password: the password protected for the current user, base64-encoded
// on one line. Throws std::runtime_error when the user's key cannot be had.
std::string EncodePasswordLine(std::string_view password);

// The password a line holds. A line that opens with the user's key is the protected form. A line
// of the protected form's length that does not open was protected with a key lost or replaced
// since: nothing (its bytes are no password, and must never be sent as one). Anything shorter
// is read as the older form: base64 of a filler letter, the first password character, a second
// filler letter and the rest of the password. Both are base64 as the decoder of whole strings
// reads it (TIdDecoderMIME).
std::optional<std::string> DecodePasswordLine(std::string_view line);

} // namespace velmorant
