#include "settings/PasswordLine.h"

#include "message/IdCoderMIME.h"
#include "platform/system/SecretProtection.h"
#include "text/Trim.h"

namespace velmorant {

std::string EncodePasswordLine(std::string_view password) {
    TIdEncoderMIME base64;
    return EncodeToString(base64, ProtectSecret(password));
}

std::optional<std::string> DecodePasswordLine(std::string_view line) {
    const std::string decoded = DecodeToString<TIdDecoderMIME>(line);
    if (auto opened = UnprotectSecret(decoded)) {
        return opened;
    }
    // An older line would need a password of 38 characters or more to be this long; taking
    // the protected bytes for one would send the server garbage on every run.
    if (decoded.size() >= kProtectedSecretOverhead) {
        return std::nullopt;
    }
    // The older form: drop the filler letters at positions 1 and 3.
    const std::string_view text = TrimView(decoded);
    if (text.size() <= 1) {
        return std::string();
    }
    std::string password(1, text[1]);
    if (text.size() > 3) {
        password.append(text.substr(3));
    }
    return password;
}

} // namespace velmorant
