#include "message/HeaderFields.h"

#include "message/ByteStrings.h"
#include "message/HeaderParameters.h"
#include "message/HeaderText.h"
#include "text/Utf8.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace velmorant {

namespace {

constexpr std::string_view kFileNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890^&'@{}[],$=!-#()%.+~_";

} // namespace

std::string BoundaryOf(const std::string& value) {
    return UpperCase(ParamOf(value, "boundary"));
}

std::string AttachmentNameFrom(const std::string& contentType,
                               const std::string& dispositionParams) {
    std::optional<THeaderParameter> found = FindParamInList(dispositionParams, "filename");
    if (!found || found->value.empty())
        found = FindParam(contentType, "name");
    std::string name;
    if (found) {
        // Encoded words in any charset, UTF-8 included, as in the subject; the extended form
        // has none.
        name = found->extended ? std::move(found->value) : DecodeHeaderText(found->value);
    }
    const std::size_t folder = name.find_last_of("/\\");
    if (folder != std::string::npos)
        name.erase(0, folder + 1);
    // Each character outside the safe set becomes one "_": after the repair every byte that
    // goes on a UTF-8 sequence belongs to a character already replaced.
    std::string safe;
    for (const char c : RepairUtf8(name)) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80)
            continue;
        safe += kFileNameCharacters.find(c) == std::string_view::npos ? '_' : c;
    }
    return safe;
}

TIdMessagePriority PriorityFromText(const std::string& text) {
    const std::string lower = LowerCase(text);
    if (lower.find("urgent") != std::string::npos)
        return mpHigh;
    if (lower.find("non-priority") != std::string::npos)
        return mpLow;
    std::string_view word = TrimView(text);
    word = TrimView(word.substr(0, word.find(' ')));
    if (!word.empty() && word[0] == '+')
        word.remove_prefix(1);
    int number = 3;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (error != std::errc() || end != word.data() + word.size())
        number = 3;
    // Only 1 to 5 name a priority; anything else reads as normal.
    if (number < 1 || number > 5)
        number = 3;
    return static_cast<TIdMessagePriority>(number - 1);
}

} // namespace velmorant
