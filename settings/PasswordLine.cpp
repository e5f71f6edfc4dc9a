#include "settings/PasswordLine.h"

#include "platform/system/SecretProtection.h"
#include "text/Trim.h"

#include <array>
#include <cstddef>
#include <sodium.h>
#include <vector>

namespace velmorant {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<unsigned char, 256> MakeDecodeTable() {
    std::array<unsigned char, 256> table{};
    for (auto& entry : table) {
        entry = 255;
    }
    for (size_t index = 0; index < kAlphabet.size(); ++index) {
        table[static_cast<unsigned char>(kAlphabet[index])] = static_cast<unsigned char>(index);
    }
    return table;
}

constexpr std::array<unsigned char, 256> kDecodeTable = MakeDecodeTable();

std::string EncodeBase64(std::string_view bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminating zero
    return text;
}

} // namespace

std::string DecodeBase64Leniently(std::string_view text) {
    // The output is sized for every group of the text; a fill group cuts from its end.
    std::vector<char> output(text.size() / 4 * 3, '\0');
    size_t written = 0;
    size_t cut = 0;
    for (size_t position = 0; position + 4 <= text.size(); position += 4) {
        unsigned value = 0;
        for (size_t offset = 0; offset < 4; ++offset) {
            value |= unsigned{kDecodeTable[static_cast<unsigned char>(text[position + offset])]}
                     << (18 - 6 * offset);
        }
        output[written++] = static_cast<char>((value >> 16) & 0xFF);
        output[written++] = static_cast<char>((value >> 8) & 0xFF);
        output[written++] = static_cast<char>(value & 0xFF);
        if (text[position + 2] == '=') {
            cut = 2;
            break;
        }
        if (text[position + 3] == '=') {
            cut = 1;
            break;
        }
    }
    return std::string(output.begin(), output.end() - static_cast<std::ptrdiff_t>(cut));
}

std::string EncodePasswordLine(std::string_view password) {
    return EncodeBase64(ProtectSecret(password));
}

std::string DecodePasswordLine(std::string_view line) {
    const std::string decoded = DecodeBase64Leniently(line);
    if (auto opened = UnprotectSecret(decoded)) {
        return *opened;
    }
    // The older form: drop the filler letters at positions 1 and 3.
    const std::string_view text = TrimView(decoded);
    if (text.size() <= 1) {
        return {};
    }
    std::string password(1, text[1]);
    if (text.size() > 3) {
        password.append(text.substr(3));
    }
    return password;
}

} // namespace velmorant
