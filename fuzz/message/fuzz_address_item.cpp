/*
 * Feeds arbitrary bytes to an address item, first as one text and then as separate parts; a parse
 * error is allowed, but the item must stay readable after it.
 */
#include "message/IdEMailAddress.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmorant;
    std::string value(reinterpret_cast<const char*>(data), size);
    TIdEMailAddressItem item;
    try {
        item.SetText(value);
    } catch (const EIdEmailParseError&) {
    }
    (void)item.Text();
    (void)item.FormattedAddress();
    (void)item.User();
    (void)item.Domain();

    // An item built from parts: the first line is the address, the rest the name.
    std::size_t split = value.find('\n');
    // Without a line end split is npos: the whole input becomes the address, and the name must be
    // set empty here because split + 1 would wrap to 0.
    TIdEMailAddressItem built(value.substr(0, split),
                              split == std::string::npos ? std::string() : value.substr(split + 1));
    std::string text = built.Text();
    TIdEMailAddressItem parsed;
    try {
        parsed.SetText(text);
    } catch (const EIdEmailParseError&) {
    }
    built.SetUser("user");
    built.SetDomain("host");
    return 0;
}
