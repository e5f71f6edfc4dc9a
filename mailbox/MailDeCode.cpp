#include "mailbox/MailDeCode.h"

#include "message/IdCoderMIME.h"
#include "text/CyrillicCodePages.h"
#include "text/Trim.h"

#include <string_view>

namespace velmorant {

std::string MailDeCode(const std::string& name) {
    constexpr std::string_view prefix = "=?koi8-r?B?";
    if (!std::string_view(name).starts_with(prefix)) {
        return name;
    }
    std::string_view encoded = std::string_view(name).substr(prefix.size());
    // The closing "?=" of the word; a shorter rest leaves nothing to decode.
    encoded.remove_suffix(encoded.size() < 2 ? encoded.size() : 2);
    std::string decoded = DecodeToString<TIdDecoderMIME>(encoded);
    Koi_WinConvertInPlace(decoded);
    return Trim(decoded);
}

} // namespace velmorant
