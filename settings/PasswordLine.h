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
// character, a second filler letter and the rest of the password.
std::string DecodePasswordLine(std::string_view line);

// Base64 decoding as the older form needs it: four characters give three bytes, decoding stops
// at the first group that has "=" in its third or fourth place, characters outside the alphabet
// spoil their group instead of failing, and fewer than four characters at the end are ignored.
std::string DecodeBase64Leniently(std::string_view text);

} // namespace velmorant
