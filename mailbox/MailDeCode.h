#pragma once

// Attachment names that old mail programs wrote as one KOI8-R base64 encoded word.

#include <string>

namespace velmorant {

// A name that starts with exactly "=?koi8-r?B?" (case-sensitive) is taken as one encoded word:
// the text after the prefix less its last two characters is decoded from base64, converted from
// KOI8-R to Windows-1251 and trimmed. Any other name comes back unchanged.
std::string MailDeCode(const std::string& name);

} // namespace velmorant
